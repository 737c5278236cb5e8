// Recording scripted runs and replaying them through the headless runner: checkpoints, the files a
// replay leaves, independence from the player's files, tampering, bad replay files and GIFs.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <sstream>

#include "hosts/replayfile.h"
#include "tests/headless.h"

namespace {

namespace fs = std::filesystem;

// Drives the headless runner with short scripts, records the runs and replays the recordings,
// checking exit status, error text, the files left behind and the frames of GIFs. The Replays
// tests share one recorded game, made before the first of them, and each puts its own copy into a
// fresh folder, so a changed copy cannot reach the next test. The GIF tests record a short walk
// through the menu and read the result back with giflib; the last test replays games kept as
// files. Times in a recording are clock counts, and this constant is how many make a second.
constexpr std::uint64_t pitclock = 1193182;

// A one-player game of drops to its end (seed 6: seven drops top it out), a name in the table, the
// view of the table and Exit.
const char wholegame[] = "wait 300\n"
                         "key Enter\n"
                         "wait 800\n"
                         "key Enter\nwait 700\nkey Enter\nwait 700\nkey Enter\nwait 700\nkey Enter\n"
                         "wait 700\nkey Enter\nwait 700\nkey Enter\nwait 700\nkey Enter\n"
                         "wait 3000\n"
                         "key Space\n"
                         "wait 1000\n"
                         "key Right Right Enter Enter Right Enter\n"
                         "wait 1000\n"
                         "key Space\n"
                         "wait 1500\n"
                         "key Down Down Down Down Enter\n"
                         "wait 1500\n"
                         "key Space\n"
                         "wait 1500\n"
                         "key Down Down Down Down Down Enter\n"
                         "wait 2000\n";

// Expects rather than asserts, since a fatal assertion cannot be used in a function that returns a
// value. After a failure the caller gets whatever was read.
replay::Recording decode(const std::string& bytes)
{
    replay::Recording recording;
    std::string error;
    std::string note;
    EXPECT_TRUE(
        replay::read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), recording, error, note))
        << error;
    return recording;
}

// The entry at index n - 1 is the last reading covered by a checkpoint that counts n samples; the
// tampering test finds checkpoint times this way.
std::vector<std::uint64_t> readings(const replay::Recording& recording)
{
    std::vector<std::uint64_t> all;
    for (replay::Samples::Cursor cursor(recording.samples); cursor.more();) {
        all.push_back(cursor.next());
    }
    return all;
}

// Gives the time into the run as the runner prints it, cut to hundredths and not rounded:
// 1,500,000 counts after the beginning are 125 hundredths, so "1.25". The count must not lie
// before the beginning, as the subtraction is unsigned.
std::string seconds(const replay::Recording& recording, std::uint64_t counts)
{
    const std::uint64_t hundredths = (counts - recording.begin) * 100 / pitclock;
    std::ostringstream text;
    // The two digits are written one by one to keep a leading zero: 105 hundredths become "1.05",
    // not "1.5".
    text << hundredths / 100 << '.' << hundredths % 100 / 10 << hundredths % 10;
    return text.str();
}

// A recorded game, made once for the tests that replay it.
class Replays : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        recorded = new HeadlessRun;
        // The time option fixes the calendar reading the game starts from, and with it the pieces:
        // the script's seven drops fill the well only for this value.
        const HeadlessResult result = recorded->run(wholegame, {"--time", "6", "--record", "game.replay"});
        ASSERT_EQ(result.status, 0) << result.errors;
        ASSERT_EQ(result.errors, "");
    }

    static void TearDownTestSuite()
    {
        delete recorded;
        recorded = nullptr;
    }

    // Read from disk on each call, so a test may alter the string it gets without changing the
    // shared recording.
    static std::string file() { return readall(recorded->directory() / "game.replay"); }

    static HeadlessRun* recorded;
};

HeadlessRun* Replays::recorded = nullptr;

TEST_F(Replays, ReplayMatchesEveryCheckpointAndLeavesTheSameFiles)
{
    const replay::Recording recording = decode(file());
    ASSERT_TRUE(recording.end.has_value());
    EXPECT_GE(recording.checkpoints.size(), 4u) << "a checkpoint every two seconds of the game's clock";
    EXPECT_EQ(recording.files[1].state, replay::GameFile::State::missing) << "TUMBLIX.HI came with the game";
    // The whole run reads the calendar once, and gets the value given to the recorder.
    EXPECT_EQ(recording.calendar, std::vector<std::int64_t>{6});

    const HeadlessRun run;
    run.put("game.replay", file());
    const HeadlessResult result = run.runwith({"--replay", "game.replay", "--keep", "kept"});
    // Status 0 is not enough by itself: a recording without its end also exits with 0 but writes a
    // message, so the empty error text is what shows that the end was reached.
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::string table = readall(recorded->directory() / "TUMBLIX.HI");
    ASSERT_EQ(table.size(), 90u);
    // Two steps right lead from A to C, Enter takes it, the second Enter takes C again, and one
    // more step right gives D.
    EXPECT_EQ(table.substr(0, 3), "CCD") << "the name entered, each letter from the one before";
    EXPECT_EQ(readall(run.directory() / "kept" / "TUMBLIX.HI"), table);
    EXPECT_EQ(readall(run.directory() / "kept" / "TUMBLIX.SET"), readall(recorded->directory() / "TUMBLIX.SET"));
    EXPECT_FALSE(run.exists("TUMBLIX.HI")) << "the replay keeps to its own folder";
}

TEST_F(Replays, PlayersOwnFilesChangeNothingAndAreNotTouched)
{
    const HeadlessRun run;
    run.put("game.replay", file());
    // Other keys and a first level of 5: read by the game, this would be another run altogether.
    std::string settings = readall(recorded->directory() / "TUMBLIX.SET");
    // Starting from the recorded run's own file keeps the size and the other bytes as the game
    // wrote them; only three bytes differ.
    settings[0] = 5;
    settings[7] = 0;
    settings[8] = 72;
    run.put("TUMBLIX.SET", settings);
    const std::string table(90, 'Z');
    run.put("TUMBLIX.HI", table);
    // Going by the script's waits alone, the drops fall at about 1.1, 1.8, 2.5 s and so on to 5.3
    // s, so at 5 s the game is still being played, between the sixth and the seventh.
    const HeadlessResult result = run.run("wait 5000\nstate mid.json\n", {"--replay", "game.replay"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(run.text("TUMBLIX.SET"), settings);
    EXPECT_EQ(run.text("TUMBLIX.HI"), table);
    EXPECT_NE(run.text("mid.json").find("\"level\":0"), std::string::npos)
        << "the script's files are written where it runs, and the game played from the first level";
}

TEST_F(Replays, AChangedKeyIsReportedAtTheFirstCheckpointAfterIt)
{
    replay::Recording recording = decode(file());
    const std::vector<std::uint64_t> times = readings(recording);
    // A drop in the game turned into a move: the first key whose next checkpoint is not so close
    // behind it that the game may not have read it yet.
    for (std::size_t i = 0; i < recording.keys.size(); ++i) {
        replay::Key& key = recording.keys[i];
        // Character 13 is Enter, which drops a piece in the game but also chooses in the menu.
        // Passing over the first two seconds leaves out the Enter that starts the game, at about
        // 0.3 s.
        if (key.character != 13 || key.time < recording.begin + pitclock * 2) {
            continue;
        }
        // Looks for the first checkpoint whose last reading is not before the key. A checkpoint's
        // sample count must be at least 1 here, as 1 is taken from it to get an index.
        const auto after = std::find_if(recording.checkpoints.begin(), recording.checkpoints.end(),
                                        [&](const replay::Checkpoint& c) { return times[c.samples - 1] >= key.time; });
        ASSERT_NE(after, recording.checkpoints.end());
        // A tenth of a second, 119,318 counts, is the least distance asked for; a key closer to
        // its checkpoint is passed over and the next one tried.
        if (times[after->samples - 1] < key.time + pitclock / 10) {
            continue;
        }
        // Observation and time stay as they were, so only what the key does is different.
        key = {key.observation, key.time, 0, 0x4B};
        const HeadlessRun run;
        // Encoding anew gives a well-formed file, so the change can only show when the replayed
        // game is compared with the checkpoints, which still describe the old run.
        run.put("game.replay", replay::encode(recording));
        const HeadlessResult result = run.runwith({"--replay", "game.replay"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "tumblix-headless: game.replay: the replay differs from the recording at " +
                                     seconds(recording, times[after->samples - 1]) +
                                     " s into the run: the picture and the game's state differ\n");
        // One changed key is enough. Without the failure after the loop, a recording with no
        // suitable key would pass without testing anything.
        return;
    }
    FAIL() << "no drop to change";
}

TEST_F(Replays, ARecordingCutShortReplaysUpToItsLastWholeChunk)
{
    // What a crash leaves: the file as far as it was written, the last chunk unfinished.
    const std::string whole = file();
    const HeadlessRun run;
    // The last 10 bytes belong to the last chunk, so the whole chunk is lost, and the recorded end
    // with it. The replay still succeeds, with a message in place of a failure.
    run.put("game.replay", whole.substr(0, whole.size() - 10));
    const HeadlessResult result = run.runwith({"--replay", "game.replay"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("without its end, as one cut short does (cut short at byte "), std::string::npos)
        << result.errors;
}

TEST_F(Replays, BadReplayFilesAreRefusedAndNothingIsWritten)
{
    const std::string good = file();
    std::string newer = good;
    newer[12] = 9;
    std::string random(3000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) {
        // Varied bytes without a generator, the same on each run: 0, 138, 25 and so on, repeating
        // after 251.
        random[i] = static_cast<char>(i * 7919 % 251);
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"empty", "", "empty, not a replay"},
        {"random", random, "not a replay"},
        {"truncated", good.substr(0, 40), "cut short before its first whole record"},
        {"newer", newer, "a replay of format version 9, which this program cannot read (it reads version 1)"},
    };
    for (const Case& c : cases) {
        const HeadlessRun run;
        run.put("game.replay", c.bytes);
        // The script and the options ask for a picture, a GIF and a folder of kept files, so
        // anything made before the replay file was checked would show up in the listing.
        const HeadlessResult result =
            run.run("wait 100\nshot s.png\n", {"--replay", "game.replay", "--gif", "g.gif", "--keep", "kept"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.errors, "tumblix-headless: game.replay: " + c.error + "\n") << c.what;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(run.directory())) {
            left.push_back(entry.path().filename().string());
        }
        // A directory is listed in no set order, so the names are sorted before they are compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"game.replay", "script.txt"})) << c.what;
    }
    const HeadlessRun run;
    const HeadlessResult missing = run.runwith({"--replay", "none.replay"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "tumblix-headless: cannot read none.replay\n");
}

TEST(Recording, NeverOverwritesAFileNorFollowsALinkInItsPlace)
{
    const HeadlessRun run;
    run.put("taken.replay", "mine");
    // The link points at a file that does not exist. A check that follows links would find nothing
    // there and take the name as free, and the recording would then be created at the target.
    fs::create_symlink(run.directory() / "target", run.directory() / "link.replay");
    for (const char* name : {"taken.replay", "link.replay"}) {
        const HeadlessResult result = run.run("wait 100\n", {"--record", name});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.errors,
                  std::string("tumblix-headless: ") + name + " already exists; record into a new file\n");
    }
    EXPECT_EQ(run.text("taken.replay"), "mine");
    EXPECT_FALSE(run.exists("target"));
    // The settings file serves as the sign that the game ran; its absence shows that the name was
    // refused first.
    EXPECT_FALSE(run.exists("TUMBLIX.SET")) << "the game did not start";
}

} // namespace

namespace {

// The part of the screen that one GIF image covers, with its offset from the top left corner. The
// pixels are palette indices, row after row, width times height of them.
struct Frame {
    int left, top, width, height;
    int delay; // hundredths of a second
    std::vector<unsigned char> pixels;
};

// Size and palette come from the GIF's screen, not from its single frames. After a failed read the
// frames are empty, and the palette stays empty too if the file has no global one.
struct Animation {
    int width = 0;
    int height = 0;
    std::vector<Frame> frames;
    std::vector<unsigned char> palette; // 256 x RGB
};

// Reads the whole file into memory of its own. A failure is reported to the running test but does
// not stop it, so callers assert the number of frames before they index them.
Animation readgif(const fs::path& path)
{
    Animation animation;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return animation;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "cannot read " << path;
        // The handle is open even though reading failed, so it has to be closed on this path too.
        DGifCloseFile(gif, &error);
        return animation;
    }
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            animation.palette.insert(animation.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // Zeroed first, because a frame without a control block leaves it unfilled; its delay then
        // reads as 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& d = image.ImageDesc;
        // The pixels are copied here because closing the file frees the raster they come from.
        animation.frames.push_back({d.Left,
                                    d.Top,
                                    d.Width,
                                    d.Height,
                                    control.DelayTime,
                                    {image.RasterBits, image.RasterBits + d.Width * d.Height}});
    }
    DGifCloseFile(gif, &error);
    return animation;
}

// The menu: the highlight down twice and up once, half a second apart, from one second in.
const char menumoves[] = "wait 1000\nkey Down\nwait 500\nkey Down\nwait 500\nkey Up\nwait 1000\n";

TEST(ReplayGif, FramesComeWhenThePictureChangesWithTheirRealDelays)
{
    const HeadlessRun run;
    // Recorded without a GIF; the frames come from the replay that follows, in the same folder.
    ASSERT_EQ(run.run(menumoves, {"--record", "menu.replay"}).status, 0);
    // The first frame is the picture at half a second, as a shot then shows it.
    const HeadlessResult result = run.run(
        "wait 500\ndump first.raw\n", {"--replay", "menu.replay", "--gif", "menu.gif", "--from", "0.5", "--to", "2.5"});
    ASSERT_EQ(result.status, 0) << result.errors;
    const Animation gif = readgif(run.directory() / "menu.gif");
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    ASSERT_EQ(gif.frames.size(), 4u);
    std::vector<int> delays;
    for (const Frame& frame : gif.frames) {
        delays.push_back(frame.delay);
    }
    // The keys come at 1.0, 1.5 and 2.0 s and the GIF runs from 0.5 to 2.5 s, so the picture
    // changes three times and each of the four frames stands for 50 hundredths.
    EXPECT_EQ(delays, (std::vector<int>{50, 50, 50, 50}));
    const Frame& first = gif.frames[0];
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 200);
    EXPECT_EQ(first.pixels, run.bytes("first.raw"));
    // Later frames hold only what moved: the highlight band of the menu.
    EXPECT_LT(gif.frames[1].height, 20);
    // The palette is the game's: index 25 is the highlight grey, 15 white.
    ASSERT_EQ(gif.palette.size(), 768u);
    // Three bytes a colour put index 15 at bytes 45 to 47; the red of index 25, checked next, is
    // byte 75.
    EXPECT_EQ(std::vector<unsigned char>(gif.palette.begin() + 3 * 15, gif.palette.begin() + 3 * 16),
              (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(gif.palette[3 * 25], 130);
}

TEST(ReplayGif, ScaledFramesRepeatEachPixelAndTheWholeRunIsTheDefault)
{
    const HeadlessRun run;
    ASSERT_EQ(run.run(menumoves, {"--record", "menu.replay"}).status, 0);
    // The dump comes before any wait, so it holds the picture the run opens with, which is also
    // the GIF's first frame when no start is given.
    ASSERT_EQ(run.run("dump first.raw\n", {"--replay", "menu.replay", "--gif", "menu.gif", "--scale", "3"}).status, 0);
    const Animation gif = readgif(run.directory() / "menu.gif");
    EXPECT_EQ(gif.width, 960);
    EXPECT_EQ(gif.height, 600);
    ASSERT_EQ(gif.frames.size(), 4u);
    int total = 0;
    for (const Frame& frame : gif.frames) {
        total += frame.delay;
    }
    // The recorded script waits 1000, 500, 500 and 1000 milliseconds, which makes 300 hundredths.
    EXPECT_EQ(total, 300) << "three seconds of run, however they are cut into frames";
    const std::vector<unsigned char> first = run.bytes("first.raw");
    const Frame& frame = gif.frames[0];
    ASSERT_EQ(frame.pixels.size(), 960u * 600u);
    // Steps of 7 and 5 are not multiples of 3, so the samples fall on every row and column of the
    // 3 by 3 blocks. At x = 5, y = 7 the source is column 1 of row 2, index 641.
    for (int y = 0; y < 600; y += 7) {
        for (int x = 0; x < 960; x += 5) {
            ASSERT_EQ(frame.pixels[static_cast<std::size_t>(y) * 960 + x], first[(y / 3) * 320 + x / 3])
                << x << ", " << y;
        }
    }
    // A GIF that would begin after the run is over is not written.
    const HeadlessResult late = run.runwith({"--replay", "menu.replay", "--gif", "late.gif", "--from", "60"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.errors, "tumblix-headless: the run is over before the GIF would begin\n");
    EXPECT_FALSE(run.exists("late.gif"));
    // The temporary name is checked as well, so a refused GIF leaves no half-made file either.
    EXPECT_FALSE(run.exists("late.gif.tmp"));
}

} // namespace

namespace {

// Games played in the window (tests/recordgames.cpp) and kept: each replays to its recorded end,
// every checkpoint matching, and shows what it was kept for.
TEST(CommittedReplays, EachReplaysToItsEndAsRecorded)
{
    struct Game {
        const char* file;
        int at;              // milliseconds into the run
        const char* present; // in the state there and then
        bool scored;         // the table's best after it has points
    };
    const Game games[] = {
        {"oneplayer.replay", 20000, "\"play\":{\"mode\":0", true},
        {"race.replay", 20000, "\"play\":{\"mode\":1", false},
        {"kill.replay", 18000, "\"shop\":{", true},
    };
    for (const Game& game : games) {
        const HeadlessRun run;
        const std::string script = "wait " + std::to_string(game.at) + "\nstate then.json\n";
        const HeadlessResult result =
            run.run(script, {"--replay", std::string(TUMBLIX_REPLAYS) + "/" + game.file, "--keep", "kept"});
        EXPECT_EQ(result.status, 0) << game.file << ": " << result.errors;
        // An empty error text is needed besides status 0, since a recording that lost its end
        // would also exit with 0.
        EXPECT_EQ(result.errors, "") << game.file;
        EXPECT_NE(run.text("then.json").find(game.present), std::string::npos)
            << game.file << ": " << run.text("then.json");
        const std::vector<unsigned char> table = run.bytes("kept/TUMBLIX.HI");
        ASSERT_EQ(table.size(), 90u) << game.file;
        // These two bytes lie in the table's first entry, after the name. The race has to leave
        // both at zero, while the other two games must have put points there.
        EXPECT_EQ(table[4] != 0 || table[5] != 0, game.scored) << game.file;
    }
}

} // namespace
