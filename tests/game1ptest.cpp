// The one-player game played whole through the headless runner, with fixed seeds: the pieces it
// deals, how they move, fall and land, the end of the game, the name for the table, Escape, and a
// game that clears every row of the tenth level.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/autoplay.h"
#include "tests/gamescript.h"
#include "tests/gameview.h"
#include "tests/headless.h"

namespace {

// ---- The runner's state file ----

// Player 1's side of the state, the one-player game's, and the game being played.
struct Player1 : Side {
    bool ingame = false;
    long long mode = -1;
    bool secondzero = true; // the game's record holds nothing for player 2, nor a shape count
};

Player1 readplayer1(const HeadlessRun& run, const std::string& file)
{
    const State state = readstate(run, file);
    const Side& two = state.side[1];
    const bool secondzero = two.pc == 0 && two.nextpc == 0 && two.px == 0 && two.py == 0 && two.dir == 0 &&
                            two.dead == 0 && two.tshape == 0 && state.side[0].tshape == 0;
    return {state.side[0], state.ingame, state.mode, secondzero};
}

// ---- Pictures ----

constexpr int wellx = 109; // the picture of cell (x, y) starts at (109 + 10x, 8 + 10y)

int toprow(const Well& well)
{
    for (int y = 0; y < static_cast<int>(well.size()); ++y) {
        if (well[static_cast<std::size_t>(y)].find('#') != std::string::npos) {
            return y;
        }
    }
    return -1;
}

// The rectangle x1..x2 by y1..y2 of a picture.
Picture area(const Picture& picture, int x1, int y1, int x2, int y2)
{
    Picture result;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            result.push_back(at(picture, x, y));
        }
    }
    return result;
}

bool black(const Picture& picture, int x1, int y1, int x2, int y2)
{
    for (unsigned char c : area(picture, x1, y1, x2, y2)) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

// ---- Files ----

// The settings with the one-player game's first level, lower option and speed changed; `lower2` is
// the two-player games' lower option, which the one-player game must not look at.
std::string settings(int flevel, int lower = 1, int speed = 4, int lower2 = 0)
{
    std::string bytes = defaultsettings;
    bytes[0] = static_cast<char>(flevel);
    bytes[1] = static_cast<char>(lower);
    bytes[4] = static_cast<char>(speed);
    bytes[18] = static_cast<char>(lower2);
    return bytes;
}

// The high-score view from the main menu of a run with `hi` as the table.
Picture tableview(const std::string& hi)
{
    const HeadlessRun run;
    run.put("TUMBLIX.HI", hi);
    Script script;
    script.wait(100).key("Down Down Down Down Enter").wait(500).dump("view.raw");
    EXPECT_EQ(run.run(script.str()).status, 0);
    return run.bytes("view.raw");
}

// The well's frame and everything inside it.
Picture wellarea(const Picture& picture)
{
    return area(picture, wellx - 3, 0, wellx + 101, 199);
}

// ---- The end of a game ----

// Seed 6 with drops only: six pieces stack up in the middle of the well and the seventh, which fits
// where it appears, cannot leave the top row.
constexpr int dropseed = 6;
constexpr int dropstoend = 7;

struct Ending {
    const char* what;
    bool tablethere;
    std::vector<Entry> before;
    std::string bannerkey;
    std::string namekeys;
    int rank; // 0: the score does not enter the table
    std::vector<Entry> after;
};

TEST(OnePlayer, GameOfDropsEndsWithTheBannerAndANameInTheTable)
{
    const std::vector<Entry> ranked = {{"AAA", 5000, 9}, {"BBB", 4000, 7}, {"CCC", 3000, 5}, {"DDD", 2000, 3},
                                       {"EEE", 1000, 2}, {"FFF", 0, 1},    {"GGG", -10, 1},  {"HHH", -20, 1},
                                       {"III", -30, 1},  {"JJJ", -40, 1}};
    const std::vector<Entry> better = {{"AAA", 100, 2}, {"BBB", 90, 2}, {"CCC", 80, 2}, {"DDD", 70, 2}, {"EEE", 60, 1},
                                       {"FFF", 50, 1},  {"GGG", 40, 1}, {"HHH", 30, 1}, {"III", 20, 1}, {"JJJ", 10, 1}};
    std::vector<Entry> first = defaulttable();
    first.insert(first.begin(), Entry{"CBZ", 0, 1});
    first.pop_back();
    std::vector<Entry> sixth = ranked;
    sixth.insert(sixth.begin() + 5, Entry{"ZAA", 0, 1});
    sixth.pop_back();
    const Ending endings[] = {
        // The banner's key is Escape, which here only ends the banner. B, C, confirm; B, confirm;
        // A, back round to Z, confirm.
        {"no table yet", false, {}, "Escape", "Right Down Enter Left Enter Up Up Enter", 1, first},
        // An equal score ranks above the stored one. The banner's Enter must not confirm a letter.
        {"equal to the sixth", true, ranked, "Enter", "Left Enter Right Enter Enter", 6, sixth},
        {"below all ten", true, better, "Space", "", 0, better},
    };

    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        const HeadlessRun run;
        if (e.tablethere) {
            run.put("TUMBLIX.HI", table(e.before));
        }
        Script script = Script::game();
        script.wait(100);
        for (int i = 1; i <= dropstoend; ++i) {
            script.key("Enter").wait(300).state("drop" + std::to_string(i) + ".json");
        }
        // The seventh drop ended the game at 2.0 s; the banner starts a second later and blinks.
        script.dump("last.raw").wait(800).dump("over1.raw").state("over.json");
        script.wait(500).dump("over2.raw").wait(600).dump("over3.raw");
        script.key(e.bannerkey).wait(200).dump("table.raw").state("table.json");
        script.key(e.namekeys).wait(300).dump("named.raw").state("named.json");
        script.key("Space").wait(300).dump("back.raw").state("back.json");
        const HeadlessResult result = run.run(script.str(), seed(dropseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        // The game plays the pieces the seed deals, each dropped straight down from column 4.
        autoplay::OnePlayer expected(dropseed, 0);
        for (int i = 1; i < dropstoend; ++i) {
            ASSERT_FALSE(expected.drop().over) << "drop " << i;
            const Player1 s = readplayer1(run, "drop" + std::to_string(i) + ".json");
            ASSERT_EQ(s.well, expected.well()) << "drop " << i << show(s.well);
            EXPECT_EQ(s.bgover, 0) << "drop " << i;
            // The state names the piece that has just appeared, in its place at the top.
            EXPECT_TRUE(s.ingame && s.mode == 0 && s.dead == 0 && s.secondzero) << "drop " << i;
            EXPECT_EQ(s.pc, expected.current()) << "drop " << i;
            EXPECT_EQ(std::vector<long long>({s.px, s.py, s.dir}), std::vector<long long>({4, 0, 0})) << "drop " << i;
        }
        const int lastshape = expected.current();
        ASSERT_TRUE(autoplay::fits(expected.well(), autoplay::grid(lastshape, 0), 4, 0))
            << "the last piece fits where it appears";
        ASSERT_TRUE(expected.drop().over);

        // For a second the last picture stays: the stack and the last piece in the top row.
        const Player1 last = readplayer1(run, "drop7.json");
        EXPECT_EQ(last.well, expected.well()) << "nothing more was locked";
        EXPECT_EQ(last.bgover, 0) << "no banner yet";
        EXPECT_EQ(last.dead, 2) << "the step of the last picture";
        const Picture lastpicture = run.bytes("last.raw");
        EXPECT_EQ(falling(lastpicture, wellx, last.well), placed(lastshape, 0, 4, 0));
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 10; ++x) {
                if (last.well[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
                    EXPECT_NE(cellcolour(lastpicture, wellx, x, y), 0) << x << "," << y;
                }
            }
        }

        // Then the well is cleared and "GAME OVER" blinks: shown, gone after half a second, back.
        const Picture over1 = run.bytes("over1.raw");
        const Picture over2 = run.bytes("over2.raw");
        const Player1 over = readplayer1(run, "over.json");
        EXPECT_NE(over.bgover, 0);
        EXPECT_TRUE(over.ingame && over.dead == 3) << "the game is over, its banner up, still running";
        EXPECT_EQ(over.pc, lastshape);
        EXPECT_FALSE(black(over1, 131, 58, 184, 63)) << "the banner";
        for (int y = 7; y <= 197; ++y) { // inside the frame
            for (int x = wellx - 1; x <= wellx + 99; ++x) {
                if (x < 131 || x > 191 || y < 58 || y > 65) {
                    ASSERT_EQ(at(over1, x, y), 0) << "the well is cleared at " << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(black(over2, 131, 58, 191, 65));
        EXPECT_EQ(run.bytes("over3.raw"), over1);
        EXPECT_EQ(area(over1, 39, 38, 104, 131), area(lastpicture, 39, 38, 104, 131)) << "the panel stays";

        const Player1 named = readplayer1(run, "named.json");
        const Picture menu = run.bytes("menu.raw");
        if (e.rank == 0) {
            EXPECT_EQ(run.bytes("table.raw"), menu) << "no name: the banner's key brings the menu back";
            EXPECT_EQ(run.bytes("back.raw"), menu);
        } else {
            // The table in the well, the new row still without a name but for the letter offered.
            const Picture view = tableview(table(e.after));
            const Picture shown = run.bytes("table.raw");
            const int namey = 12 * e.rank + 28;
            EXPECT_EQ(readplayer1(run, "table.json").bgpos, 0);
            EXPECT_EQ(readplayer1(run, "table.json").dead, 5) << "the name entry's step";
            EXPECT_FALSE(black(view, 135, namey, 146, namey + 5)) << "the name's place";
            EXPECT_TRUE(black(shown, 135, namey, 146, namey + 5)) << "the new row's name is blank";
            Picture unnamed = view;
            for (int y = namey; y <= namey + 5; ++y) {
                for (int x = 129; x <= 146; ++x) {
                    unnamed[static_cast<std::size_t>(y * 320 + x)] = at(shown, x, y);
                }
            }
            EXPECT_EQ(wellarea(shown), wellarea(unnamed)) << "everything else is the updated table";

            // The letters stand where the table shows the row's name.
            EXPECT_EQ(named.bgname, e.after[static_cast<std::size_t>(e.rank - 1)].name);
            EXPECT_EQ(named.bgpos, 3);
            EXPECT_EQ(named.dead, 7) << "the table shown, waiting for a key";
            EXPECT_EQ(wellarea(run.bytes("named.raw")), wellarea(view));
            EXPECT_NE(run.bytes("named.raw"), menu) << "one more key is waited for";
            EXPECT_EQ(run.bytes("back.raw"), menu) << "then the transition and the menu";
        }
        // The table holds the score the panel counted and the level counted from 1.
        EXPECT_EQ(named.score, 0);
        EXPECT_EQ(named.level, 0);
        EXPECT_EQ(run.text("TUMBLIX.HI"), table(e.after));
        EXPECT_FALSE(readplayer1(run, "back.json").ingame) << "the menu is not a game";
    }
}

// A key table that lacks keys, as a short or hand-made settings file leaves it, plays with the
// player's default key for each missing one: a ranking game ends with a name entered and
// confirmed by Enter. The file itself is left as it was.
TEST(OnePlayer, KeysMissingFromTheSettingsAreTheDefaultKeys)
{
    struct Case {
        const char* what;
        std::string settings;
        bool drops; // whether the game is played with drops; otherwise the pieces fall as they will
    };
    const Case cases[] = {
        // The file stops before player 1's drop key: the rest is as the defaults have it.
        {"15 bytes", defaultsettings.substr(0, 15), true},
        // No keys at all, and every option 0: pieces fall a row in every pass, lower is off.
        {"empty", "", false},
    };
    std::vector<Entry> named = defaulttable();
    named.insert(named.begin(), Entry{"CBZ", 0, 1});
    named.pop_back();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadlessRun run;
        run.put("TUMBLIX.SET", c.settings);
        Script script = Script::game();
        script.wait(100);
        for (int i = 1; c.drops && i <= dropstoend; ++i) {
            script.key("Enter").wait(300);
        }
        script.wait(4000).state("over.json").key("Space").wait(200);
        script.key("Right Down Enter Left Enter Up Up Enter").wait(300).state("named.json");
        script.key("Space").wait(300).dump("back.raw");
        const HeadlessResult result = run.run(script.str(), seed(dropseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        EXPECT_NE(readplayer1(run, "over.json").bgover, 0) << "the game is over";
        const Player1 state = readplayer1(run, "named.json");
        EXPECT_EQ(state.bgname, "CBZ");
        EXPECT_EQ(state.bgpos, 3) << "every letter confirmed";
        EXPECT_EQ(run.bytes("back.raw"), run.bytes("menu.raw")) << "and the menu is back";
        EXPECT_EQ(run.text("TUMBLIX.HI"), table(named));
        EXPECT_EQ(run.text("TUMBLIX.SET"), c.settings) << "never rewritten";
    }
}

// ---- Keys in play ----

// Seed 0 deals the J (shape 2, .# .# ##) first and the square next; seed 31 deals two bars.
constexpr int jseed = 0;
constexpr int barseed = 31;
constexpr int jcolour = 4;

TEST(OnePlayer, EscapeLeavesAtOnceWithoutTheTable)
{
    const std::string kept = table({{"AAA", 5000, 9},
                                    {"BBB", 4000, 7},
                                    {"CCC", 3000, 5},
                                    {"DDD", 2000, 3},
                                    {"EEE", 1000, 2},
                                    {"FFF", 900, 1},
                                    {"GGG", 800, 1},
                                    {"HHH", 700, 1},
                                    {"III", 600, 1},
                                    {"JJJ", 500, 1}});
    for (const bool tablethere : {true, false}) {
        SCOPED_TRACE(tablethere ? "with a table" : "without a table");
        const HeadlessRun run;
        if (tablethere) {
            run.put("TUMBLIX.HI", kept);
        }
        Script script = Script::game();
        script.wait(300).key("Enter").wait(300).key("Left").wait(100).key("Escape").wait(300);
        script.dump("back.raw").state("left.json");
        script.key("Enter").wait(100).state("again.json");
        const HeadlessResult result = run.run(script.str(), seed(jseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        EXPECT_EQ(run.bytes("back.raw"), run.bytes("menu.raw")) << "the main menu on black, and no banner";
        const Player1 left = readplayer1(run, "left.json");
        EXPECT_EQ(left.bgover, 0) << "the banner never started";
        EXPECT_FALSE(left.ingame) << "no game at the menu";
        EXPECT_EQ(left.well, placed(2, 0, 4, 16)) << "the game had a piece down" << show(left.well);
        EXPECT_EQ(tablethere, run.exists("TUMBLIX.HI"));
        if (tablethere) {
            EXPECT_EQ(run.text("TUMBLIX.HI"), kept);
        }
        const Player1 again = readplayer1(run, "again.json");
        EXPECT_EQ(again.well, autoplay::emptywell()) << "a new game starts empty";
        EXPECT_TRUE(again.ingame && again.mode == 0 && again.dead == 0 && again.secondzero);
    }
}

// The lower key moves the piece one row a press, and a press that finds it resting locks it; the
// option is the one-player game's own, whatever the two-player games have.
TEST(OnePlayer, LowerKeyWorksOnlyWithTheOptionOn)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "lower on" : "lower off");
        const HeadlessRun run;
        run.put("TUMBLIX.SET", on ? settings(0, 1, 4, 0) : settings(0, 0, 4, 1));
        Script script = Script::game();
        script.wait(100).dump("0.raw").times(3, "Down").wait(100).dump("3.raw").state("3.json");
        // 13 presses more bring the J to its resting row 16; the next one locks it.
        script.times(14, "Down").wait(200).dump("locked.raw").state("locked.json");
        const HeadlessResult result = run.run(script.str(), seed(jseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        const Well empty = autoplay::emptywell();
        EXPECT_EQ(falling(run.bytes("0.raw"), wellx, empty), placed(2, 0, 4, 0));
        EXPECT_EQ(falling(run.bytes("3.raw"), wellx, empty), placed(2, 0, 4, on ? 3 : 0)) << "half a second in";
        EXPECT_EQ(readplayer1(run, "3.json").well, empty) << "the falling piece is not in the map";
        const Player1 locked = readplayer1(run, "locked.json");
        if (on) {
            EXPECT_EQ(locked.well, placed(2, 0, 4, 16)) << show(locked.well);
            EXPECT_EQ(falling(run.bytes("locked.raw"), wellx, locked.well), placed(6, 0, 4, 0)) << "the square appears";
        } else {
            EXPECT_EQ(locked.well, empty);
            EXPECT_EQ(falling(run.bytes("locked.raw"), wellx, empty), placed(2, 0, 4, 0));
        }
    }
}

TEST(OnePlayer, UpTurnsAnticlockwiseKeepingTheTopLeftCell)
{
    const HeadlessRun run;
    Script script = Script::game();
    script.wait(100);
    for (int turns = 1; turns <= 4; ++turns) {
        script.key("Up").wait(50).dump(std::to_string(turns) + ".raw");
    }
    const HeadlessResult result = run.run(script.str(), seed(jseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    // The J's four orientations as they should look, with the top-left cell staying at (4, 0).
    const autoplay::Grid looks[4] = {{".#", ".#", "##"}, {"###", "..#"}, {"##", "#.", "#."}, {"#..", "###"}};
    for (int turns = 1; turns <= 4; ++turns) {
        const autoplay::Grid& expected = looks[turns % 4];
        EXPECT_EQ(autoplay::grid(2, turns % 4), expected) << "the planner turns as the game does";
        const Well shown = falling(run.bytes(std::to_string(turns) + ".raw"), wellx, autoplay::emptywell());
        EXPECT_EQ(shown, autoplay::with(autoplay::emptywell(), expected, 4, 0)) << turns << " turns" << show(shown);
    }
}

TEST(OnePlayer, TurnThatDoesNotFitIsCancelled)
{
    const HeadlessRun run;
    Script script = Script::game();
    // The bar against the right wall: lying down it would stick out, so it stays upright.
    script.wait(100).times(5, "Right").key("Up").wait(100).dump("wall.raw").state("wall.json");
    script.key("Left Enter").wait(300).state("first.json");
    // The second bar upright in column 5 on the floor: lying down it would cover the first bar's
    // top cell (8, 15); one column further left it fits.
    script.key("Right").times(15, "Down").key("Up").wait(250).dump("blocked.raw");
    script.key("Left Up").wait(50).dump("turned.raw").state("turned.json");
    const HeadlessResult result = run.run(script.str(), seed(barseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    const Well empty = autoplay::emptywell();
    EXPECT_EQ(falling(run.bytes("wall.raw"), wellx, empty), placed(3, 0, 9, 0));
    EXPECT_EQ(readplayer1(run, "wall.json").well, empty);
    const Well first = readplayer1(run, "first.json").well;
    ASSERT_EQ(first, placed(3, 0, 8, 15)) << show(first);
    EXPECT_EQ(falling(run.bytes("blocked.raw"), wellx, first), placed(3, 0, 5, 15));
    EXPECT_EQ(falling(run.bytes("turned.raw"), wellx, first), placed(3, 1, 4, 15));
    EXPECT_EQ(readplayer1(run, "turned.json").well, first) << "still falling";
}

// A move in the very pass in which the piece lands: it is locked, stored and shown at its new place.
TEST(OnePlayer, MoveInTheLandingPassLocksThePieceWhereItMoved)
{
    struct Case {
        const char* move;
        int column;
    };
    for (const Case& c : {Case{"", 4}, Case{"Left", 3}, Case{"Right", 5}}) {
        SCOPED_TRACE(c.move);
        const HeadlessRun run;
        Script script = Script::game();
        // Down to row 15, one above the J's resting row; the drop takes it to 16 in one pass and the
        // move is read in the next, which finds it resting.
        script.wait(100).times(15, "Down").key("Enter").key(c.move).wait(300).dump("landed.raw").state("landed.json");
        const HeadlessResult result = run.run(script.str(), seed(jseed));
        ASSERT_EQ(result.status, 0) << result.errors;

        const Player1 landed = readplayer1(run, "landed.json");
        ASSERT_EQ(landed.well, placed(2, 0, c.column, 16)) << show(landed.well);
        const Picture picture = run.bytes("landed.raw");
        Well shown = pictured(picture, wellx);
        EXPECT_EQ(falling(picture, wellx, landed.well), placed(6, 0, 4, 0)) << "only the square is not in the map";
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 10; ++x) {
                if (landed.well[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
                    EXPECT_EQ(cellcolour(picture, wellx, x, y), jcolour) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(shown, autoplay::with(landed.well, autoplay::grid(6, 0), 4, 0)) << "nothing at the old place";
    }
}

// A drop moves the piece a row in every pass, and it can still be moved while it falls.
TEST(OnePlayer, DroppedPieceFallsARowEachPassAndStillMoves)
{
    const HeadlessRun run;
    Script script = Script::game();
    script.wait(100).key("Enter").wait(55).dump("a.raw").wait(50).dump("b.raw").key("Left").wait(300);
    script.state("landed.json");
    const HeadlessResult result = run.run(script.str(), seed(jseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    const Well empty = autoplay::emptywell();
    const int a = toprow(falling(run.bytes("a.raw"), wellx, empty));
    const int b = toprow(falling(run.bytes("b.raw"), wellx, empty));
    EXPECT_GT(a, 3);
    EXPECT_EQ(b - a, 5) << "50 ms: five passes";
    EXPECT_EQ(readplayer1(run, "landed.json").well, placed(2, 0, 3, 16));
}

// ---- Levels and falling ----

// A piece falls a row when more than the level's interval has passed since its last fall.
TEST(OnePlayer, FallIntervalFollowsLevelAndSpeed)
{
    struct Case {
        int flevel;
        int speed;
        int interval; // ms
    };
    for (const Case& c : {Case{0, 4, 1000}, Case{9, 4, 130}, Case{4, 4, 410}, Case{0, 6, 1500}, Case{9, 6, 195}}) {
        SCOPED_TRACE("level " + std::to_string(c.flevel + 1) + ", speed " + std::to_string(c.speed));
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(c.flevel, 1, c.speed));
        const int marks[4] = {c.interval * 9 / 10, c.interval * 11 / 10, c.interval * 19 / 10, c.interval * 25 / 10};
        const int rows[4] = {0, 1, 1, 2};
        Script script = Script::game();
        int now = 0;
        for (int i = 0; i < 4; ++i) {
            script.wait(marks[i] - now).dump(std::to_string(i) + ".raw");
            now = marks[i];
        }
        const HeadlessResult result = run.run(script.str(), seed(jseed));
        ASSERT_EQ(result.status, 0) << result.errors;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(falling(run.bytes(std::to_string(i) + ".raw"), wellx, autoplay::emptywell()),
                      placed(2, 0, 4, rows[i]))
                << "at " << marks[i] << " ms";
        }
    }
}

// A run that chooses the game at once waits the whole fall interval for the first piece's first
// fall, also where its first second starts a timer tick (midnight, and 32,768 s after it).
TEST(OnePlayer, FirstPieceWaitsItsIntervalInARunThatStartsAtOnce)
{
    for (const int time : {0, 32768, 2 * 86400}) {
        SCOPED_TRACE("--time " + std::to_string(time));
        const HeadlessRun run;
        Script script;
        script.key("Enter");
        for (int ms = 10; ms <= 990; ms += 10) {
            script.wait(10).state(std::to_string(ms) + ".json");
        }
        script.wait(110).state("1100.json");
        const HeadlessResult result = run.run(script.str(), seed(time));
        EXPECT_EQ(result.status, 0) << result.errors;
        int fell = 0; // when the piece first left row 0
        for (int ms = 10; ms <= 990 && fell == 0; ms += 10) {
            const Player1 state = readplayer1(run, std::to_string(ms) + ".json");
            EXPECT_TRUE(state.ingame) << "at " << ms << " ms";
            fell = state.py != 0 ? ms : 0;
        }
        EXPECT_EQ(fell, 0) << "the first piece fell at " << fell << " ms";
        EXPECT_EQ(readplayer1(run, "1100.json").py, 1) << "then it falls";
    }
}

// Seed 1 at the tenth level: a planned game clears the level's 55 rows, every piece lowered to its
// place with one Down per row. The panel's level then shows 1 again, and pieces fall once a second.
TEST(OnePlayer, TenthLevelWrapsToTheFirst)
{
    constexpr int wrapseed = 1;
    const HeadlessRun reference;
    ASSERT_EQ(reference.run(Script::game().wait(100).dump("first.raw").str()).status, 0);
    const Picture firstlevel = area(reference.bytes("first.raw"), 41, 47, 52, 52); // "1" and a blank

    const HeadlessRun run;
    run.put("TUMBLIX.SET", settings(9));
    autoplay::OnePlayer player(wrapseed, 9);
    Script script = Script::game();
    script.wait(5).dump("start.raw");
    struct Expected {
        Well well;
        int level;
        int rows;
        long score;
    };
    std::vector<Expected> expected;
    while (player.level() == 9) {
        const autoplay::Step step = player.lower();
        ASSERT_FALSE(step.over) << "the planner topped out after " << expected.size() << " pieces";
        ASSERT_LT(expected.size(), 500u);
        // The keys are read one a pass; the next piece's come just after it appears.
        script.keys(step.keys).wait(10 * static_cast<int>(step.keys.size()) + 5);
        script.state("piece" + std::to_string(expected.size()) + ".json");
        expected.push_back({player.well(), player.level(), player.rows(), player.score()});
    }
    script.wait(880).dump("slow.raw").state("slow.json").wait(200).dump("fell.raw").state("fell.json");
    const HeadlessResult result = run.run(script.str(), seed(wrapseed));
    ASSERT_EQ(result.status, 0) << result.errors;

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Player1 s = readplayer1(run, "piece" + std::to_string(i) + ".json");
        ASSERT_EQ(s.well, expected[i].well) << "piece " << i << show(s.well) << "expected" << show(expected[i].well);
        ASSERT_EQ(s.level, expected[i].level) << "piece " << i;
        ASSERT_EQ(s.rows, expected[i].rows) << "piece " << i;
        ASSERT_EQ(s.score + s.bgscore, expected[i].score) << "piece " << i;
    }
    // The last piece cleared the level's last rows (seed 1 clears them exactly).
    ASSERT_GE(expected.size(), 2u);
    const Player1 before = readplayer1(run, "piece" + std::to_string(expected.size() - 2) + ".json");
    const Player1 after = readplayer1(run, "piece" + std::to_string(expected.size() - 1) + ".json");
    EXPECT_EQ(before.level, 9);
    EXPECT_GT(before.rows, 0);
    EXPECT_EQ(after.level, 0);
    EXPECT_EQ(after.rows, 10);

    EXPECT_NE(area(run.bytes("start.raw"), 41, 47, 52, 52), firstlevel) << "the tenth level shows 10";
    const Picture slow = run.bytes("slow.raw");
    EXPECT_EQ(area(slow, 41, 47, 52, 52), firstlevel) << "and then 1";
    const Player1 slowstate = readplayer1(run, "slow.json");
    const Player1 fellstate = readplayer1(run, "fell.json");
    const int shape = player.current();
    EXPECT_EQ(falling(slow, wellx, slowstate.well), placed(shape, 0, 4, 0)) << "0.9 s after it appeared";
    EXPECT_EQ(falling(run.bytes("fell.raw"), wellx, fellstate.well), placed(shape, 0, 4, 1))
        << "1.1 s after it appeared";

    // The points of the tenth level are still being counted, ten a pass.
    ASSERT_GT(fellstate.bgscore, 0);
    EXPECT_EQ(fellstate.score - slowstate.score, 200);
}

// At the tenth level a row is worth 1,000 points, which the score counter takes a second to count:
// a game that ends soon after its clears ends with points still waiting. The table gets the score
// as counted, ranked as counted.
TEST(OnePlayer, TableTakesTheScoreAsCountedWithoutThePointsStillWaiting)
{
    constexpr int endseed = 1;
    constexpr int planned = 20; // pieces put in place before the rest are dropped
    autoplay::OnePlayer player(endseed, 9);
    Script script = Script::game();
    script.wait(5);
    for (int i = 0; i < planned; ++i) {
        const autoplay::Step step = player.lower();
        ASSERT_FALSE(step.over);
        script.keys(step.keys).wait(10 * static_cast<int>(step.keys.size()) + 5);
    }
    ASSERT_GT(player.score(), 0);
    // Dropped straight down, each before the next appears; the one that cannot leave the top row
    // ends the game by falling on its own, so no drop is left over for the banner.
    int drops = 0;
    while (!player.drop().over) {
        script.key("Enter").wait(250);
        ++drops;
    }
    ASSERT_GT(drops, 0);
    script.wait(1500).state("over.json").key("Space").wait(100);
    script.key("Enter Enter Enter").wait(200).key("Space").wait(300).dump("back.raw");

    const auto play = [&](const std::vector<Entry>& before) {
        const HeadlessRun run;
        run.put("TUMBLIX.SET", settings(9));
        run.put("TUMBLIX.HI", table(before));
        const HeadlessResult result = run.run(script.str(), seed(endseed));
        EXPECT_EQ(result.status, 0) << result.errors;
        const Player1 over = readplayer1(run, "over.json");
        EXPECT_NE(over.bgover, 0) << "the game is over";
        EXPECT_EQ(over.level, 9);
        EXPECT_EQ(over.score + over.bgscore, player.score()) << "every point earned";
        EXPECT_GT(over.bgscore, 0) << "some still waiting";
        EXPECT_EQ(run.bytes("back.raw"), run.bytes("menu.raw"));
        return std::pair{over, run.text("TUMBLIX.HI")};
    };

    // Against the default table the score as counted comes first, with its level counted from 1.
    const auto [over, first] = play(defaulttable());
    const auto counted = static_cast<std::int32_t>(over.score);
    std::vector<Entry> expected = defaulttable();
    expected.insert(expected.begin(), Entry{"AAA", counted, 10});
    expected.pop_back();
    EXPECT_EQ(first, table(expected));

    // The same game against a table in which the score with the waiting points would tie the first
    // row, and the score as counted ties the third.
    std::vector<Entry> around = {{"BBB", static_cast<std::int32_t>(counted + over.bgscore), 10},
                                 {"CCC", counted + 10, 10},
                                 {"DDD", counted, 10}};
    for (int i = 3; i < 10; ++i) {
        around.push_back({"EEE", counted - 100 * i, 5});
    }
    const auto [again, third] = play(around);
    EXPECT_EQ(again.score, counted) << "the same game";
    expected = around;
    expected.insert(expected.begin() + 2, Entry{"AAA", counted, 10});
    expected.pop_back();
    EXPECT_EQ(third, table(expected));
}

} // namespace
