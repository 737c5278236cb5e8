// Computer players through the headless runner: whole games played by the computer at its two
// ends of skill, the same game again for the same seed, the keys of the settings file, the menus
// left to the person, and the options that choose who the computer plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gamescript.h"
#include "tests/headless.h"
#include "tests/json.h"

namespace {

constexpr int levelrows[10] = {10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
constexpr int cyclerows = 325; // all ten levels, after which the count starts again at the first

// Rows cleared since the start of the first level, as far as one pass through the levels goes.
int incycle(long long level, long long left)
{
    int rows = 0;
    for (int l = 0; l < level; ++l) {
        rows += levelrows[l];
    }
    return rows + levelrows[level] - static_cast<int>(left);
}

std::string samplename(int n)
{
    return "sample" + std::to_string(n) + ".json";
}

// A script that starts a game from the main menu with `choice` Downs and Enter, and then takes a
// sample of the state every `every` milliseconds, `count` times.
std::string sampled(int choice, int every, int count)
{
    std::string script = "wait 100\ndump menu.raw\n";
    for (int i = 0; i < choice; ++i) {
        script += "key Down\n";
    }
    script += "key Enter\n";
    for (int n = 1; n <= count; ++n) {
        script += "wait " + std::to_string(every) + "\nstate " + samplename(n) + "\n";
    }
    return script;
}

std::vector<std::string> arguments(int seed, const std::string& cpu, int skill)
{
    return {"--time", std::to_string(seed), "--cpu", cpu, "--skill", std::to_string(skill)};
}

struct OnePlayerGame {
    int rows = 0;      // cleared before the game was over, or before the last sample
    int over = 0;      // the first sample after the game, 0 if it still runs
    bool back = false; // from then on every sample finds the main menu, not a game
};

// Follows player 1's level and rows left from sample to sample; samples come often enough that
// no more than one pass through the levels lies between two of them.
OnePlayerGame followgame(const HeadlessRun& run, int count)
{
    OnePlayerGame game;
    int before = 0;
    for (int n = 1; n <= count; ++n) {
        const Json state = parsejson(run.text(samplename(n)));
        const bool playing = !state["play"].null;
        if (game.over != 0) {
            game.back = game.back && !playing;
            continue;
        }
        // After the game the record keeps its last values.
        const int now = incycle(state["player"][0]["level"].number, state["player"][0]["rows"].number);
        game.rows += ((now - before) % cyclerows + cyclerows) % cyclerows;
        before = now;
        if (!playing) {
            game.over = n;
            game.back = true;
        }
    }
    return game;
}

// Ten minutes of the one-player game, a sample every 15 seconds.
constexpr int samples = 40;
constexpr int every = 15000;
constexpr int fixedseed = 1000;

TEST(Computer, StrongPlayClearsAHundredRowsAndGentlePlayFewer)
{
    const HeadlessRun strong;
    ASSERT_EQ(strong.run(sampled(0, every, samples), arguments(fixedseed, "1", 5)).status, 0);
    const OnePlayerGame best = followgame(strong, samples);
    EXPECT_GE(best.rows, 100) << "over after sample " << best.over;

    const HeadlessRun gentle;
    ASSERT_EQ(gentle.run(sampled(0, every, samples), arguments(fixedseed, "1", 1)).status, 0);
    const OnePlayerGame weak = followgame(gentle, samples);
    EXPECT_LT(weak.rows, best.rows);

    // The gentle game ends within the ten minutes; the computer gets through the banner, enters
    // its name in the table, and then leaves the menu alone.
    ASSERT_NE(weak.over, 0) << "the gentle computer was still playing";
    EXPECT_TRUE(weak.back) << "a key of the computer's started another game";
    const std::string table = gentle.text("TUMBLIX.HI");
    ASSERT_EQ(table.size(), 90u);
    EXPECT_EQ(table.substr(0, 4), std::string("CPU\0", 4));
}

TEST(Computer, SameSeedAndSkillPlayTheSameGame)
{
    const std::string script = sampled(0, 60000, 3);
    std::vector<std::string> finals;
    for (const int seed : {fixedseed, fixedseed, fixedseed + 1}) {
        const HeadlessRun run;
        ASSERT_EQ(run.run(script, arguments(seed, "1", 3)).status, 0);
        finals.push_back(run.text(samplename(3)));
    }
    EXPECT_EQ(finals[0], finals[1]);
    EXPECT_NE(finals[0], finals[2]);
}

// The default settings with player 1's keys as stored: left, right, turn, lower, drop, each
// (character, code).
std::string settings(const std::vector<std::pair<int, int>>& keys)
{
    std::string bytes = defaultsettings;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        bytes[7 + 2 * k] = static_cast<char>(keys[k].first);
        bytes[8 + 2 * k] = static_cast<char>(keys[k].second);
    }
    return bytes;
}

TEST(Computer, TypesTheKeysOfTheSettingsFileAndNeverEscape)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> keys;
        int atleast; // rows in three minutes
    };
    const Case cases[] = {
        {"letters for every command", {{'J', 0}, {'L', 0}, {'I', 0}, {'K', 0}, {' ', 0}}, 10},
        // An entry without a key: the game takes the default key for it, and so does the computer.
        {"no key for the drop: Enter", {{'J', 0}, {'L', 0}, {'I', 0}, {'K', 0}, {0, 0}}, 10},
        // Escape would leave the game; the computer lets its pieces fall instead, a row a second.
        {"Escape to drop", {{0, 75}, {0, 77}, {0, 72}, {0, 80}, {27, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(c.keys));
        ASSERT_EQ(run.run(sampled(0, 10000, 18), arguments(fixedseed, "1", 4)).status, 0);
        const OnePlayerGame game = followgame(run, 18);
        EXPECT_GE(game.rows, c.atleast);
        EXPECT_EQ(game.over, 0) << "the game went on all along";
    }
}

TEST(Computer, LeavesTheMenusAndTheOtherPlayerToThePerson)
{
    // The computer plays player 2, who has no part in the one-player game: the piece only falls.
    const HeadlessRun alone;
    ASSERT_EQ(alone.run(sampled(0, 1500, 1), arguments(fixedseed, "2", 5)).status, 0);
    const Json state = parsejson(alone.text(samplename(1)));
    ASSERT_FALSE(state["play"].null);
    EXPECT_EQ(state["play"]["px"][0].number, 4);
    EXPECT_EQ(state["play"]["dir"][0].number, 0);
    EXPECT_EQ(state["play"]["py"][0].number, 1) << "a second and a half at the first level: one row";

    // Both players the computer's, and nobody chooses a game: the menu waits, untouched.
    const HeadlessRun menu;
    ASSERT_EQ(menu.run("wait 100\ndump first.raw\nwait 20000\ndump later.raw\nstate menu.json\n",
                       arguments(fixedseed, "1,2", 5))
                  .status,
              0);
    EXPECT_EQ(menu.bytes("first.raw"), menu.bytes("later.raw"));
    EXPECT_TRUE(parsejson(menu.text("menu.json"))["play"].null);
}

// The main menu's entries for the two-player games.
constexpr int race = 1;
constexpr int kill = 2;

// Both players the computer's, in the kill game with the default settings (the shop on): the
// first level change opens the shop, both players buy and choose "DONE", and play goes on at the
// next level.
TEST(Computer, KillGameGoesThroughTheShopAndOn)
{
    constexpr int count = 600; // two minutes
    const HeadlessRun run;
    ASSERT_EQ(run.run(sampled(kill, 200, count), arguments(fixedseed, "1,2", 3)).status, 0);

    int opened = 0;      // the first sample in the shop
    int closed = 0;      // the first sample after it
    Json before;         // the last sample before the shop
    long long landed[2]; // each player's pieces by the shop's end
    for (int n = 1; n <= count && closed == 0; ++n) {
        Json state = parsejson(run.text(samplename(n)));
        ASSERT_FALSE(state["play"].null) << "the game ended at sample " << n;
        const bool shopping = !state["play"]["shop"].null;
        if (shopping && opened == 0) {
            opened = n;
        } else if (!shopping && opened != 0) {
            closed = n;
            for (int i = 0; i < 2; ++i) {
                landed[i] = state["play"]["tshape"][static_cast<std::size_t>(i)].number;
            }
        } else if (!shopping) {
            before = std::move(state);
        }
    }
    ASSERT_NE(opened, 0) << "no shop in two minutes";
    ASSERT_NE(closed, 0) << "the shop did not end: someone never chose DONE";

    const Json after = parsejson(run.text(samplename(closed)));
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("player " + std::to_string(i + 1));
        const Json& was = before["player"][i];
        const Json& is = after["player"][i];
        EXPECT_EQ(is["level"].number, 1) << "both go on at the next level";
        // Enable Next is what the computer buys first, with the two Bucks it costs.
        if (was["bucks"].number >= 2) {
            EXPECT_EQ(is["next"].number, 1);
            EXPECT_LT(is["bucks"].number, was["bucks"].number);
        }
    }
    // And both play on: their pieces keep landing.
    const Json later = parsejson(run.text(samplename(std::min(count, closed + 100))));
    ASSERT_FALSE(later["play"].null);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GT(later["play"]["tshape"][i].number, landed[i] + 5) << "player " << i + 1;
    }
}

// An hour of a race between two computers: in every minute pieces land for both.
TEST(Computer, RaceRunsAnHourWithoutAStall)
{
    constexpr int minutes = 60;
    const HeadlessRun run;
    ASSERT_EQ(run.run(sampled(race, 60000, minutes), arguments(fixedseed, "1,2", 3)).status, 0);
    long long landed[2] = {1, 1};
    int restarts = 0;
    long long scores[2] = {0, 0};
    for (int n = 1; n <= minutes; ++n) {
        const Json state = parsejson(run.text(samplename(n)));
        ASSERT_FALSE(state["play"].null) << "minute " << n;
        for (std::size_t i = 0; i < 2; ++i) {
            const long long now = state["play"]["tshape"][i].number;
            EXPECT_GT(now, landed[i]) << "player " << i + 1 << " in minute " << n;
            landed[i] = now;
            const long long score = state["player"][i]["score"].number;
            restarts += score < scores[i];
            scores[i] = score;
        }
    }
    EXPECT_GT(restarts, 0) << "in an hour some game ends and the player starts again";
}

// A person plays player 1 beside the computer, which plays player 2: the person's keys move the
// person's piece only, and the computer's pieces land meanwhile.
TEST(Computer, APersonPlaysBesideTheComputer)
{
    const HeadlessRun run;
    std::string script = "wait 100\nkey Down Enter\nwait 300\nstate start.json\n";
    script += "key Left Left Left\nwait 300\nstate moved.json\nwait 20000\nstate later.json\n";
    ASSERT_EQ(run.run(script, arguments(fixedseed, "2", 5)).status, 0);
    const Json start = parsejson(run.text("start.json"))["play"];
    const Json moved = parsejson(run.text("moved.json"))["play"];
    const Json later = parsejson(run.text("later.json"));
    EXPECT_EQ(start["px"][0].number, 4);
    EXPECT_EQ(moved["px"][0].number, 1) << "three Lefts take player 1's piece to column 1";
    EXPECT_EQ(moved["tshape"][0].number, 1) << "player 1's first piece is still falling";
    EXPECT_GT(later["play"]["tshape"][1].number, 10) << "player 2's pieces landed";
    EXPECT_GT(later["player"][1]["score"].number, 0) << "and cleared rows";
}

// The computer's keys are keys in the buffer like any others: a recording of its game, shop and
// all, replays exactly without it.
TEST(Computer, ARecordedGameReplaysWithoutTheComputer)
{
    const HeadlessRun recorded;
    const std::string game = "wait 100\nkey Down Down Enter\nwait 60000\nstate end.json\n";
    std::vector<std::string> options = arguments(fixedseed, "1,2", 3);
    options.insert(options.end(), {"--record", "game.replay"});
    ASSERT_EQ(recorded.run(game, options).status, 0);
    const Json end = parsejson(recorded.text("end.json"));
    ASSERT_FALSE(end["play"].null);
    ASSERT_GE(end["player"][0]["level"].number, 1) << "the recording goes through a shop";

    const HeadlessRun replayed;
    replayed.put("game.replay", recorded.text("game.replay"));
    const HeadlessResult result = replayed.runwith({"--replay", "game.replay"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
}

TEST(Computer, OptionsNameThePlayersAndASkillOrAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says; // in the message, when refused
    };
    const Case cases[] = {
        {{"--cpu", "1"}, 0, ""},
        {{"--cpu", "2", "--skill", "1"}, 0, ""},
        {{"--skill", "5", "--cpu", "2,1"}, 0, ""},
        {{"--cpu", "1,2"}, 0, ""},
        {{"--cpu", "1,2", "--skill", "5,4"}, 0, ""},
        {{"--cpu", "3"}, 2, "--cpu"},
        {{"--cpu", "0"}, 2, "--cpu"},
        {{"--cpu", "1,"}, 2, "--cpu"},
        {{"--cpu", ",2"}, 2, "--cpu"},
        {{"--cpu", "one"}, 2, "--cpu"},
        {{"--cpu", ""}, 2, "--cpu"},
        {{"--cpu"}, 2, "--cpu takes"},
        {{"--skill", "0"}, 2, "--skill"},
        {{"--skill", "6"}, 2, "--skill"},
        {{"--skill", "-1"}, 2, "--skill"},
        {{"--skill", "2.5"}, 2, "--skill"},
        {{"--skill", "3x"}, 2, "--skill"},
        {{"--skill"}, 2, "--skill takes"},
        {{"--skill", "5,"}, 2, "--skill"},
        {{"--skill", ",4"}, 2, "--skill"},
        {{"--skill", "5,4,3"}, 2, "--skill"},
        {{"--skill", "5,6"}, 2, "--skill"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.arguments) {
            line += word + " ";
        }
        SCOPED_TRACE(line);
        const HeadlessRun run;
        const HeadlessResult result = run.run("wait 100\n", c.arguments);
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (c.status != 0) {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
            EXPECT_NE(result.errors.find("usage:"), std::string::npos) << result.errors;
        } else {
            EXPECT_EQ(result.errors, "");
        }
    }
}

} // namespace
