// The two-player games played whole through the headless runner, with fixed seeds: both players'
// keys, the shared pieces, garbage rows and the lift of the opponent's piece, the shop between
// levels, the end of each player's game, restarts, Escape, and very long races.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/autoplay.h"
#include "tests/gamescript.h"
#include "tests/gameview.h"
#include "tests/headless.h"

namespace {

constexpr int race = 1;
constexpr int kill = 2;

// ---- Pictures ----

constexpr int wellx[2] = {206, 15}; // player 1 on the right, player 2 on the left
constexpr int panely[2] = {5, 106}; // both panels at x 127

// ---- Files ----

// The two-player settings; by default the lower key works and the pieces fall so slowly (speed
// 127, half a minute a row on the first level) that a planned game's pieces never fall by themselves.
std::string settings(int flevel = 0, int speed = 127, int idshape = 1, int buy = 0, int lower = 1)
{
    std::string bytes = defaultsettings;
    bytes[17] = static_cast<char>(flevel);
    bytes[18] = static_cast<char>(lower);
    bytes[21] = static_cast<char>(speed);
    bytes[22] = static_cast<char>(idshape);
    bytes[23] = static_cast<char>(buy);
    return bytes;
}

// A font in which every pixel of the glyph of character c has colour c - 31, so that text can be
// read back from the picture: one colour per character cell.
std::string solidfont()
{
    std::string bytes;
    for (int g = 0; g < 91; ++g) {
        bytes.append(36, static_cast<char>(g + 1));
    }
    return bytes;
}

// The text at (x, y) under solidfont(), up to the first cell that holds no character.
std::string readtext(const Picture& picture, int x, int y)
{
    std::string text;
    for (; x + 5 < 320; x += 6) {
        const unsigned char c = at(picture, x, y);
        if (c == 0 || c > 91) {
            break;
        }
        text += static_cast<char>(c + 31);
    }
    return text;
}

// The numbers in player p's panel under solidfont(): level, score, rows left, Bucks.
struct Panel {
    std::string level, score, rows, bucks;
};

Panel readpanel(const Picture& picture, int p)
{
    const int x = 127;
    const int y = panely[p];
    return {readtext(picture, x + 2, y + 9), readtext(picture, x + 2, y + 23), readtext(picture, x + 2, y + 37),
            readtext(picture, x + 35, y + 86)};
}

// A script step for a planned piece: its keys, read one a pass, and time for the piece to appear.
void play(Script& script, const autoplay::Step& step)
{
    script.keys(step.keys).wait(10 * static_cast<int>(step.keys.size()) + 5);
    if (step.cleared == 4) {
        script.wait(100); // the shake's random moves are over before the next piece is chosen
    }
}

// ---- Keys ----

// Seed 0 deals both players the J (shape 2, .# .# ##) first.
constexpr int jseed = 0;

// One key a pass, read through both key tables: each key moves the piece of the player whose table
// holds it, and keys pressed faster than the passes run all come through in order.
TEST(TwoPlayer, EachPlayersKeysMoveOnlyThatPlayersPiece)
{
    struct Case {
        const char* what;
        std::string keys;
        int px[2];
        int dir[2];
    };
    const Case cases[] = {
        {"no key", "", {4, 4}, {0, 0}},
        {"player 2 left", "A A", {4, 2}, {0, 0}},
        {"player 1 left", "Left Left Left", {1, 4}, {0, 0}},
        {"player 2 right, player 1 turns", "D Up D", {4, 6}, {1, 0}},
        {"player 2 turns with either case", "s S", {4, 4}, {0, 2}},
        {"player 1 right to the wall", "Right Right Right Right Right Right Right", {8, 4}, {0, 0}},
        // Both players holding keys down: every key is taken in turn, none is lost and both move.
        {"both at once", "Left a Left a Left a Left a d d Right d Up s Up", {1, 3}, {2, 1}},
        {"other keys", "Space q 7 Home", {4, 4}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings());
        Script script = Script::game(race);
        script.wait(100).dump("before.raw").key(c.keys).wait(300).dump("after.raw").state("after.json");
        const HeadlessResult result = run.run(script.str(), seed(jseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        const State s = readstate(run, "after.json");
        const Picture before = run.bytes("before.raw");
        const Picture after = run.bytes("after.raw");
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("player " + std::to_string(p + 1));
            EXPECT_EQ(falling(before, wellx[p], autoplay::emptywell()), placed(2, 0, 4, 0));
            EXPECT_EQ(s.side[p].px, c.px[p]);
            EXPECT_EQ(s.side[p].py, 0) << "nothing falls by itself yet";
            EXPECT_EQ(s.side[p].dir, c.dir[p]);
            EXPECT_EQ(falling(after, wellx[p], autoplay::emptywell()), placed(2, c.dir[p], c.px[p], 0));
        }
    }
}

// Without keys both pieces fall a row a second on the first level at normal speed.
TEST(TwoPlayer, WithoutKeysBothPiecesFall)
{
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings(0, 4));
    Script script = Script::game(kill);
    script.wait(100).wait(800).state("0.json").wait(300).state("1.json").wait(1000).state("2.json");
    const HeadlessResult result = run.run(script.str(), seed(jseed));
    ASSERT_EQ(result.status, 0) << result.errors;
    const int rows[] = {0, 1, 2};
    for (int n = 0; n < 3; ++n) {
        const State s = readstate(run, std::to_string(n) + ".json");
        EXPECT_EQ(s.mode, kill);
        EXPECT_EQ(s.side[0].py, rows[n]) << n;
        EXPECT_EQ(s.side[1].py, rows[n]) << n;
    }
}

// ---- The end of a player's game ----

// Seed 6: player 1's pieces dropped straight down from column 4 stack up until one cannot leave
// the top row.
constexpr int dropseed = 6;

// Player 1's drops, each before the next piece appears, up to the one that ends player 1's game.
// Returns the shape of that last piece.
int dropuntilover(Script& script, autoplay::TwoPlayer& expected)
{
    int drops = 0;
    for (;;) {
        const int shape = expected.current(0);
        const autoplay::Step step = expected.drop(0);
        script.key("Enter");
        if (step.over) {
            return shape;
        }
        script.wait(300);
        EXPECT_LT(++drops, 30);
    }
}

// In the race, player 1's game ends: the last picture for a second, then "GAME OVER" until one of
// player 1's keys, the table and the name, and a new game, while player 2's piece falls on.
TEST(TwoPlayer, RacePlayerTopsOutGoesThroughBannerAndTableAndPlaysAgain)
{
    std::vector<Entry> higher;
    for (int i = 0; i < 10; ++i) {
        higher.push_back({"TOP", 1000 - 10 * i, 1});
    }
    struct Case {
        const char* what;
        std::vector<Entry> before; // empty: no table yet
        bool ranks;
    };
    for (const Case& c : {Case{"ranks first", {}, true}, Case{"does not rank", higher, false}}) {
        SCOPED_TRACE(c.what);
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(0, 4));
        run.put("ALPHA.SET", solidfont());
        if (!c.before.empty()) {
            run.put("TUMBLIX.HI", table(c.before));
        }
        autoplay::TwoPlayer expected(dropseed, 0, false);
        Script script = Script::game(race);
        script.wait(100);
        const int lastshape = dropuntilover(script, expected);
        script.wait(50).dump("last.raw").state("last.json");
        // Player 2's keys do nothing for player 1's steps.
        script.wait(1100).key("A").wait(100).dump("over.raw").state("over.json");
        script.key("Enter").wait(100).dump("table.raw").state("table.json");
        if (c.ranks) {
            script.key("Right Enter Enter Enter").wait(200).state("named.json").key("Left").wait(100);
        }
        script.dump("again.raw").state("again.json");
        const HeadlessResult result = run.run(script.str(), seed(dropseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        // The last picture: player 1's stack with the last piece at the top.
        const State last = readstate(run, "last.json");
        EXPECT_EQ(last.mode, race);
        EXPECT_EQ(last.side[0].dead, 2);
        EXPECT_EQ(last.side[1].dead, 0) << "only player 1's game is over";
        EXPECT_EQ(last.side[0].well, expected.well(0));
        EXPECT_EQ(falling(run.bytes("last.raw"), wellx[0], last.side[0].well),
                  without(placed(lastshape, 0, 4, 0), last.side[0].well));

        // Then the banner in the cleared well, and player 2's piece has fallen on.
        const State over = readstate(run, "over.json");
        const Picture overpicture = run.bytes("over.raw");
        EXPECT_EQ(over.side[0].dead, 3);
        EXPECT_EQ(readtext(overpicture, wellx[0] + 22, 58), "GAME OVER");
        for (int y = 8; y <= 197; ++y) {
            for (int x = wellx[0] - 1; x <= wellx[0] + 99; ++x) {
                if (x < wellx[0] + 22 || x > wellx[0] + 82 || y < 58 || y > 65) {
                    ASSERT_EQ(at(overpicture, x, y), 0) << "the well is cleared at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(over.side[1].px, 3) << "player 2 still plays";
        EXPECT_GT(over.side[1].py, last.side[1].py);

        const State table2 = readstate(run, "table.json");
        const Picture tablepicture = run.bytes("table.raw");
        const State again = readstate(run, c.ranks ? "named.json" : "table.json");
        if (c.ranks) {
            EXPECT_EQ(table2.side[0].dead, 5) << "entering the name";
            EXPECT_EQ(readtext(tablepicture, wellx[0] + 25, 2), "HI SCORES");
            EXPECT_EQ(again.side[0].dead, 7) << "the table stays until a key";
            EXPECT_EQ(again.side[0].bgname, "BBB");
            std::vector<Entry> after = defaulttable();
            after.insert(after.begin(), Entry{"BBB", 0, 1});
            after.pop_back();
            EXPECT_EQ(run.text("TUMBLIX.HI"), table(after));
        } else {
            EXPECT_EQ(run.text("TUMBLIX.HI"), table(c.before)) << "no row for it";
        }

        // Playing again: an empty well, a fresh record, two fresh pieces; player 2 plays on.
        expected.restart(0);
        const State played = readstate(run, "again.json");
        const Picture picture = run.bytes("again.raw");
        EXPECT_EQ(played.side[0].dead, 0);
        EXPECT_EQ(played.side[0].well, autoplay::emptywell());
        EXPECT_EQ(played.side[0].pc, expected.current(0));
        EXPECT_EQ(played.side[0].nextpc, expected.next(0));
        EXPECT_EQ(falling(picture, wellx[0], played.side[0].well), placed(expected.current(0), 0, 4, 0));
        EXPECT_EQ(played.side[0].score, 0);
        EXPECT_EQ(played.side[0].level, 0);
        const Panel panel = readpanel(picture, 0);
        EXPECT_EQ(panel.level, "1");
        EXPECT_EQ(panel.score, "0");
        EXPECT_EQ(panel.rows, "10");
        EXPECT_EQ(panel.bucks, "0");
        EXPECT_EQ(played.side[0].tshape, last.side[0].tshape) << "its place in the sequence stays";
        EXPECT_EQ(played.side[1].dead, 0);
        EXPECT_GE(played.side[1].py, over.side[1].py);
    }
}

// In the kill game the end of one player's game ends both. Both go through banner, table and name
// at their own pace, at once; the game is over when both are through, and the main menu comes up
// over the last picture. With equal scores, the later entry ranks above the earlier one, and each
// player's name still goes to that player's own entry.
TEST(TwoPlayer, KillEndsWhenBothPlayersAreThroughTheirEntries)
{
    struct Case {
        const char* what;
        std::string first, second; // the banner keys, in the order pressed
        std::string above, below;  // the names in the table afterwards
    };
    const Case cases[] = {
        {"player 1 first", "Enter", "Tab", "CCC", "BBB"},
        {"player 2 first", "Tab", "Enter", "BBB", "CCC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(0, 4));
        autoplay::TwoPlayer expected(dropseed, 0, true);
        Script script = Script::game(kill);
        script.wait(100);
        dropuntilover(script, expected);
        script.wait(50).state("ended.json").wait(1100).state("banners.json");
        script.key(c.first).wait(100).key(c.second).wait(100).state("tables.json");
        // Both names at once: player 1 BBB, player 2 CCC.
        script.key("Right D Enter D Enter Tab Enter Tab Tab").wait(300).dump("last.raw").state("named.json");
        script.key("Left").wait(100).dump("waiting.raw").state("waiting.json");
        script.key("A").wait(300).dump("menu2.raw").state("menu2.json");
        const HeadlessResult result = run.run(script.str(), seed(dropseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        const auto dead = [&](const std::string& file) {
            const State s = readstate(run, file);
            return std::vector<long long>({s.side[0].dead, s.side[1].dead});
        };
        EXPECT_EQ(dead("ended.json"), std::vector<long long>({2, 2})) << "both games end at once";
        EXPECT_EQ(dead("banners.json"), std::vector<long long>({3, 3}));
        EXPECT_EQ(dead("tables.json"), std::vector<long long>({5, 5}));
        EXPECT_EQ(dead("named.json"), std::vector<long long>({7, 7}));
        EXPECT_EQ(dead("waiting.json"), std::vector<long long>({10, 7})) << "player 1 waits";
        EXPECT_EQ(run.bytes("waiting.raw"), run.bytes("last.raw")) << "nothing changes while one waits";

        std::vector<Entry> after = defaulttable();
        after.insert(after.begin(), {Entry{c.above, 0, 1}, Entry{c.below, 0, 1}});
        after.resize(10);
        EXPECT_EQ(run.text("TUMBLIX.HI"), table(after));

        EXPECT_FALSE(readstate(run, "menu2.json").ingame);
        const Picture menu = run.bytes("menu.raw");
        const Picture last = run.bytes("last.raw");
        const Picture over = run.bytes("menu2.raw");
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool box = x >= 60 && x <= 259 && y >= 50 && y <= 98;
                ASSERT_EQ(at(over, x, y), at(box ? menu : last, x, y)) << x << "," << y;
            }
        }
    }
}

// Escape ends the game at once, in the middle of a name too: the row stays with a blank name.
TEST(TwoPlayer, EscapeDuringANameLeavesTheBlankNameInTheTable)
{
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings(0, 4));
    autoplay::TwoPlayer expected(dropseed, 0, false);
    Script script = Script::game(race);
    script.wait(100);
    dropuntilover(script, expected);
    script.wait(1200).key("Enter").wait(100).key("Right Enter").wait(100).state("naming.json");
    script.key("Escape").wait(300).dump("back.raw").state("back.json");
    const HeadlessResult result = run.run(script.str(), seed(dropseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    const State naming = readstate(run, "naming.json");
    EXPECT_EQ(naming.side[0].dead, 5);
    EXPECT_EQ(naming.side[0].bgpos, 1) << "one letter in";
    std::vector<Entry> after = defaulttable();
    after.insert(after.begin(), Entry{"   ", 0, 1});
    after.pop_back();
    EXPECT_EQ(run.text("TUMBLIX.HI"), table(after));
    EXPECT_EQ(run.bytes("back.raw"), run.bytes("menu.raw")) << "the menu on a cleared screen";
    EXPECT_FALSE(readstate(run, "back.json").ingame);
}

// On the tenth level rows bring points faster than the score counter counts them, ten a pass, and
// the points waiting to be counted run past the 32,767 of their 16-bit count. When the game ends,
// the player's score and the table still get every point earned, at once; the panel is not drawn
// again, and shows what the counter had counted.
TEST(TwoPlayer, FinalScoreHoldsEveryPointEvenPastTheRangeOfThePendingCount)
{
    constexpr int pointseed = 9;
    constexpr int planned = 141;
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings(9));
    run.put("ALPHA.SET", solidfont());
    autoplay::TwoPlayer expected(pointseed, 9, false);
    Script script = Script::game(race);
    script.wait(100);
    for (int n = 0; n < planned; ++n) {
        const autoplay::Step step = expected.lower(0);
        ASSERT_FALSE(step.over) << "player 1 topped out after " << n << " pieces";
        play(script, step);
    }
    script.state("before.json");
    dropuntilover(script, expected);
    // Every half pass, from the last drop to the end of the game and on.
    constexpr int looks = 60;
    for (int look = 0; look < looks; ++look) {
        script.wait(5).dump("look" + std::to_string(look) + ".raw").state("look" + std::to_string(look) + ".json");
    }
    script.wait(1200).key("Enter").wait(100).key("Enter Enter Enter").wait(100);
    const HeadlessResult result = run.run(script.str(), seed(pointseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    const long earned = expected.score(0);
    const State before = readstate(run, "before.json");
    ASSERT_GT(earned - before.side[0].score, 32767) << "more points waiting than 16 bits hold";
    EXPECT_NE(before.side[0].score + before.side[0].bgscore, earned) << "the 16-bit count has wrapped";

    // The last look while the game went on, and the first once it had ended.
    int last = -1;
    int first = -1;
    for (int look = 0; look < looks && first < 0; ++look) {
        const State state = readstate(run, "look" + std::to_string(look) + ".json");
        (state.side[0].dead <= 1 ? last : first) = look;
    }
    ASSERT_GE(last, 0);
    ASSERT_GT(first, last);
    const State going = readstate(run, "look" + std::to_string(last) + ".json");
    const State ended = readstate(run, "look" + std::to_string(first) + ".json");
    EXPECT_EQ(ended.side[0].dead, 2);
    EXPECT_EQ(ended.side[0].score, earned);
    const std::string counted = std::to_string(going.side[0].score);
    ASSERT_NE(counted, std::to_string(earned));
    EXPECT_EQ(readpanel(run.bytes("look" + std::to_string(last) + ".raw"), 0).score, counted);
    EXPECT_EQ(readpanel(run.bytes("look" + std::to_string(first) + ".raw"), 0).score, counted)
        << "the panel is not drawn again when the game ends";
    std::vector<Entry> after = defaulttable();
    after.insert(after.begin(),
                 Entry{"AAA", static_cast<std::int32_t>(earned), static_cast<std::int8_t>(expected.level(0) + 1)});
    after.pop_back();
    EXPECT_EQ(run.text("TUMBLIX.HI"), table(after));
}

// ---- Planned games ----

// Both players put their pieces in place in turn; the pieces, the wells and the picture follow
// the planner's game, the wells stay apart in the race, and the sequence is the same for both.
TEST(TwoPlayer, PlannedRaceDealsBothTheSamePiecesInSeparateWells)
{
    constexpr int planseed = 3;
    constexpr int pieces = 60;
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings());
    autoplay::TwoPlayer expected(planseed, 0, false);
    Script script = Script::game(race);
    script.wait(100).state("start.json");
    struct Moment {
        Well wells[2];
        int pc[2];
        int nextpc[2];
        long score[2];
    };
    std::vector<Moment> moments;
    for (int n = 0; n < pieces; ++n) {
        for (int p = 0; p < 2; ++p) {
            const autoplay::Step step = expected.lower(p);
            ASSERT_FALSE(step.over) << "player " << p + 1 << " topped out after " << n << " pieces";
            play(script, step);
        }
        script.state(std::to_string(n) + ".json").dump(std::to_string(n) + ".raw");
        moments.push_back({{expected.well(0), expected.well(1)},
                           {expected.current(0), expected.current(1)},
                           {expected.next(0), expected.next(1)},
                           {expected.score(0), expected.score(1)}});
    }
    const HeadlessResult result = run.run(script.str(), seed(planseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    const State start = readstate(run, "start.json");
    ASSERT_TRUE(start.ingame);
    EXPECT_EQ(start.mode, race);
    for (int n = 0; n < pieces; ++n) {
        SCOPED_TRACE("after round " + std::to_string(n));
        const State s = readstate(run, std::to_string(n) + ".json");
        const Picture picture = run.bytes(std::to_string(n) + ".raw");
        const Moment& m = moments[static_cast<std::size_t>(n)];
        for (int p = 0; p < 2; ++p) {
            const Side& side = s.side[p];
            ASSERT_EQ(side.well, m.wells[p]) << "player " << p + 1 << show(side.well) << show(m.wells[p]);
            EXPECT_EQ(side.pc, m.pc[p]);
            EXPECT_EQ(side.nextpc, m.nextpc[p]);
            EXPECT_EQ(side.score + side.bgscore, m.score[p]);
            EXPECT_EQ(side.max, 19) << "no garbage in the race";
            EXPECT_EQ(side.tshape, n + 2);
            EXPECT_EQ(falling(picture, wellx[p], side.well), placed(m.pc[p], 0, 4, 0)) << "player " << p + 1;
        }
        EXPECT_EQ(s.side[0].pc, s.side[1].pc) << "the same pieces";
    }
}

// ---- The kill game ----

// Both players put their pieces in place in turn under the kill rules, each clear sending garbage
// or taking one's own away, until player 1 is about to clear two rows. Player 2's piece is then
// lowered onto its stack and left falling there; player 1's clear pushes two garbage rows under
// player 2's stack, which lifts the piece by two rows.
TEST(TwoPlayer, KillClearSendsGarbageRowsThatLiftTheOpponentsPiece)
{
    constexpr int killseed = 1;
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings());
    autoplay::TwoPlayer expected(killseed, 0, true);
    Script script = Script::game(kill);
    script.wait(100);
    struct Moment {
        Well wells[2];
        int max[2];
    };
    std::vector<Moment> moments;
    bool found = false;
    int restrow = 0;
    for (int n = 0; n < 60 && !found; ++n) {
        const autoplay::Step next = expected.peek(0);
        ASSERT_FALSE(next.over);
        if (next.cleared >= 2 && expected.max(0) == 19 && expected.max(1) == 19) {
            const autoplay::Step rest = expected.rest(1);
            restrow = rest.y;
            play(script, rest);
            script.dump("resting.raw").state("resting.json");
            found = true;
        }
        for (int p = 0; p < (found ? 1 : 2); ++p) { // player 2's piece stays where it rests
            const autoplay::Step step = expected.lower(p);
            ASSERT_FALSE(step.over) << "player " << p + 1 << " topped out";
            play(script, step);
            const std::string name = std::to_string(moments.size());
            script.state(name + ".json").dump(name + ".raw");
            moments.push_back({{expected.well(0), expected.well(1)}, {expected.max(0), expected.max(1)}});
        }
    }
    ASSERT_TRUE(found) << "player 1 never cleared two rows";
    const HeadlessResult result = run.run(script.str(), seed(killseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    bool garbage = false;
    for (std::size_t n = 0; n < moments.size(); ++n) {
        SCOPED_TRACE("after piece " + std::to_string(n));
        const State s = readstate(run, std::to_string(n) + ".json");
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(s.side[p].well, moments[n].wells[p]) << "player " << p + 1 << show(s.side[p].well);
            ASSERT_EQ(s.side[p].max, moments[n].max[p]) << "player " << p + 1;
            garbage = garbage || (s.side[p].max < 19 && n + 1 < moments.size());
        }
    }
    EXPECT_TRUE(garbage) << "garbage went back and forth before";

    const State resting = readstate(run, "resting.json");
    const State after = readstate(run, std::to_string(moments.size() - 1) + ".json");
    const Picture picture = run.bytes(std::to_string(moments.size() - 1) + ".raw");
    const Side& two = after.side[1];
    EXPECT_EQ(resting.side[1].py, restrow);
    EXPECT_GT(restrow, 2);
    EXPECT_EQ(two.max, 17);
    EXPECT_EQ(two.well[17], "##########");
    EXPECT_EQ(two.well[18], "##########");
    EXPECT_EQ(two.py, restrow - 2) << "lifted by the two rows";
    EXPECT_EQ(two.py, expected.y(1));
    EXPECT_EQ(std::vector<long long>({two.px, two.dir, two.pc}),
              std::vector<long long>({resting.side[1].px, resting.side[1].dir, resting.side[1].pc}));
    // The garbage rows are solid white bands, the black column left of the cells included; the
    // piece is drawn where it was lifted to, and the rest of the picture is the map.
    for (int y = 8 + 170; y <= 8 + 189; ++y) {
        for (int x = wellx[1] - 1; x <= wellx[1] + 99; ++x) {
            ASSERT_EQ(at(picture, x, y), 15) << x << "," << y;
        }
    }
    EXPECT_EQ(falling(picture, wellx[1], two.well), placed(static_cast<int>(two.pc), static_cast<int>(two.dir),
                                                           static_cast<int>(two.px), static_cast<int>(two.py)));
    EXPECT_EQ(without(pictured(picture, wellx[1]), falling(picture, wellx[1], two.well)), two.well);
}

// With the shop on, a player who passes the level both play at opens the shop; afterwards both
// play the next level in empty wells, garbage rows and all gone, with that level's rows to clear.
TEST(TwoPlayer, KillShopAtALevelChangeEmptiesBothWellsForTheNextLevel)
{
    struct Case {
        int flevel;
        int seed;
        int level; // afterwards
    };
    for (const Case& c : {Case{0, 5, 1}, Case{9, 0, 0}}) {
        SCOPED_TRACE("from level " + std::to_string(c.flevel + 1));
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(c.flevel, 127, 1, 1));
        run.put("ALPHA.SET", solidfont());
        autoplay::TwoPlayer expected(c.seed, c.flevel, true);
        Script script = Script::game(kill);
        script.wait(100);
        int shopper = -1;
        int garbage = 19;
        for (int n = 0; n < 300 && shopper < 0; ++n) {
            for (int p = 0; p < 2 && shopper < 0; ++p) {
                const autoplay::Step step = expected.lower(p);
                ASSERT_FALSE(step.over) << "player " << p + 1 << " topped out";
                play(script, step);
                if (expected.level(p) != c.flevel) {
                    shopper = p;
                    garbage = std::min(expected.max(0), expected.max(1));
                }
            }
        }
        ASSERT_GE(shopper, 0);
        // Both players go straight to "DONE" and leave.
        script.wait(100).dump("shop.raw").state("shop.json");
        script.times(10, "Down").key("Enter").times(10, "X").key("Tab").wait(100);
        script.dump("after.raw").state("after.json");
        expected.nextlevel(c.flevel);
        const int other = 1 - shopper;
        const int pieces[2] = {expected.current(0), expected.current(1)};
        // The next piece of the player who shopped, then both players on at the new level.
        std::vector<Well> wells;
        for (int n = 0; n < 6; ++n) {
            const int p = n % 2 == 0 ? other : shopper;
            const autoplay::Step step = expected.lower(p);
            ASSERT_FALSE(step.over);
            play(script, step);
            script.state("on" + std::to_string(n) + ".json");
            wells.push_back(expected.well(p));
        }
        const HeadlessResult result = run.run(script.str(), seed(c.seed));
        ASSERT_EQ(result.status, 0) << result.errors;

        EXPECT_LT(garbage, 19) << "there was garbage to clear away";
        const Picture shop = run.bytes("shop.raw");
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(readtext(shop, wellx[p] + 25, 2), "Shopping");
        }
        EXPECT_EQ(readstate(run, "shop.json").side[shopper].level, c.level) << "the level has been passed";

        const State after = readstate(run, "after.json");
        const Picture picture = run.bytes("after.raw");
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("player " + std::to_string(p + 1));
            const Side& side = after.side[p];
            EXPECT_EQ(side.level, c.level);
            EXPECT_EQ(side.rows, c.level == 0 ? 10 : 15);
            EXPECT_EQ(side.max, 19);
            EXPECT_EQ(side.well, autoplay::emptywell());
            EXPECT_EQ(side.dead, 0);
            // Each well shows just the falling piece at the top: the new one of the player who
            // shopped, the one the other player had, which has not moved yet.
            EXPECT_EQ(std::vector<long long>({side.px, side.py}), std::vector<long long>({4, 0}));
            EXPECT_EQ(falling(picture, wellx[p], side.well), placed(static_cast<int>(side.pc), 0, 4, 0));
            EXPECT_EQ(pictured(picture, wellx[p]), falling(picture, wellx[p], side.well));
            EXPECT_EQ(readpanel(picture, p).level, std::to_string(c.level + 1));
            EXPECT_EQ(readpanel(picture, p).rows, std::to_string(side.rows));
        }
        EXPECT_EQ(after.side[shopper].pc, pieces[shopper]);
        EXPECT_EQ(after.side[other].pc, pieces[other]);
        for (int n = 0; n < 6; ++n) {
            const int p = n % 2 == 0 ? other : shopper;
            EXPECT_EQ(readstate(run, "on" + std::to_string(n) + ".json").side[p].well,
                      wells[static_cast<std::size_t>(n)])
                << "piece " << n << " after the shop";
        }
    }
}

// A race has no end, but the record of the shared sequence has 4,000 entries. Over more than
// 10,000 landings, and games that top out and start again, both players still get the pieces
// the sequence deals them.
TEST(TwoPlayer, RaceOfMoreThanTenThousandLandingsKeepsSharingThePieces)
{
    constexpr int longseed = 9;
    constexpr int landings = 10200;
    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings());
    // A table no score of these games enters, so that a game that tops out starts again after the
    // banner's key.
    run.put("TUMBLIX.HI", table(std::vector<Entry>(10, Entry{"TOP", 2000000000, 10})));
    autoplay::TwoPlayer expected(longseed, 0, false);
    Script script = Script::game(race);
    script.wait(100);
    struct Moment {
        Well wells[2];
        int pc[2];
        int nextpc[2];
        long position[2];
    };
    std::vector<Moment> moments;
    int restarts = 0;
    for (int n = 0; n < landings;) {
        for (int p = 0; p < 2; ++p) {
            const autoplay::Step step = expected.lower(p);
            play(script, step);
            if (step.over) {
                script.wait(1100).key((p == 0 ? autoplay::player1 : autoplay::player2).drop).wait(20);
                expected.restart(p);
                ++restarts;
            } else {
                ++n;
            }
        }
        if (n % 1000 < 2) {
            script.state("at" + std::to_string(moments.size()) + ".json");
            moments.push_back({{expected.well(0), expected.well(1)},
                               {expected.current(0), expected.current(1)},
                               {expected.next(0), expected.next(1)},
                               {expected.position(0), expected.position(1)}});
        }
    }
    const HeadlessResult result = run.run(script.str(), seed(longseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    EXPECT_GT(restarts, 2);
    ASSERT_GE(moments.size(), 10u);
    for (std::size_t n = 0; n < moments.size(); ++n) {
        SCOPED_TRACE("moment " + std::to_string(n));
        const State s = readstate(run, "at" + std::to_string(n) + ".json");
        const Moment& m = moments[n];
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(s.side[p].dead, 0);
            ASSERT_EQ(s.side[p].well, m.wells[p]) << "player " << p + 1 << show(s.side[p].well);
            EXPECT_EQ(s.side[p].pc, m.pc[p]);
            EXPECT_EQ(s.side[p].nextpc, m.nextpc[p]);
            EXPECT_EQ(s.side[p].tshape, m.position[p]);
        }
    }
    EXPECT_GE(moments.back().position[0], 5000);
    EXPECT_GE(moments.back().position[1], 5000);
}

} // namespace
