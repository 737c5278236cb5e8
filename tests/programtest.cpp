// The whole program through the headless runner: menus, the files it keeps, and bad files.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "tests/gamescript.h"
#include "tests/headless.h"

namespace {

using Picture = std::vector<unsigned char>;

// Row y starts at byte y * 320, so (70, 62) is byte 19910. vector::at throws on an offset past the
// end, which makes an empty or short dump fail the test instead of reading beyond it.
unsigned char at(const Picture& picture, int x, int y)
{
    return picture.at(static_cast<std::size_t>(y * 320 + x));
}

// Which main-menu item the highlight is on: the black left end of its band shows colour 25.
int highlighted(const Picture& picture)
{
    int found = -1;
    for (int item = 0; item < 6; ++item) {
        if (at(picture, 70, 62 + 6 * item) == 25) {
            EXPECT_EQ(found, -1) << "two highlights";
            found = item;
        }
    }
    return found;
}

// The picture with the highlight on `item` taken away.
Picture unhighlighted(Picture picture, int item)
{
    // The band is seven rows high and shares its edge row with the next item's: item 0 covers rows
    // 59 to 65, item 1 rows 65 to 71. Subtraction wraps in a byte, so a pixel that did not carry
    // the added 25 turns from 0 into 231 and the later comparison fails. The picture is taken by
    // value, leaving the caller's dump as it was.
    for (int y = 59 + 6 * item; y <= 65 + 6 * item; ++y) {
        for (int x = 70; x <= 249; ++x) {
            picture[static_cast<std::size_t>(y * 320 + x)] -= 25;
        }
    }
    return picture;
}

TEST(Program, MenuHighlightFollowsTheArrowsAndStopsAtTheEnds)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 100\ndump 0.raw\n"
                                          "key Up Left\nwait 100\ndump 1.raw\n"
                                          "key Down Down Right\nwait 100\ndump 2.raw\n"
                                          "key P H K M p h k m\nwait 100\ndump 3.raw\n"
                                          "key Down Down Down Down Down Down Down\nwait 100\ndump 4.raw\n"
                                          "key Left Up\nwait 100\ndump 5.raw\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    // Up and Left do nothing at item 0, Down, Down and Right lead to 3, seven Downs stop at 5, and
    // Left and Up go back to 3. The letters P, H, K and M must change nothing: their character
    // codes equal the scan codes of Down, Up, Left and Right, so a program that mixed the two up
    // would move here.
    const int expected[] = {0, 0, 3, 3, 5, 3};
    const Picture rest = unhighlighted(run.bytes("0.raw"), 0);
    for (int i = 0; i < 6; ++i) {
        const Picture picture = run.bytes(std::to_string(i) + ".raw");
        ASSERT_EQ(highlighted(picture), expected[i]) << "dump " << i;
        EXPECT_EQ(unhighlighted(picture, expected[i]), rest) << "only the band changes, by exactly 25";
    }
}

TEST(Program, MainMenuShowsItsBoxAndTexts)
{
    const HeadlessRun run;
    ASSERT_EQ(run.run("wait 100\ndump m.raw\n").status, 0);
    // The band has to go first: it lights 7 by 180 pixels, 1260 in all, enough to pass the count
    // of 500 below with no text drawn.
    const Picture menu = unhighlighted(run.bytes("m.raw"), 0);
    EXPECT_EQ(at(menu, 60, 50), 15);
    EXPECT_EQ(at(menu, 259, 98), 15);
    EXPECT_EQ(at(menu, 160, 99), 0);
    int lit = 0;
    for (int y = 51; y < 98; ++y) {
        for (int x = 61; x < 259; ++x) {
            lit += at(menu, x, y) != 0;
        }
    }
    EXPECT_GT(lit, 500) << "the title and six texts are drawn";
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (x < 60 || x > 259 || y < 50 || y > 98) {
                ASSERT_EQ(at(menu, x, y), 0) << x << "," << y;
            }
        }
    }
}

TEST(Program, SetupShowsItsMenuAndReturnsToTheMainMenu)
{
    const HeadlessRun run;
    // The numbers of Downs rest on the setup menu starting again at its first entry after each
    // choice: they pick entries 0, 1, 4 and finally 5, the last.
    const HeadlessResult result = run.run(
        "wait 100\ndump main.raw\n"
        "key Down Down Down Enter\nwait 100\ndump setup.raw\n"
        "key Enter\nwait 100\nkey Down Enter\nwait 100\nkey Down Down Down Down Enter\nwait 100\ndump again.raw\n"
        "key Down Down Down Down Down Enter\nwait 100\ndump back.raw\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    // Dumped before any key, with the highlight on the first item, so the final comparison also
    // requires that leaving setup puts the highlight back there, although setup was opened from
    // item 3.
    const Picture main = run.bytes("main.raw");
    const Picture setup = run.bytes("setup.raw");
    EXPECT_NE(setup, main) << "the setup menu has texts of its own";
    EXPECT_EQ(at(setup, 70, 59), 25) << "and starts on its first entry";
    EXPECT_EQ(run.bytes("again.raw"), setup) << "entries other than the last show the setup menu again";
    EXPECT_EQ(run.bytes("back.raw"), main) << "the main menu's six texts over the setup box";
    EXPECT_EQ(run.text("TUMBLIX.SET"), defaultsettings) << "setup changes nothing";
}

TEST(Program, ExitEndsTheProgramWithStatusZero)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 100\nkey Down Down Down Down Down Enter\nwait 10000\ndump late.raw\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_FALSE(run.exists("late.raw")) << "the game ended before the script did";
}

TEST(Program, FirstRunCreatesTheSettingsAndLaterRunsLeaveThemAlone)
{
    const HeadlessRun run;
    ASSERT_EQ(run.run("wait 100\n").status, 0);
    ASSERT_EQ(run.text("TUMBLIX.SET"), defaultsettings);
    const auto path = run.directory() / "TUMBLIX.SET";
    const auto written = std::filesystem::last_write_time(path);
    // Moved back an hour so that a rewrite with the same bytes would show as a newer time, however
    // coarse the file system's clock is. The second run goes out through Exit, which covers a save
    // on leaving too.
    std::filesystem::last_write_time(path, written - std::chrono::hours(1));
    ASSERT_EQ(run.run("wait 100\nkey Down Down Down Down Down Enter\nwait 1000\n").status, 0);
    EXPECT_EQ(run.text("TUMBLIX.SET"), defaultsettings);
    EXPECT_EQ(std::filesystem::last_write_time(path), written - std::chrono::hours(1));
}

TEST(Program, HighScoresFromTheMenuCreateTheTableAndReturn)
{
    const HeadlessRun run;
    const HeadlessResult result =
        run.run("wait 100\ndump main.raw\nkey Down Down Down Down Enter\nwait 500\ndump table.raw\n"
                "key Space\nwait 2000\ndump back.raw\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    std::string table;
    for (int i = 0; i < 10; ++i) {
        // Each record is 9 bytes, the name and six zeros, making 90 for the table. The length must
        // be given, because a string built from the literal alone would end at its first zero.
        table += std::string("TUM\0\0\0\0\0\0", 9);
    }
    EXPECT_EQ(run.text("TUMBLIX.HI"), table);
    const Picture shown = run.bytes("table.raw");
    EXPECT_EQ(at(shown, 106, 5), 15) << "the table stands in a well frame";
    // Ten rows, each with its rank, name, score and level drawn where the table puts them.
    const auto drawn = [&](int left, int width, int top) {
        for (int y = top; y < top + 6; ++y) {
            for (int x = left; x < left + width; ++x) {
                if (at(shown, x, y) != 0) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int r = 0; r < 10; ++r) {
        const int y = 40 + 12 * r;
        // Characters are 6 pixels wide. Rank 10 has two digits and starts one character further
        // left, at 110 instead of 116, so that both kinds end before column 122.
        EXPECT_TRUE(drawn(r < 9 ? 116 : 110, r < 9 ? 6 : 12, y)) << "rank " << r + 1;
        EXPECT_TRUE(drawn(129, 18, y)) << "name of rank " << r + 1;
        EXPECT_TRUE(drawn(154, 6, y)) << "score of rank " << r + 1;
        EXPECT_TRUE(drawn(199, 6, y)) << "level of rank " << r + 1;
        EXPECT_FALSE(drawn(160, 38, y)) << "nothing between score and level in rank " << r + 1;
    }
    Picture back = run.bytes("back.raw");
    EXPECT_EQ(back, run.bytes("main.raw")) << "a key and the transition bring the menu back on black";
}

// Settings, font and high-score files of every kind of damage: the game starts, plays and leaves.
TEST(Program, SurvivesDamagedFiles)
{
    // A fixed seed yields the same bytes in every run, so a failing case can be repeated. The
    // cases draw on this one generator in order, and inserting one with garbage changes the bytes
    // of those after it.
    std::mt19937 random(7);
    auto garbage = [&](std::size_t size) {
        std::string bytes(size, 0);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
    };
    // A proper settings file has 34 bytes and a proper table 90. Files of another length test how
    // the size is handled, while the random ones of the right length can bring odd values into
    // fields that a length check alone lets through.
    const Case cases[] = {
        {"empty settings", {{"TUMBLIX.SET", ""}}},
        {"short settings", {{"TUMBLIX.SET", defaultsettings.substr(0, 10)}}},
        {"long settings", {{"TUMBLIX.SET", defaultsettings + garbage(100)}}},
        {"random settings", {{"TUMBLIX.SET", garbage(34)}}},
        {"extreme settings", {{"TUMBLIX.SET", std::string(34, '\x80')}}},
        {"short font", {{"ALPHA.SET", garbage(100)}}},
        {"long font", {{"ALPHA.SET", garbage(5000)}}},
        {"short table", {{"TUMBLIX.HI", garbage(20)}}},
        {"long table", {{"TUMBLIX.HI", garbage(200)}}},
        {"random table", {{"TUMBLIX.HI", garbage(90)}}},
    };
    // The high-score view, a one-player game with drops, and Exit.
    const std::string script = "wait 100\nkey Down Down Down Down Enter\nwait 500\nkey Space\nwait 2000\n"
                               "key Enter\nwait 1000\nkey Enter Enter Enter Enter\nwait 5000\nkey Escape\nwait 2000\n"
                               "key Down Down Down Down Down Enter\nwait 2000\n";
    for (const Case& c : cases) {
        const HeadlessRun run;
        for (const auto& [name, bytes] : c.files) {
            run.put(name, bytes);
        }
        const HeadlessResult result = run.run(script);
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.errors;
    }
}

TEST(Program, RunsWhereNoFileCanBeWritten)
{
    const HeadlessRun run;
    // Directories in the files' places: nothing can be read or written through them.
    std::filesystem::create_directory(run.directory() / "TUMBLIX.SET");
    // A directory cannot be opened for writing by anyone, whereas removed write permission would
    // not stop a test run as root.
    std::filesystem::create_directory(run.directory() / "TUMBLIX.HI");
    std::filesystem::create_directory(run.directory() / "ALPHA.SET");
    const HeadlessResult result =
        run.run("wait 100\nkey Down Down Down Down Enter\nwait 500\ndump table.raw\nkey Space\nwait 2000\n"
                "key Enter\nwait 1000\nkey Enter\nwait 3000\nkey Escape\nwait 2000\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(run.exists("table.raw"));
}

// Links and pipes where the game's files and the runner's pictures were once made before they took
// their names: none is written through or waited on, and each is left as it was.
TEST(Program, NothingPlantedBesideTheFilesItWritesIsWrittenThroughOrWaitedOn)
{
    const struct {
        const char* name;
        bool pipe; // or a link to the player's own file
    } planted[] = {
        {"TUMBLIX.SET.new", false}, {"TUMBLIX.HI.new", false}, {"shot.png.tmp", false},
        {"shot.png.tmp", true},     {"dump.raw.tmp", true},    {"state.json.tmp", false},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(std::string(p.name) + (p.pipe ? ", a pipe" : ", a link"));
        const HeadlessRun run;
        run.put("mine", "the player's own");
        const std::filesystem::path path = run.directory() / p.name;
        if (p.pipe) {
            // Opening a pipe for writing normally waits for a reader, and there is none, so a
            // program that opened this name would hang instead of finishing.
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            // The target is relative to the link's own directory, so this leads to the file put
            // there above; anything written through the link would change its text.
            std::filesystem::create_symlink("mine", path);
        }
        const HeadlessResult result = run.run(
            "wait 100\nkey Down Down Down Down Enter\nwait 500\nshot shot.png\ndump dump.raw\nstate state.json\n", {},
            20);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(run.text("mine"), "the player's own");
        // symlink_status looks at the link itself; status would follow it and report the regular
        // file behind it.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(),
                  p.pipe ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
            names.insert(entry.path().filename().string());
            if (entry.path() != path && entry.path().filename() != "mine") {
                // is_regular_file follows links, so is_symlink is asked as well to refuse an
                // output that is a link to a regular file.
                EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink()) << entry.path();
            }
        }
        EXPECT_EQ(names, (std::set<std::string>{"mine", p.name, "script.txt", "TUMBLIX.SET", "TUMBLIX.HI", "shot.png",
                                                "dump.raw", "state.json"}));
        EXPECT_EQ(run.bytes("TUMBLIX.SET").size(), 34u);
        EXPECT_EQ(run.bytes("TUMBLIX.HI").size(), 90u);
        EXPECT_EQ(run.bytes("dump.raw").size(), 64000u);
    }
}

// Something other than a regular file under a game file's name, as a player might leave there.
enum class Node { pipe, linktopipe, socket, nulldevice, zerodevice, directory };

// Expects the name to be free: mkfifo, bind and create_symlink fail on one that exists. ASSERT
// needs a function returning void and leaves only this one, so the caller goes on after a failure
// here.
void makenode(Node node, const std::filesystem::path& path)
{
    switch (node) {
    case Node::pipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Node::linktopipe: // the game writes its defaults through a link it cannot read
        ASSERT_EQ(mkfifo((path.parent_path() / "pipe").c_str(), 0644), 0);
        std::filesystem::create_symlink("pipe", path);
        break;
    case Node::socket: {
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array and strcpy checks no length; strictly less keeps room
        // for the closing zero.
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(listener); // the socket file stays, with nobody listening
        break;
    }
    // /dev/null is at its end at once, while /dev/zero below never ends: code reading it to the
    // end of the file would not come back.
    case Node::nulldevice:
        std::filesystem::create_symlink("/dev/null", path);
        break;
    case Node::zerodevice:
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    case Node::directory:
        std::filesystem::create_directory(path);
        break;
    }
}

// A game file that is no regular file is read as one that cannot be read, at once: a pipe
// with nobody at its other end must not hold the game. The game plays with the defaults, the
// name is left as it was, and where it is the high-score table there is no table to enter.
TEST(Program, GameFilesThatAreNoRegularFilesAreNotRead)
{
    // Seed 6's one-player game of seven drops to its end and the banner's key; a score that ranks
    // then takes a name and a key more. Then the high-score view.
    const auto script = [](bool ranks) {
        std::string text = "wait 100\ndump menu.raw\nkey Enter\nwait 100\n";
        for (int drop = 0; drop < 7; ++drop) {
            text += "key Enter\nwait 300\n";
        }
        text += "state drops.json\nwait 1900\nkey Space\nwait 300\ndump end.raw\n";
        if (ranks) {
            // Left out when there is no table: the main menu is then already back, and these
            // Enters would start a new game on its first item.
            text += "key Enter Enter Enter\nwait 300\nkey Space\nwait 300\n";
        }
        return text + "key Down Down Down Down Enter\nwait 500\ndump view.raw\n";
    };
    // The same arguments go to the reference and to each node's run, giving the same pieces, so
    // pictures and state can be compared byte for byte.
    const std::vector<std::string> seed = {"--time", "6"};
    const HeadlessRun reference;
    ASSERT_EQ(reference.run(script(true), seed).status, 0);
    // If the score did not rank, end.raw would show the menu even here, and the table case below,
    // which expects the menu, could not tell a table from none.
    ASSERT_NE(reference.bytes("end.raw"), reference.bytes("menu.raw")) << "the score ranks in a table that is there";
    const HeadlessRun fresh;
    ASSERT_EQ(fresh.run("wait 100\nkey Down Down Down Down Enter\nwait 500\ndump view.raw\n").status, 0);
    const Picture defaulttable = fresh.bytes("view.raw");
    ASSERT_NE(reference.bytes("view.raw"), defaulttable);

    const struct {
        Node node;
        const char* what;
    } nodes[] = {
        {Node::pipe, "a named pipe"},
        {Node::linktopipe, "a link to a named pipe"},
        {Node::socket, "a socket"},
        {Node::nulldevice, "a link to /dev/null"},
        {Node::zerodevice, "a link to /dev/zero"},
        {Node::directory, "a directory"},
    };
    for (const std::string name : {"TUMBLIX.SET", "ALPHA.SET", "TUMBLIX.HI"}) {
        const bool table = name == "TUMBLIX.HI";
        for (const auto& n : nodes) {
            SCOPED_TRACE(name + " is " + n.what);
            const HeadlessRun run;
            const auto path = run.directory() / name;
            makenode(n.node, path);
            const auto type = std::filesystem::symlink_status(path).type();

            const HeadlessResult result = run.run(script(!table), seed, 30);
            EXPECT_EQ(result.status, 0) << result.errors;
            // A failed run may lack its dumps, so the comparisons are left out and the next node
            // is tried.
            if (result.status != 0) {
                continue;
            }
            EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << "the name is left as it was";
            for (const auto& entry : std::filesystem::directory_iterator(run.directory())) {
                // rfind with position 0 can match only at the start, so this looks for names that
                // begin with a dot and the game file's name; the node itself does not match.
                EXPECT_EQ(entry.path().filename().string().rfind("." + name, 0), std::string::npos)
                    << "a new file left beside the name: " << entry.path();
            }
            EXPECT_EQ(run.bytes("menu.raw"), reference.bytes("menu.raw")) << "the built-in font";
            EXPECT_EQ(run.text("drops.json"), reference.text("drops.json")) << "the default keys";
            if (table) {
                // Space on the banner leads straight to the menu here, as no name is asked for;
                // view.raw then shows the default table, since the score was not kept.
                EXPECT_EQ(run.bytes("end.raw"), reference.bytes("menu.raw")) << "no table to enter";
                EXPECT_EQ(run.bytes("view.raw"), defaulttable);
            } else {
                EXPECT_EQ(run.bytes("end.raw"), reference.bytes("end.raw")) << "the name entry";
                EXPECT_EQ(run.bytes("view.raw"), reference.bytes("view.raw")) << "the named score";
            }
        }
    }
}

} // namespace
