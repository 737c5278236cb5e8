// The whole program through the headless runner: menus, the files it keeps, and bad files.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/headless.h"

namespace {

using Picture = std::vector<unsigned char>;

const std::string defaultsettings =
    std::string("\x00\x01\x01\x00\x04\x00\x00\x00\x4B\x00\x4D\x00\x48\x00\x50\x0D\x00", 17) +
    std::string("\x00\x00\x00\x00\x04\x01\x01\x41\x00\x44\x00\x53\x00\x58\x00\x09\x00", 17);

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
    const HeadlessResult result = run.run(
        "wait 100\ndump main.raw\n"
        "key Down Down Down Enter\nwait 100\ndump setup.raw\n"
        "key Enter\nwait 100\nkey Down Enter\nwait 100\nkey Down Down Down Down Enter\nwait 100\ndump again.raw\n"
        "key Down Down Down Down Down Enter\nwait 100\ndump back.raw\n");
    ASSERT_EQ(result.status, 0) << result.errors;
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
    // Directories in the files' places: they open as nothing can be read or written through them.
    std::filesystem::create_directory(run.directory() / "TUMBLIX.SET");
    std::filesystem::create_directory(run.directory() / "TUMBLIX.HI");
    std::filesystem::create_directory(run.directory() / "ALPHA.SET");
    const HeadlessResult result =
        run.run("wait 100\nkey Down Down Down Down Enter\nwait 500\ndump table.raw\nkey Space\nwait 2000\n"
                "key Enter\nwait 1000\nkey Enter\nwait 3000\nkey Escape\nwait 2000\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(run.exists("table.raw"));
}

} // namespace
