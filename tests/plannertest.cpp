// The computer player's planner against the game itself: its wells fit and clear as the game's
// do, its routes are made of turns and moves that fit where they are made, and its choices take
// the rows a well offers and know when there is no way to go on.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/pieces.h"
#include "game/rows.h"
#include "game/tumblix.h"
#include "hosts/cpu/planner.h"
#include "tests/fixture.h"

namespace {

using cpu::Board;
using cpu::Move;
using cpu::Spot;

// A board from rows drawn bottom-aligned ('#' filled), with `max` usable rows; rows from max down
// are garbage.
Board drawn(const std::vector<std::string>& rows, int max = cpu::depth)
{
    Board board;
    board.max = max;
    const int first = max - static_cast<int>(rows.size());
    for (int y = 0; y < cpu::depth; ++y) {
        if (y >= max) {
            board.row[static_cast<std::size_t>(y)] = cpu::fullrow;
        } else if (y >= first) {
            for (int x = 0; x < cpu::columns; ++x) {
                if (rows[static_cast<std::size_t>(y - first)][static_cast<std::size_t>(x)] == '#') {
                    board.row[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
                }
            }
        }
    }
    return board;
}

// Puts a board into player p's map and record, as the game keeps them.
void install(const Board& board, int p)
{
    for (int y = 0; y < cpu::depth; ++y) {
        for (int x = 0; x < cpu::columns; ++x) {
            map[p][x][y] = (board.row[static_cast<std::size_t>(y)] >> x & 1u) != 0 ? 1 : 0;
        }
    }
    player[p].max = static_cast<std::int8_t>(board.max);
}

Board mapped(int p)
{
    Board board;
    board.max = player[p].max;
    for (int y = 0; y < cpu::depth; ++y) {
        for (int x = 0; x < cpu::columns; ++x) {
            if (map[p][x][y] != 0) {
                board.row[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
            }
        }
    }
    return board;
}

// Random wells, dense at the bottom and thin at the top, over garbage of random height.
Board randomboard(std::mt19937& random)
{
    Board board;
    board.max = cpu::depth - static_cast<int>(random() % 6);
    const int top = static_cast<int>(random() % cpu::depth);
    for (int y = 0; y < cpu::depth; ++y) {
        if (y >= board.max) {
            board.row[static_cast<std::size_t>(y)] = cpu::fullrow;
            continue;
        }
        for (int x = 0; y >= top && x < cpu::columns; ++x) {
            if (random() % 10 < 8) {
                board.row[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
            }
        }
    }
    return board;
}

class Planner : public PcTest {};

TEST_F(Planner, FitsWhereTheGameSaysAPieceFits)
{
    std::mt19937 random(15);
    for (int n = 0; n < 40; ++n) {
        const Board board = randomboard(random);
        install(board, 0);
        for (int shape = 0; shape < shapes; ++shape) {
            for (int dir = 0; dir < 4; ++dir) {
                piecetype grid;
                setdir(shape, dir, grid);
                for (int x = -1; x <= cpu::columns; ++x) {
                    for (int y = -1; y <= cpu::depth; ++y) {
                        ASSERT_EQ(cpu::fits(board, shape, dir, x, y), checkfit(x, y, grid, 0) == 1)
                            << "board " << n << ", shape " << shape << " dir " << dir << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Pieces locked into wells of nearly full rows, under the one-player and the kill rules: the map,
// the garbage of both players and the rows sent come out as the game's checkrows leaves them.
TEST_F(Planner, ClearsRowsAsTheGameDoes)
{
    std::mt19937 random(9);
    int clears = 0;
    int sends = 0;
    int recoveries = 0;
    for (int n = 0; n < 600; ++n) {
        Board board = randomboard(random);
        for (int y = 0; y < board.max; ++y) {
            if (board.row[static_cast<std::size_t>(y)] != 0) {
                board.row[static_cast<std::size_t>(y)] |=
                    static_cast<std::uint16_t>(cpu::fullrow & ~(3u << (random() % 9)));
            }
        }
        const int shape = static_cast<int>(random() % shapes);
        const int dir = static_cast<int>(random() % 4);
        const int x = static_cast<int>(random() % cpu::columns);
        if (!cpu::fits(board, shape, dir, x, 0)) {
            continue;
        }
        const Spot rest{x, cpu::restrow(board, shape, {x, 0, dir}), dir};
        const bool kill = n % 2 == 1;

        install(board, 0);
        install(Board{}, 1);
        piecetype grid;
        setdir(shape, dir, grid);
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                if (grid[j][i] != 0) {
                    map[0][rest.x + i][rest.y + j] = 1;
                }
            }
        }
        checkrows(0, 206, 8, 15, 8, kill ? 2 : 0);

        Board planned = board;
        const cpu::Cleared cleared = cpu::lock(planned, shape, rest, kill);
        ASSERT_EQ(planned.max, player[0].max) << "case " << n;
        ASSERT_EQ(planned, mapped(0)) << "case " << n;
        ASSERT_EQ(cleared.sent, cpu::depth - player[1].max) << "case " << n;
        clears += cleared.rows > 0;
        sends += cleared.sent > 0;
        recoveries += cleared.rows > cleared.sent && kill;
    }
    EXPECT_GT(clears, 100) << "the cases clear rows";
    EXPECT_GT(sends, 20) << "and send some under the kill rules";
    EXPECT_GT(recoveries, 20) << "and take garbage away";
}

// Plays a route's moves as the game would, each one only where it fits.
Spot follow(const Board& board, int shape, Spot at, const std::vector<Move>& path)
{
    for (const Move move : path) {
        Spot next = at;
        if (move == Move::turn) {
            next.dir = (at.dir + 1) % 4;
        } else {
            next.x += move == Move::left ? -1 : 1;
        }
        EXPECT_TRUE(cpu::fits(board, shape, next.dir, next.x, next.y)) << "a move that does not fit";
        at = next;
    }
    return at;
}

TEST_F(Planner, RoutesTurnAboutTheTopLeftAndGoAroundWhatBlocksThem)
{
    const Board empty = drawn({});
    // A wall in column 2 from row 2 down: a square in row 0 passes over it, one in row 1 does not.
    const Board walled = drawn(std::vector<std::string>(17, "..#......."));
    struct Case {
        const char* what;
        Board board;
        int shape;
        Spot from;
        int dir, x;
        cpu::Moves moves;
        bool reachable;
        std::size_t length; // the fewest moves
    };
    const cpu::Moves all{};
    const Case cases[] = {
        {"the bar laid flat, then to the left wall", empty, 3, {4, 0, 0}, 1, 0, all, true, 5},
        // Upright in the last column, the bar has no room to lie down where it is.
        {"the bar moves away from the wall to turn", empty, 3, {9, 0, 0}, 1, 6, all, true, 4},
        {"three turns make the third orientation", empty, 1, {4, 0, 0}, 3, 4, all, true, 3},
        {"over the wall's top", walled, 6, {4, 0, 0}, 0, 0, all, true, 4},
        {"no piece passes a wall in its rows", walled, 6, {4, 1, 0}, 0, 0, all, false, 0},
        {"and on its own side it still moves", walled, 6, {4, 1, 0}, 0, 8, all, true, 4},
        {"without a turn key no other orientation", empty, 0, {4, 0, 0}, 1, 4, {false, true, true}, false, 0},
        {"without a left key nothing to the left", empty, 0, {4, 0, 0}, 0, 3, {true, false, true}, false, 0},
        {"already there", empty, 4, {2, 5, 3}, 3, 2, all, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Move> path;
        ASSERT_EQ(cpu::route(c.board, c.shape, c.from, c.dir, c.x, c.moves, path), c.reachable);
        if (c.reachable) {
            EXPECT_EQ(path.size(), c.length);
            const Spot end = follow(c.board, c.shape, c.from, path);
            EXPECT_EQ(end, (Spot{c.x, c.from.y, c.dir}));
        }
    }
    std::vector<Move> path;
    ASSERT_TRUE(cpu::route(empty, 3, {9, 0, 0}, 1, 6, {}, path));
    EXPECT_NE(path.front(), Move::turn) << "turning first would not fit";
}

TEST_F(Planner, TakesTheRowsAWellOffersAndKnowsWhenTheGameIsOver)
{
    // Four rows full but for the first column: the bar, upright, clears them all.
    cpu::Situation fourrows;
    fourrows.board = drawn({".#########", ".#########", ".#########", ".#########"});
    fourrows.shape = 3;
    fourrows.at = {4, 0, 0};
    const auto places = cpu::placements(fourrows);
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front().rest, (Spot{0, 15, 0}));

    // The same under garbage: the floor is higher, and the place with it.
    fourrows.board = drawn({".#########", ".#########", ".#########", ".#########"}, 15);
    fourrows.kill = true;
    EXPECT_EQ(cpu::placements(fourrows).front().rest, (Spot{0, 11, 0}));

    // Alone, an L goes into a gap four wide; with a bar known to come next, it keeps out of the
    // gap and leaves the bar a row to clear.
    cpu::Situation coming;
    coming.board = drawn({"######....", "######...."});
    coming.shape = 1;
    coming.at = {4, 0, 0};
    EXPECT_EQ(cpu::placements(coming).front().rest, (Spot{7, 17, 1}));
    coming.next = 3;
    EXPECT_EQ(cpu::placements(coming).front().rest, (Spot{0, 14, 0}));

    // A well full to the second row: wherever the piece goes it stays in the top row.
    cpu::Situation over;
    over.board = drawn(std::vector<std::string>(18, "#########."));
    over.shape = 5;
    over.at = {4, 0, 0};
    for (const cpu::Placement& place : cpu::placements(over)) {
        EXPECT_EQ(place.rest.y, 0);
        EXPECT_LE(place.value, cpu::fatal);
    }
}

} // namespace
