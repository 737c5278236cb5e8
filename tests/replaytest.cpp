// Recording scripted runs and replaying them through the headless runner: checkpoints, the files a
// replay leaves, independence from the player's files, tampering, bad replay files and GIFs.

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "hosts/replay/replayfile.h"
#include "tests/disklimit.h"
#include "tests/headless.h"
#include "tests/replayrecords.h"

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

std::vector<replay::Record> decode(const std::string& bytes)
{
    const Decoded decoded = decodeall(bytes);
    EXPECT_FALSE(decoded.failed) << decoded.error;
    return decoded.records;
}

std::size_t count(const std::vector<replay::Record>& records, replay::Record::Kind kind)
{
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const replay::Record& r) { return r.kind == kind; }));
}

std::string seconds(std::uint64_t begin, std::uint64_t counts)
{
    const std::uint64_t hundredths = (counts - begin) * 100 / pitclock;
    std::ostringstream text;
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
    const std::vector<replay::Record> records = decode(file());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, replay::Record::Kind::end);
    EXPECT_GE(count(records, replay::Record::Kind::checkpoint), 4u)
        << "a checkpoint every two seconds of the game's clock";
    ASSERT_EQ(records[2].kind, replay::Record::Kind::file);
    EXPECT_EQ(records[2].file.state, replay::GameFile::State::missing) << "TUMBLIX.HI came with the game";
    ASSERT_EQ(count(records, replay::Record::Kind::calendar), 1u);
    EXPECT_EQ(std::find_if(records.begin(), records.end(),
                           [](const replay::Record& r) { return r.kind == replay::Record::Kind::calendar; })
                  ->seconds,
              6);

    const HeadlessRun run;
    run.put("game.replay", file());
    const HeadlessResult result = run.runwith({"--replay", "game.replay", "--keep", "kept"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::string table = readall(recorded->directory() / "TUMBLIX.HI");
    ASSERT_EQ(table.size(), 90u);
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
    std::vector<replay::Record> records = decode(file());
    const std::uint64_t begin = records.front().counts;
    // A drop in the game turned into a move: the first key whose next checkpoint is not so close
    // behind it that the game may not have read it yet.
    for (std::size_t i = 0; i < records.size(); ++i) {
        replay::Key& key = records[i].key;
        if (records[i].kind != replay::Record::Kind::key || key.character != 13 || key.time < begin + pitclock * 2) {
            continue;
        }
        // The reading a checkpoint follows is where it was taken.
        std::size_t after = i;
        while (after < records.size() && records[after].kind != replay::Record::Kind::checkpoint) {
            ++after;
        }
        ASSERT_LT(after, records.size());
        const std::uint64_t taken = records[after - 1].counts;
        if (taken < key.time + pitclock / 10) {
            continue;
        }
        key = {key.observation, key.time, 0, 0x4B};
        const HeadlessRun run;
        run.put("game.replay", replay::encode(records));
        const HeadlessResult result = run.runwith({"--replay", "game.replay"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "tumblix-headless: game.replay: the replay differs from the recording at " +
                                     seconds(begin, taken) +
                                     " s into the run: the picture and the game's state differ\n");
        return;
    }
    FAIL() << "no drop to change";
}

// Where each chunk of a replay file begins.
std::vector<std::size_t> chunkstarts(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = replay::headersize; at + 8 <= bytes.size();) {
        starts.push_back(at);
        const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[at + i])}; };
        at += 8 + (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return starts;
}

// 0 only for a whole recording whose every checkpoint matched; 3 for one cut short whose every
// checkpoint up to the cut did (what a crash leaves), replayed that far; 1 for damage, bytes after
// the end or a file that cannot be read, said on one line.
TEST_F(Replays, TheExitStatusSaysHowTheRecordingEndedAndWhetherItMatched)
{
    const std::string whole = file();
    const std::vector<std::size_t> chunks = chunkstarts(whole);
    ASSERT_GT(chunks.size(), 4u);
    const std::size_t middle = chunks[chunks.size() / 2];
    std::string damaged = whole;
    damaged[middle + 12] ^= 0x40;
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string said; // the start of what stderr says after the file's name
    };
    const Case cases[] = {
        {"whole", whole, 0, ""},
        {"cut short in its last chunk", whole.substr(0, whole.size() - 10), 3, "the recording stops at "},
        {"cut short where a chunk ends", whole.substr(0, chunks.back()), 3, "the recording stops at "},
        {"damaged in the middle", damaged, 1,
         "damaged at byte " + std::to_string(middle) + "; the replay went as recorded up to "},
        {"bytes after its end", whole + std::string(20, 'x'), 1,
         "bytes after its end, from byte " + std::to_string(whole.size()) + "; the replay went as recorded up to "},
    };
    for (const Case& c : cases) {
        const HeadlessRun run;
        run.put("game.replay", c.bytes);
        const HeadlessResult result = run.runwith({"--replay", "game.replay"});
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.errors;
        if (c.said.empty()) {
            EXPECT_EQ(result.errors, "") << c.what;
            continue;
        }
        EXPECT_EQ(result.errors.rfind("tumblix-headless: game.replay: " + c.said, 0), 0u)
            << c.what << ": " << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << c.what << ": " << result.errors;
    }
    // A cut in the middle of a chunk says where, one at the end of one does not.
    const HeadlessRun run;
    run.put("game.replay", whole.substr(0, whole.size() - 10));
    EXPECT_NE(run.runwith({"--replay", "game.replay"})
                  .errors.find(" s without its end, as one cut short does (cut short at byte " +
                               std::to_string(chunks.back()) + "); replayed that far\n"),
              std::string::npos);
}

TEST_F(Replays, BadReplayFilesAreRefusedAndNothingIsWritten)
{
    const std::string good = file();
    std::string newer = good;
    newer[12] = 9;
    std::string random(3000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) {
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
        const HeadlessResult result =
            run.run("wait 100\nshot s.png\n", {"--replay", "game.replay", "--gif", "g.gif", "--keep", "kept"});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.errors, "tumblix-headless: game.replay: " + c.error + "\n") << c.what;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(run.directory())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"game.replay", "script.txt"})) << c.what;
    }
    const HeadlessRun run;
    const HeadlessResult missing = run.runwith({"--replay", "none.replay"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "tumblix-headless: cannot read none.replay\n");
    // A file whose reading fails: the system says why, and the replay ends there.
    const HeadlessResult unreadable = run.runwith({"--replay", "/proc/self/mem"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.errors, "tumblix-headless: /proc/self/mem: cannot be read: Input/output error\n");
}

// A clock read far beyond a day's count (no host gives such a time, but a file may hold one) is
// said as the time it is.
TEST(ReplayTimes, FarBeyondADayAreSaidAsTheyAre)
{
    const std::uint64_t begin = 1000;
    const std::uint64_t later = begin + 1'900'000'000'000ull * pitclock + pitclock / 4 + 1;
    const HeadlessRun run;
    replay::Record calendar;
    calendar.kind = replay::Record::Kind::calendar;
    run.put("game.replay", replay::encode({beginrecord(begin), calendar, samplerecord(later)}));
    const HeadlessResult result = run.runwith({"--replay", "game.replay"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errors, "tumblix-headless: game.replay: the recording stops at 1900000000000.25 s without its "
                             "end, as one cut short does; replayed that far\n");
}

// Small files that decode into far more than any game makes, and a large one that is no replay: each
// is refused or replayed as far as it goes within a few MB and a moment, where reading them whole
// first took memory in proportion to what they decode into.
TEST(ReplayBombs, AreRefusedOrReplayedInLittleMemory)
{
    const auto chunkof = [](const std::function<void(replay::Writer&)>& records) {
        replay::Writer writer;
        records(writer);
        return writer.chunk();
    };
    const std::string beginning = replay::Writer::header() + chunkof([](replay::Writer& w) {
                                      w.begin(1000);
                                      for (std::size_t i = 0; i < replay::gamefiles; ++i) {
                                          w.file(i, {});
                                      }
                                  });
    // Keys, all for the first look at the keyboard, before the game has even read the calendar.
    const std::string keys = chunkof([](replay::Writer& w) {
        for (int i = 0; i < 200'000; ++i) {
            w.key({0, 1000, 'A', 0});
        }
    });
    // Clock readings that never move.
    const std::string readings = chunkof([](replay::Writer& w) {
        w.sample(1000);
        for (int i = 0; i < 200'000; ++i) {
            w.sample(1000);
        }
    });
    std::string keybomb = beginning;
    std::string clockbomb = beginning;
    for (int i = 0; i < 60; ++i) {
        keybomb += keys;
        clockbomb += readings;
    }
    ASSERT_LT(keybomb.size(), 200'000u);
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        {"60 MB of keys", keybomb,
         "the replay differs from the recording at 0.00 s into the run: more keys came than the game read"},
        {"12 million still readings", clockbomb, "damaged at byte " + std::to_string(beginning.size())},
        {"512 MiB of zeros", "", "not a replay"},
    };
    for (const Case& c : cases) {
        const HeadlessRun run;
        if (c.bytes.empty()) {
            std::ofstream(run.directory() / "game.replay");
            fs::resize_file(run.directory() / "game.replay", 512u << 20);
        } else {
            run.put("game.replay", c.bytes);
        }
        const HeadlessResult result = run.runwith({"--replay", "game.replay"}, 30);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.errors.rfind("tumblix-headless: game.replay: " + c.said, 0), 0u)
            << c.what << ": " << result.errors;
        EXPECT_LT(result.peakkilobytes, 64 * 1024) << c.what;
    }
}

// A run that nobody records does not count the pixels it changes, and draws differently for it: the
// same pictures, states and files all the same, at every step of a whole game.
TEST(Recording, ARunShowsAndLeavesTheSameWhetherRecordedOrNot)
{
    std::istringstream lines(wholegame);
    std::string script;
    int step = 0;
    for (std::string line; std::getline(lines, line);) {
        script += line + "\n";
        if (line.rfind("wait", 0) == 0) {
            script += "dump " + std::to_string(step) + ".raw\nstate " + std::to_string(step) + ".json\n";
            ++step;
        }
    }
    const HeadlessRun plain;
    const HeadlessRun recorded;
    ASSERT_EQ(plain.run(script, {"--time", "6"}).status, 0);
    ASSERT_EQ(recorded.run(script, {"--time", "6", "--record", "game.replay"}).status, 0);
    // The game has ended by the last wait's end, after Exit.
    for (int i = 0; i + 1 < step; ++i) {
        for (const std::string& name : {std::to_string(i) + ".raw", std::to_string(i) + ".json"}) {
            ASSERT_TRUE(plain.exists(name)) << name;
            EXPECT_EQ(plain.bytes(name), recorded.bytes(name)) << name;
        }
    }
    for (const char* name : {"TUMBLIX.SET", "TUMBLIX.HI"}) {
        EXPECT_EQ(plain.bytes(name), recorded.bytes(name)) << name;
    }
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

// A full disk stops the recording with a word as it happens; the game plays on, and the run then
// fails, as the recording is not whole. What was written replays as far as it goes.
TEST(Recording, ThatCannotBeWrittenWholeFailsTheRunWhenItIsOver)
{
    const HeadlessRun run;
    run.put("script.txt", wholegame);
    HeadlessResult result{};
    {
        const DiskLimit full(300); // a game's 700 bytes do not fit
        result = run.runwith({"--time", "6", "--record", "game.replay", "script.txt"});
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors,
              "tumblix-headless: cannot write the recording game.replay: File too large; it stops here\n");
    EXPECT_EQ(run.bytes("TUMBLIX.HI").size(), 90u) << "the game went on to its end";
    EXPECT_EQ(run.runwith({"--replay", "game.replay"}).status, 3);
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
    ASSERT_EQ(run.run("dump first.raw\n", {"--replay", "menu.replay", "--gif", "menu.gif", "--scale", "3"}).status, 0);
    const Animation gif = readgif(run.directory() / "menu.gif");
    EXPECT_EQ(gif.width, 960);
    EXPECT_EQ(gif.height, 600);
    ASSERT_EQ(gif.frames.size(), 4u);
    int total = 0;
    for (const Frame& frame : gif.frames) {
        total += frame.delay;
    }
    EXPECT_EQ(total, 300) << "three seconds of run, however they are cut into frames";
    const std::vector<unsigned char> first = run.bytes("first.raw");
    const Frame& frame = gif.frames[0];
    ASSERT_EQ(frame.pixels.size(), 960u * 600u);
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
    for (const auto& entry : fs::directory_iterator(run.directory())) {
        EXPECT_EQ(entry.path().filename().string().find("late.gif"), std::string::npos) << entry.path();
    }
}

// A picture shown for hours keeps its time, cut into frames as long as a frame holds; one that a
// clock leaping far ahead would show for ages (no host gives such a time, but a file may hold one)
// is shown for a day, in a moment and a few frames.
TEST(ReplayGif, ALongStillPictureIsShownAsLongAsItStaysUpToADay)
{
    struct Case {
        double seconds; // from the first clock reading to the next
        int shown;      // in hundredths, all frames together
    };
    const Case cases[] = {{2 * 3600.0, 2 * 3600 * 100}, {1.9e12, 24 * 3600 * 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::uint64_t begin = 1000;
        replay::Record calendar;
        calendar.kind = replay::Record::Kind::calendar;
        const HeadlessRun run;
        run.put("game.replay",
                replay::encode({beginrecord(begin), calendar, samplerecord(begin),
                                samplerecord(begin + static_cast<std::uint64_t>(c.seconds * pitclock))}));
        const HeadlessResult result = run.runwith({"--replay", "game.replay", "--gif", "still.gif"}, 20);
        EXPECT_EQ(result.status, 3) << result.errors;
        const Animation gif = readgif(run.directory() / "still.gif");
        int shown = 0;
        for (const Frame& frame : gif.frames) {
            shown += frame.delay;
        }
        EXPECT_EQ(shown, c.shown + 2) << "and the last picture for the shortest a frame is shown";
        EXPECT_LE(gif.frames.size(), 200u);
    }
}

TEST(ReplayGif, AGifThatCannotBeWrittenSaysWhy)
{
    const HeadlessRun run;
    ASSERT_EQ(run.run(menumoves, {"--record", "menu.replay"}).status, 0);
    const HeadlessResult result = run.runwith({"--replay", "menu.replay", "--gif", "none/menu.gif"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "tumblix-headless: cannot write " + (run.directory() / "none/menu.gif").string() +
                                 ": No such file or directory\n");
}

TEST(ReplayGif, NothingPlantedBesideItIsUsedAndAFileUnderItsNameIsKept)
{
    const HeadlessRun run;
    ASSERT_EQ(run.run(menumoves, {"--record", "menu.replay"}).status, 0);
    run.put("mine", "the player's own");
    fs::create_symlink("mine", run.directory() / "linked.gif.tmp");
    ASSERT_EQ(mkfifo((run.directory() / "piped.gif.tmp").c_str(), 0644), 0);
    for (const char* gif : {"linked.gif", "piped.gif"}) {
        const HeadlessResult result = run.runwith({"--replay", "menu.replay", "--gif", gif}, 20);
        EXPECT_EQ(result.status, 0) << gif << ": " << result.errors;
        EXPECT_EQ(readgif(run.directory() / gif).frames.size(), 4u) << gif;
    }
    EXPECT_EQ(run.text("mine"), "the player's own");
    EXPECT_TRUE(fs::is_symlink(run.directory() / "linked.gif.tmp"));
    EXPECT_TRUE(fs::is_fifo(run.directory() / "piped.gif.tmp"));

    // As a recording is never made over a file, nor is a GIF, and the replay does not begin.
    const HeadlessResult taken = run.runwith({"--replay", "menu.replay", "--gif", "mine"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.errors, "tumblix-headless: mine already exists; write the GIF to a new file\n");
    EXPECT_EQ(run.text("mine"), "the player's own");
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
