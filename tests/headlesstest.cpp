/*
 * Runs the headless program on small scripts and argument lists and checks its exit status, what
 * it prints on each stream and which files it leaves behind. Each test makes its own HeadlessRun,
 * so the files it looks for can only come from its own runs. Bad scripts and bad arguments must
 * end with status 2, while help, version and a good script end with status 0.
 */
#include <gtest/gtest.h>

#include <filesystem>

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

// The script is read again as the run goes; every mistake is still reported before anything runs.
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
         {std::vector<std::string>{"--time"}, {"--time", "noon"}, {"--speed", "2"}, {"extra.txt"}}) {
        // The script is a good one, so status 2 can only come from the arguments.
        const HeadlessResult result = run.run("wait 0\n", arguments);
        EXPECT_EQ(result.status, 2) << arguments[0];
        EXPECT_NE(result.errors.find("usage: tumblix-headless"), std::string::npos) << result.errors;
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

// Ten minutes in the menu on the virtual clock; this also shows the program never waits in real time.
TEST(Headless, RunsTenMinutesOfGameTimeAndDumpsThePicture)
{
    const HeadlessRun run;
    const HeadlessResult result = run.run("wait 600000\ndump d.raw\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(run.bytes("d.raw").size(), 64000u);
}

} // namespace
