#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/headless.h"

namespace {

TEST(Headless, RefusesAMalformedScriptBeforeTheGameStarts)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 100\nkey Enter\nkey Retrun\ndump d.raw\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "script.txt:3: unknown key 'Retrun'\n");
    EXPECT_FALSE(run.exists("d.raw"));
}

// Every mistake is reported before anything runs.
TEST(Headless, ReportsEveryMalformedLineBeforeTheGameStarts)
{
    const HeadlessRun run;
    // The first dump stands ahead of both mistakes: a program that checked each line only on
    // reaching it would leave first.raw behind.
    const HeadlessResult result = run.run("dump first.raw\nwait soon\nkey Enter\nfly\ndump d.raw\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "script.txt:2: wait needs a number of milliseconds, 0 or more, not 'soon'\n"
                             "script.txt:4: unknown command 'fly'\n");
    EXPECT_FALSE(run.exists("first.raw"));
    EXPECT_FALSE(run.exists("TUMBLIX.SET"));
}

TEST(Headless, RefusesBadArguments)
{
    const HeadlessRun run;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--time"}, {"--time", "noon"}, {"--speed", "2"}, {"extra.txt"}, {"--folder"}}) {
        const HeadlessResult result = run.run("wait 0\n", arguments);
        EXPECT_EQ(result.status, 2) << arguments[0];
        EXPECT_NE(result.errors.find("usage: tumblix-headless"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.rfind("tumblix-headless: ", 0), 0u) << result.errors;
        EXPECT_NE(result.errors.find(" (see tumblix-headless --help)\n"), std::string::npos) << result.errors;
    }
}

// Both on stdout, with nothing run and nothing written.
TEST(Headless, AnswersHelpAndVersion)
{
    const HeadlessRun run;
    const HeadlessResult help = run.runwith({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    for (const char* part : {"usage: tumblix-headless", "--replay FILE", "--gif OUT.gif", "key NAME...", "wait MS",
                             "state FILE", "TUMBLIX.SET", "working directory", "Exit status"}) {
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    }
    // A valid option ahead of --version does not keep it from being answered.
    const HeadlessResult version = run.runwith({"--time", "5", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tumblix-headless " TUMBLIX_VERSION "\n");
    EXPECT_TRUE(std::filesystem::is_empty(run.directory()));
}

// The runner is a tool for scripts: its files are the working folder's, or those of the folder
// --folder names (made when missing), while the script's pictures and the recording go where they are
// named from the working folder, which is all it has in it afterwards.
TEST(Headless, KeepsTheGamesFilesInTheWorkingFolderOrTheOneGiven)
{
    const HeadlessRun here;
    ASSERT_EQ(here.run("wait 100\ndump d.raw\n").status, 0);
    EXPECT_TRUE(here.exists("TUMBLIX.SET"));
    EXPECT_TRUE(here.exists("d.raw"));

    const HeadlessRun given;
    const HeadlessResult result = given.run("wait 100\ndump d.raw\nkey Down Down Down Down Enter\nwait 3000\n",
                                            {"--folder", "games/one", "--record", "run.replay"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    const std::filesystem::path folder = given.directory() / "games/one";
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "TUMBLIX.SET"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "TUMBLIX.HI")) << "the high scores were shown";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(given.directory())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d.raw", "games", "run.replay", "script.txt"}));

    const HeadlessResult replay = given.runwith({"--replay", "run.replay", "--folder", "games/one"});
    EXPECT_EQ(replay.status, 2) << "a replay brings its own files";
    EXPECT_NE(replay.errors.find("--folder does not go with --replay"), std::string::npos) << replay.errors;
}

// Ten minutes in the menu on the virtual clock; this also shows the program never waits in real time.
TEST(Headless, RunsTenMinutesOfGameTimeAndDumpsThePicture)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 600000\ndump d.raw\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(run.bytes("d.raw").size(), 64000u);
}

} // namespace

// A picture or state that cannot be written is said with the system's reason, the run goes on, and
// it ends with status 1.
TEST(Headless, SaysWhyAPictureCannotBeWritten)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 100\nshot none/shot.png\nstate none/state.json\nshot menu.png\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "script.txt:2: cannot write none/shot.png: No such file or directory\n"
                             "script.txt:3: cannot write none/state.json: No such file or directory\n");
    EXPECT_TRUE(run.exists("menu.png"));
}
