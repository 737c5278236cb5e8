// Row clearing: full rows leave the map and the picture together, the level, points and Bucks
// they earn, the shake after four, and under the kill rules garbage rows between the two wells.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "13h/13h.h"
#include "game/furniture.h"
#include "game/pieces.h"
#include "game/rows.h"
#include "game/tumblix.h"
#include "tests/fixture.h"
#include "tests/screenmodel.h"

namespace {

using screenmodel::Picture;
using screenmodel::same;

// A well's lowest rows, top to bottom, the last one being row 18; the rows above are empty.
// '.' is an empty cell, any other character a cell drawn in that character's code as its colour,
// and a row of '=' a white garbage band.
using Rows = std::vector<std::string>;

const std::string garbagerow = "==========";

// rows with n garbage rows below them.
Rows over(Rows rows, int n)
{
    rows.insert(rows.end(), static_cast<std::size_t>(n), garbagerow);
    return rows;
}

std::string rowof(const Rows& rows, int y)
{
    const int first = wellheight - static_cast<int>(rows.size());
    return y < first ? std::string(wellwidth, '.') : rows[static_cast<std::size_t>(y - first)];
}

struct Board {
    int p;
    int bkx;
    int bky;
};

constexpr Board alone{0, 109, 8};
constexpr Board right{0, 206, 8}; // player 1 of a two-player game
constexpr Board left{1, 15, 8};   // player 2

// The map as rows of '#' and '.', and the map a description stands for, to compare them.
Rows mapof(int p)
{
    Rows out;
    for (int y = 0; y < wellheight; ++y) {
        std::string row;
        for (int x = 0; x < wellwidth; ++x) {
            row += map[p][x][y] != 0 ? '#' : '.';
        }
        out.push_back(row);
    }
    return out;
}

Rows occupancy(const Rows& rows)
{
    Rows out;
    for (int y = 0; y < wellheight; ++y) {
        std::string row = rowof(rows, y);
        for (char& c : row) {
            c = c == '.' ? '.' : '#';
        }
        out.push_back(row);
    }
    return out;
}

// What the described well looks like inside its frame.
void paint(Picture& want, const Board& b, const Rows& rows)
{
    for (int y = 0; y < wellheight; ++y) {
        const std::string row = rowof(rows, y);
        const int top = b.bky + cellsize * y;
        if (row == garbagerow) {
            want.fill(b.bkx - 1, top, b.bkx + 99, top + 9, 15);
            continue;
        }
        want.fill(b.bkx - 1, top, b.bkx + 99, top + 9, 0);
        for (int x = 0; x < wellwidth; ++x) {
            if (row[x] != '.') {
                want.cell(b.bkx + cellsize * x, top, static_cast<unsigned char>(row[x]));
            }
        }
    }
}

class Clearing : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        screenmodel::scribble();
        std::memset(map, 0, sizeof map);
        for (playertype& record : player) {
            record = playertype{0, 0, 10, 0, 19, 1, 1, 0, 4};
        }
        bgscore[0] = 0;
        bgscore[1] = 0;
        bgshakex = 0;
        bgshakey = 0;
        bgshakeamp = 0;
    }

    // Frames the well and fills it, map and picture alike, the way landed pieces leave it.
    static void build(const Board& b, const Rows& rows)
    {
        drawbk(b.bkx, "");
        for (int y = 0; y < wellheight; ++y) {
            const std::string row = rowof(rows, y);
            if (row == garbagerow) {
                bar(b.bkx - 1, b.bky + cellsize * y, b.bkx + 99, b.bky + cellsize * y + 9, 15);
            }
            for (int x = 0; x < wellwidth; ++x) {
                map[b.p][x][y] = row[x] != '.' ? 1 : 0;
                if (row[x] != '.' && row != garbagerow) {
                    drawsquare(b.bkx + cellsize * x, b.bky + cellsize * y, static_cast<unsigned char>(row[x]));
                }
            }
        }
    }

    // Checks the map and records what the picture of the well must be.
    static void expect(Picture& want, const Board& b, const Rows& rows)
    {
        EXPECT_EQ(mapof(b.p), occupancy(rows)) << "map of player " << b.p;
        paint(want, b, rows);
    }
};

// --- Removing rows

struct ClearCase {
    const char* name;
    Rows before;
    Rows after;
    int cleared;
};

class Removal : public Clearing, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(Removal, MovesTheMapAndThePictureTogether)
{
    const ClearCase& c = GetParam();
    build(alone, c.before);
    Picture want(window());

    checkrows(0, alone.bkx, alone.bky, 0, 0, 0);

    expect(want, alone, c.after);
    EXPECT_TRUE(same(window(), want));
    EXPECT_EQ(player[0].rows, 10 - c.cleared);
    EXPECT_EQ(player[0].level, 0);
    EXPECT_EQ(player[0].max, 19);
    const int points[5] = {0, 100, 300, 600, 1000};
    EXPECT_EQ(bgscore[0], points[c.cleared]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wells, Removal, ::testing::Values(
    ClearCase{"NothingComplete",
              {"k.........", "abc.efghij", "lmnopqrst."},
              {"k.........", "abc.efghij", "lmnopqrst."}, 0},
    ClearCase{"BottomRow",
              {"k.l.......", "mn.o......", "abcdefghij"},
              {"k.l.......", "mn.o......"}, 1},
    ClearCase{"RowInTheMiddle",
              {"p.........", "abcdefghij", "q.r......."},
              {"p.........", "q.r......."}, 1},
    ClearCase{"TwoRowsWithAGap",
              {"s.t.......", "ABCDEFGHIJ", "uv.w......", "abcdefghij", "x........y"},
              {"s.t.......", "uv.w......", "x........y"}, 2},
    ClearCase{"ThreeRows",
              {"z.........", "ABCDEFGHIJ", "abcdefghij", "KLMNOPQRST", "y.x.w.v.u."},
              {"z.........", "y.x.w.v.u."}, 3},
    ClearCase{"FourRowsWithACellAtTheTop",
              {"q........r", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "s.t.u.....",
               "abcdefghij", "ABCDEFGHIJ", "klmnopqrst", "KLMNOPQRST"},
              {"q........r", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "s.t.u....."}, 4},
    ClearCase{"TheTopRow",
              {"abcdefghij", "k.........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "lmnopqrs.t"},
              {"..........", "k.........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "..........", "..........",
               "..........", "..........", "..........", "lmnopqrs.t"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- What a clear earns

struct Reward {
    int level, rows, cleared;
    int levelafter, rowsafter, points, bucks;
};

class Earnings : public Clearing, public ::testing::WithParamInterface<Reward> {};

TEST_P(Earnings, LevelRowsPointsBucksAndShake)
{
    const Reward& c = GetParam();
    player[0].level = static_cast<std::int8_t>(c.level);
    player[0].rows = static_cast<std::int8_t>(c.rows);
    player[0].bucks = 3;
    bgscore[0] = 200;
    // A shake under way: the picture is panned away from rest.
    bgshakex = 3;
    bgshakey = -2;
    bgshakeamp = 2;
    scroll(bgshakex, bgshakey);
    const std::uint16_t panned = slide;
    ASSERT_NE(panned, 0);

    Rows before = {"a.........", "bcdefghijk", "lmnopqrstu", "BCDEFGHIJK", "LMNOPQRSTU"};
    before.erase(before.begin() + 1 + c.cleared, before.end());
    build(alone, before);
    Picture want(window());

    checkrows(0, alone.bkx, alone.bky, 0, 0, 0);

    expect(want, alone, {"a........."});
    EXPECT_TRUE(same(window(), want));
    EXPECT_EQ(player[0].level, c.levelafter);
    EXPECT_EQ(player[0].rows, c.rowsafter);
    EXPECT_EQ(bgscore[0], 200 + c.points);
    EXPECT_EQ(player[0].bucks, 3 + c.bucks);
    EXPECT_EQ(player[0].max, 19);
    if (c.cleared == 4) {
        // Back at rest, and the shake goes on with 5 more steps.
        EXPECT_EQ(slide, 0);
        EXPECT_EQ(bgshakex, 0);
        EXPECT_EQ(bgshakey, 0);
        EXPECT_EQ(bgshakeamp, 7);
        const std::vector<unsigned char> bytes = window();
        EXPECT_EQ(picture(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 64000));
    } else {
        EXPECT_EQ(slide, panned);
        EXPECT_EQ(bgshakex, 3);
        EXPECT_EQ(bgshakey, -2);
        EXPECT_EQ(bgshakeamp, 2);
    }
    EXPECT_EQ(bgscore[1], 0);
    EXPECT_EQ(player[1].bucks, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Clears, Earnings, ::testing::Values(
    // Points and Bucks for each number of rows, within a level.
    Reward{2, 20, 0, 2, 20, 0, 0},
    Reward{2, 20, 1, 2, 19, 300, 0},
    Reward{2, 20, 2, 2, 18, 900, 1},
    Reward{2, 20, 3, 2, 17, 1800, 2},
    Reward{2, 20, 4, 2, 16, 3000, 4},
    // Passing a level: the new level counts, and rows beyond the need count towards it.
    Reward{0, 3, 3, 1, 15, 1200, 2},
    Reward{4, 2, 4, 5, 33, 6000, 4},
    Reward{9, 1, 1, 0, 10, 100, 0},
    Reward{0, 4, 4, 1, 15, 2000, 4},
    Reward{0, 5, 4, 0, 1, 1000, 4},
    Reward{9, 4, 4, 0, 10, 1000, 4}));
// clang-format on

// --- Kill rules: garbage rows

struct KillCase {
    const char* name;
    int p; // who locked the piece
    int max, opmax;
    Rows own, op;
    Rows ownafter, opafter;
    int maxafter, opmaxafter;
};

class Kill : public Clearing, public ::testing::WithParamInterface<KillCase> {};

TEST_P(Kill, GarbageGoesAcrossOrComesOff)
{
    const KillCase& c = GetParam();
    const Board& own = c.p == 0 ? right : left;
    const Board& op = c.p == 0 ? left : right;
    player[own.p].max = static_cast<std::int8_t>(c.max);
    player[op.p].max = static_cast<std::int8_t>(c.opmax);
    build(own, c.own);
    build(op, c.op);
    Picture want(window());

    checkrows(c.p, own.bkx, own.bky, op.bkx, op.bky, 2);

    expect(want, own, c.ownafter);
    expect(want, op, c.opafter);
    EXPECT_TRUE(same(window(), want));
    EXPECT_EQ(player[own.p].max, c.maxafter);
    EXPECT_EQ(player[op.p].max, c.opmaxafter);
}

const Rows untouched = {"xyz.......", "w.v.u.t..s"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wells, Kill, ::testing::Values(
    KillCase{"TwoRowsAttack", 0, 19, 19,
             {"a.b.......", "cdefghijkl", "mnopqrstuv"},
             {"A.........", ".B........", "..C.......", "..........", "..........",
              "..........", "..........", "..........", "..........", "..........",
              "..........", "..........", "..........", "..........", "..........",
              "..........", "D.E.F.....", "GHIJ.KLMNO", "PQRSTUV..W"},
             {"a.b......."},
             over({"..C.......", "..........", "..........", "..........", "..........",
                   "..........", "..........", "..........", "..........", "..........",
                   "..........", "..........", "..........", "..........", "D.E.F.....",
                   "GHIJ.KLMNO", "PQRSTUV..W"}, 2),
             19, 17},
    KillCase{"AttackOnAWellWithGarbage", 0, 19, 17,
             {"a.........", "bcdefghijk"},
             over({"X.........", "Y.Z......."}, 2),
             {"a........."},
             over({"X.........", "Y.Z......."}, 3),
             19, 16},
    KillCase{"AttackFillsTheLastRow", 0, 19, 1,
             {"bcdefghijk"},
             over({"Q........."}, 18),
             {},
             over({}, 19),
             19, 0},
    KillCase{"OneRowTakesOffOneGarbageRow", 1, 17, 19,
             over({"c.........", "abcdefghij"}, 2),
             untouched,
             over({"c........."}, 1),
             untouched,
             18, 19},
    KillCase{"TwoRowsTakeOffBoth", 1, 17, 19,
             over({"c.........", "ABCDEFGHIJ", "abcdefghij"}, 2),
             untouched,
             {"c........."},
             untouched,
             19, 19},
    KillCase{"TheThirdRowAttacks", 1, 17, 19,
             over({"c.........", "klmnopqrst", "ABCDEFGHIJ", "abcdefghij"}, 2),
             untouched,
             {"c........."},
             over(untouched, 1),
             19, 18}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Clearing, RaceAndOnePlayerLeaveTheOpponentAndMaxAlone)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::memset(map, 0, sizeof map);
        player[0].max = 17;
        player[1].max = 19;
        // Player 1's garbage rows are full, but below its usable height they are never looked at.
        build(right, over({"a.........", "bcdefghijk", "lmnopqrstu"}, 2));
        build(left, untouched);
        Picture want(window());

        checkrows(0, right.bkx, right.bky, left.bkx, left.bky, mode);

        expect(want, right, over({"a........."}, 2));
        expect(want, left, untouched);
        EXPECT_TRUE(same(window(), want));
        EXPECT_EQ(player[0].max, 17);
        EXPECT_EQ(player[1].max, 19);
    }
}

// An attack on a well that is already all garbage changes its map and height but draws nothing:
// its band would land on the frame and the title above the cells.
TEST_F(Clearing, AttacksOnAFullWellDrawNothing)
{
    struct Case {
        int opmax;
        Rows op;
        int cleared;
    };
    const Case cases[] = {
        {0, over({}, 19), 1},
        {-1, over({}, 19), 1},
        {-5, over({}, 19), 2},
        // The first two rows still push the opponent's last usable rows out; the other two cannot.
        {2, over({"Q.........", "R.S......."}, 17), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("opponent max " + std::to_string(c.opmax));
        screenmodel::scribble();
        player[0].max = 19;
        player[1].max = static_cast<std::int8_t>(c.opmax);
        Rows own = {"a.........", "bcdefghijk", "lmnopqrstu", "BCDEFGHIJK", "LMNOPQRSTU"};
        own.erase(own.begin() + 1 + c.cleared, own.end());
        build(right, own);
        build(left, c.op);
        const std::vector<unsigned char> before = window();
        Picture want(before);

        checkrows(0, right.bkx, right.bky, left.bkx, left.bky, 2);

        expect(want, right, {"a........."});
        expect(want, left, over({}, 19));
        EXPECT_TRUE(same(window(), want));
        EXPECT_EQ(player[1].max, c.opmax - c.cleared);
        EXPECT_EQ(player[0].max, 19);
        // Above the cells (frame and title) and the window's bytes past the picture stay as they were.
        const std::vector<unsigned char> after = window();
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + 320 * 8, before.begin()));
        EXPECT_TRUE(std::equal(after.begin() + 64000, after.end(), before.begin() + 64000));
    }
}

// Bucks are a signed byte: clears between shops stop them at 127 instead of turning them negative.
TEST_F(Clearing, BucksStopAt127)
{
    struct Case {
        int before, cleared, after;
    };
    const Case cases[] = {{122, 4, 126}, {123, 4, 127}, {124, 4, 127}, {126, 2, 127},
                          {127, 2, 127}, {127, 3, 127}, {127, 1, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " Bucks, " + std::to_string(c.cleared) + " rows");
        std::memset(map, 0, sizeof map);
        player[0].rows = 20;
        player[0].bucks = static_cast<std::int8_t>(c.before);
        Rows rows = {"a.........", "bcdefghijk", "lmnopqrstu", "BCDEFGHIJK", "LMNOPQRSTU"};
        rows.erase(rows.begin() + 1 + c.cleared, rows.end());
        build(right, rows);

        checkrows(0, right.bkx, right.bky, left.bkx, left.bky, 1);

        EXPECT_EQ(player[0].bucks, c.after);
        EXPECT_EQ(player[0].rows, 20 - c.cleared);
    }
}

} // namespace
