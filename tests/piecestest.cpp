// Pieces: the four orientations of every shape, fitting a grid into a well, drawing and erasing it,
// and which shape each random value picks in each set.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "13h/13h.h"
#include "game/pieces.h"
#include "game/tumblix.h"
#include "pc/pc.h"
#include "tests/fixture.h"
#include "tests/screenmodel.h"

namespace {

using Grid = std::array<std::string, 4>;

// The grid as four rows of four characters, '#' for a cell.
Grid text(const piecetype g)
{
    Grid rows;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            rows[row] += g[row][column] != 0 ? '#' : '.';
        }
    }
    return rows;
}

Grid oriented(int p, int dir)
{
    piecetype g;
    std::memset(g, 0xAA, sizeof g); // setdir must clear what the caller's grid held before
    setdir(p, dir, g);
    return text(g);
}

std::string show(const Grid& g)
{
    return g[0] + " / " + g[1] + " / " + g[2] + " / " + g[3];
}

// --- Orientations

TEST(Orientation, KnownShapesInEveryTurn)
{
    const Grid lshape[4] = {
        {"#...", "#...", "##..", "...."},
        {"..#.", "###.", "....", "...."},
        {"##..", ".#..", ".#..", "...."},
        {"###.", "#...", "....", "...."},
    };
    const Grid square = {"##..", "##..", "....", "...."};
    const Grid column = {"#...", "#...", "#...", "#..."};
    const Grid row = {"####", "....", "....", "...."};
    const Grid single = {"#...", "....", "....", "...."};
    for (int dir = 0; dir < 4; ++dir) {
        SCOPED_TRACE("dir " + std::to_string(dir));
        EXPECT_EQ(oriented(1, dir), lshape[dir]);
        EXPECT_EQ(oriented(6, dir), square);
        EXPECT_EQ(oriented(3, dir), dir % 2 == 0 ? column : row);
        EXPECT_EQ(oriented(12, dir), single);
    }
}

TEST(Orientation, AnUnknownTurnLeavesTheGridEmpty)
{
    const Grid empty = {"....", "....", "....", "...."};
    for (int p : {0, 3, 9, 12}) {
        for (int dir : {4, 5, -1}) {
            EXPECT_EQ(oriented(p, dir), empty) << "shape " << p << " dir " << dir;
        }
    }
}

// One quarter turn anticlockwise on the screen (y downwards), moved back into the top-left corner.
Grid turned(const Grid& g)
{
    Grid out = {"....", "....", "....", "...."};
    int minrow = 4;
    int mincolumn = 4;
    std::vector<std::pair<int, int>> cells; // (row, column) after the turn, before packing
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (g[row][column] == '#') {
                // The right-hand column becomes the top row.
                cells.push_back({3 - column, row});
            }
        }
    }
    for (auto [row, column] : cells) {
        minrow = std::min(minrow, row);
        mincolumn = std::min(mincolumn, column);
    }
    for (auto [row, column] : cells) {
        out[row - minrow][column - mincolumn] = '#';
    }
    return out;
}

TEST(Orientation, EachStepTurnsAQuarterAnticlockwiseAndFourComeBack)
{
    for (int p = 0; p < shapes; ++p) {
        for (int dir = 0; dir < 4; ++dir) {
            EXPECT_EQ(show(oriented(p, (dir + 1) % 4)), show(turned(oriented(p, dir))))
                << "shape " << p << " from dir " << dir;
        }
    }
}

TEST(Orientation, EveryTurnIsPackedTopLeftAndKeepsItsCells)
{
    const int cells[shapes] = {4, 4, 4, 4, 4, 4, 4, 5, 5, 9, 3, 3, 1};
    for (int p = 0; p < shapes; ++p) {
        for (int dir = 0; dir < 4; ++dir) {
            const Grid g = oriented(p, dir);
            int count = 0;
            int width = 0;
            int height = 0;
            bool inrow0 = false;
            bool incolumn0 = false;
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    if (g[row][column] == '#') {
                        ++count;
                        width = std::max(width, column + 1);
                        height = std::max(height, row + 1);
                        inrow0 |= row == 0;
                        incolumn0 |= column == 0;
                    }
                }
            }
            SCOPED_TRACE("shape " + std::to_string(p) + " dir " + std::to_string(dir) + ": " + show(g));
            EXPECT_EQ(count, cells[p]);
            EXPECT_TRUE(inrow0);
            EXPECT_TRUE(incolumn0);
            // Quarter turns swap the bounding box's sides.
            EXPECT_EQ(width, dir % 2 == 0 ? lx[p] : ly[p]);
            EXPECT_EQ(height, dir % 2 == 0 ? ly[p] : lx[p]);
        }
    }
}

// --- Fitting into a well

class Fit : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        std::memset(map, 0, sizeof map);
        player[0].max = 19;
        player[1].max = 19;
    }

    static char fits(int p, int dir, int x, int y, int who = 0)
    {
        piecetype g;
        setdir(p, dir, g);
        return checkfit(x, y, g, who);
    }
};

TEST_F(Fit, WallsAndFloor)
{
    struct Case {
        int p, dir, x, y, max;
        char fits;
    };
    const Case cases[] = {
        // The row of four against both walls.
        {3, 1, 0, 0, 19, 1},
        {3, 1, 6, 0, 19, 1},
        {3, 1, 7, 0, 19, 0},
        {3, 1, 6, 18, 19, 1},
        // The vertical bar against the floor and against garbage.
        {3, 0, 9, 15, 19, 1},
        {3, 0, 9, 16, 19, 0},
        {3, 0, 0, 13, 17, 1},
        {3, 0, 0, 14, 17, 0},
        {12, 0, 4, 0, 1, 1},
        {12, 0, 4, 0, 0, 0},
        // Empty parts of the grid may hang over the wall and the floor.
        {0, 0, 7, 17, 19, 1},
        {9, 0, 7, 16, 19, 1},
        {9, 0, 8, 16, 19, 0},
        {9, 0, 7, 17, 19, 0},
    };
    for (const Case& c : cases) {
        // Player 1's well decides, whatever player 0's looks like.
        player[0].max = 19;
        player[1].max = static_cast<std::int8_t>(c.max);
        EXPECT_EQ(fits(c.p, c.dir, c.x, c.y, 1), c.fits)
            << "shape " << c.p << " dir " << c.dir << " at " << c.x << "," << c.y << " max " << c.max;
    }
}

TEST_F(Fit, TakenCellsBlockOnlyUnderTheGridsCells)
{
    // Shape 0 at (x, y) covers (x+1, y) and (x..x+2, y+1).
    map[0][4][10] = 1;
    struct Case {
        int x, y;
        char fits;
    };
    const Case cases[] = {
        {3, 9, 0},              // the bottom row lies on it
        {3, 10, 0},             // the top cell lies on it
        {2, 9, 0},  {4, 10, 1}, // under the empty top-left element
        {2, 10, 1},             // under the empty top-right element
        {3, 8, 1},              // under the empty third row
        {4, 9, 0},  {1, 9, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fits(0, 0, c.x, c.y), c.fits) << "at " << c.x << "," << c.y;
    }
    // The other player's map is not looked at.
    std::memset(map[1], 1, sizeof map[1]);
    EXPECT_EQ(fits(0, 0, 4, 10), 1);
    EXPECT_EQ(fits(0, 0, 4, 10, 1), 0);
}

TEST_F(Fit, NegativePositionsNeverFit)
{
    piecetype empty;
    setdir(0, 4, empty);
    EXPECT_EQ(checkfit(-1, 0, empty, 0), 0);
    EXPECT_EQ(checkfit(0, -1, empty, 0), 0);
    for (int p = 0; p < shapes; ++p) {
        for (int dir = 0; dir < 4; ++dir) {
            EXPECT_EQ(fits(p, dir, -1, 5), 0) << "shape " << p << " dir " << dir;
            EXPECT_EQ(fits(p, dir, 3, -1), 0) << "shape " << p << " dir " << dir;
            EXPECT_EQ(fits(p, dir, 3, 5), 1) << "shape " << p << " dir " << dir;
        }
    }
}

TEST_F(Fit, AnEmptyGridFitsAnywhereFromZeroUp)
{
    piecetype empty;
    setdir(5, 4, empty);
    std::memset(map, 1, sizeof map);
    player[0].max = 0;
    for (auto [x, y] : {std::pair{0, 0}, {9, 18}, {10, 19}, {40, 3}}) {
        EXPECT_EQ(checkfit(x, y, empty, 0), 1) << x << "," << y;
    }
}

// --- Drawing

using Drawing = PcTest;

TEST_F(Drawing, ACellIsAnOutlineWithADotAndLeavesItsGapsAlone)
{
    const char* block[10] = {
        "#########.", "#.......#.", "#.#####.#.", "#.#####.#.", "#.#####.#.",
        "#.#####.#.", "#.#####.#.", "#.......#.", "#########.", "..........",
    };
    screenmodel::scribble();
    const std::vector<unsigned char> before = window();
    drawsquare(50, 60, 9);
    screenmodel::Picture want(before);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (block[y][x] == '#') {
                want.at(50 + x, 60 + y) = 9;
            }
        }
    }
    EXPECT_TRUE(screenmodel::same(window(), want));
}

TEST_F(Drawing, DrawingAndErasingRestoresTheWell)
{
    struct Case {
        int p, dir, x, y;
    };
    const Case cases[] = {
        {1, 1, 109, 8}, {9, 0, 179, 168}, {3, 0, 199, 158}, {3, 3, 169, 188}, {7, 2, 15, 30}, {12, 0, 206, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.p) + " dir " + std::to_string(c.dir));
        setmode(0x13);
        // A black well around the grid, anything else all around it.
        screenmodel::scribble();
        bar(c.x - 10, std::max(c.y - 10, 0), c.x + 49, std::min(c.y + 49, 199), 0);
        const std::vector<unsigned char> before = window();

        piecetype g;
        setdir(c.p, c.dir, g);
        drawpiece(c.x, c.y, col[c.p], g);

        screenmodel::Picture want(before);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                if (g[row][column] != 0) {
                    want.cell(c.x + 10 * column, c.y + 10 * row, col[c.p]);
                }
            }
        }
        EXPECT_TRUE(screenmodel::same(window(), want));

        drawpiece(c.x, c.y, 0, g);
        EXPECT_TRUE(screenmodel::same(window(), screenmodel::Picture(before)));
    }
}

// --- Choosing the next shape

// How many of the 32,768 values of the generator pick each shape, found by running the generator
// alongside the game's own until every value has come up. Also checks that a value always picks the
// same shape and that larger values never pick a smaller one in the scaled range.
std::map<int, int> shares(int set)
{
    constexpr std::uint16_t seed = 1234;
    pc::srand(seed);
    std::uint32_t next = seed;
    std::vector<int> picked(32768, -1);
    int seen = 0;
    for (long draw = 0; seen < 32768 && draw < 20'000'000; ++draw) {
        next = next * 1103515245u + 12345u;
        const int r = static_cast<int>(next / 65536 % 32768);
        const int shape = selectpiece(set);
        if (picked[r] < 0) {
            picked[r] = shape;
            ++seen;
        } else if (picked[r] != shape) {
            ADD_FAILURE() << "value " << r << " picked " << picked[r] << " and then " << shape;
            return {};
        }
    }
    EXPECT_EQ(seen, 32768);
    std::map<int, int> counts;
    for (int r = 0; r < 32768; ++r) {
        if (r > 0 && picked[r] < picked[r - 1]) {
            ADD_FAILURE() << "value " << r << " picked " << picked[r] << " after " << picked[r - 1];
        }
        ++counts[picked[r]];
    }
    return counts;
}

TEST(Select, TheGameDrawsFromTheStandardGenerator)
{
    pc::srand(1);
    EXPECT_EQ(pc::rand(), 16838);
    EXPECT_EQ(pc::rand(), 5758);
    EXPECT_EQ(pc::rand(), 10113);
}

TEST(Select, EveryValueOfTheGeneratorPicksItsShare)
{
    const std::map<int, int> normal = {{0, 4682}, {1, 4681}, {2, 4681}, {3, 4681}, {4, 4681}, {5, 4681}, {6, 4681}};
    const std::map<int, int> extended = {{0, 3277}, {1, 3277}, {2, 3277}, {3, 3277}, {4, 3276},
                                         {5, 3277}, {6, 3277}, {7, 3277}, {8, 3277}, {9, 3276}};
    const std::map<int, int> simplified = {{0, 3277}, {1, 3277}, {2, 3277},  {3, 3277},  {4, 3276},
                                           {5, 3277}, {6, 3277}, {10, 3277}, {11, 3277}, {12, 3276}};
    EXPECT_EQ(shares(0), normal);
    EXPECT_EQ(shares(1), extended);
    EXPECT_EQ(shares(2), simplified);
    // The callers never pass another set; the game plays one as the Normal set.
    EXPECT_EQ(shares(5), normal);
    EXPECT_EQ(shares(-1), normal);
}

} // namespace
