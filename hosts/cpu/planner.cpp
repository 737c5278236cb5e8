#include "hosts/cpu/planner.h"

#include <algorithm>
#include <bit>

#include "game/pieces.h"
#include "game/tumblix.h"

namespace cpu {

namespace {

// One orientation of a shape as row masks, bit i for the grid's column i.
struct Grid {
    std::array<std::uint16_t, 4> row{};
    int height = 0;
};

// The game's own orientations, turned about the grid's top-left corner.
const Grid& grid(int shape, int dir)
{
    static const auto table = [] {
        std::array<std::array<Grid, 4>, shapes> grids{};
        for (int s = 0; s < shapes; ++s) {
            for (int d = 0; d < 4; ++d) {
                piecetype cells;
                setdir(s, d, cells);
                Grid& g = grids[static_cast<std::size_t>(s)][static_cast<std::size_t>(d)];
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        if (cells[j][i] != 0) {
                            g.row[static_cast<std::size_t>(j)] |= static_cast<std::uint16_t>(1u << i);
                            g.height = j + 1;
                        }
                    }
                }
            }
        }
        return grids;
    }();
    return table[static_cast<std::size_t>(shape)][static_cast<std::size_t>(dir & 3)];
}

// The rows at the top that `Weights::top` counts.
constexpr int toprows = 5;

// How far a search of the next piece looks: only the first piece's best few places.
constexpr std::size_t lookedahead = 8;

int rowtransitions(std::uint16_t row)
{
    // The walls count as filled cells.
    const unsigned walled = (static_cast<unsigned>(row) << 1) | 1u | (1u << (columns + 1));
    return std::popcount((walled ^ (walled >> 1)) & ((1u << (columns + 1)) - 1));
}

// The sum of every run of cells open above with filled cells (or walls) on both sides: a run d
// deep adds 1 + 2 + ... + d.
int wells(const Board& board)
{
    int total = 0;
    std::array<int, columns> run{};
    for (int y = 0; y < board.max; ++y) {
        const unsigned r = board.row[static_cast<std::size_t>(y)];
        const unsigned inwell = ~r & ((r << 1) | 1u) & ((r >> 1) | (1u << (columns - 1))) & fullrow;
        for (int x = 0; x < columns; ++x) {
            if ((inwell >> x & 1u) != 0) {
                total += ++run[static_cast<std::size_t>(x)];
            } else {
                run[static_cast<std::size_t>(x)] = 0;
            }
        }
    }
    return total;
}

// Breadth first over (column, orientation) in one row.
struct Node {
    int previous = -1;
    Move move = Move::turn;
    bool seen = false;
};

int nodeof(int x, int dir)
{
    return x * 4 + dir;
}

// Which (column, orientation) pairs can be reached in row y, with the way back to `from`.
std::array<Node, columns * 4> search(const Board& board, int shape, Spot from, Moves moves)
{
    std::array<Node, columns * 4> nodes{};
    std::array<int, columns * 4> queue{};
    if (from.x < 0 || from.x >= columns) {
        return nodes;
    }
    int head = 0;
    int tail = 0;
    const int start = nodeof(from.x, from.dir & 3);
    nodes[static_cast<std::size_t>(start)].seen = true;
    queue[static_cast<std::size_t>(tail++)] = start;
    while (head < tail) {
        const int at = queue[static_cast<std::size_t>(head++)];
        const int x = at / 4;
        const int dir = at % 4;
        struct Step {
            bool allowed;
            Move move;
            int x, dir;
        };
        const Step steps[] = {{moves.turn, Move::turn, x, (dir + 1) % 4},
                              {moves.left, Move::left, x - 1, dir},
                              {moves.right, Move::right, x + 1, dir}};
        for (const Step& step : steps) {
            if (!step.allowed || !fits(board, shape, step.dir, step.x, from.y)) {
                continue;
            }
            Node& node = nodes[static_cast<std::size_t>(nodeof(step.x, step.dir))];
            if (!node.seen) {
                node = {at, step.move, true};
                queue[static_cast<std::size_t>(tail++)] = nodeof(step.x, step.dir);
            }
        }
    }
    return nodes;
}

// The places reachable from `from`, each rated alone.
std::vector<Placement> single(const Board& board, int shape, Spot from, Moves moves, bool kill, const Weights& weights)
{
    std::vector<Placement> result;
    const auto nodes = search(board, shape, from, moves);
    for (int x = 0; x < columns; ++x) {
        for (int dir = 0; dir < 4; ++dir) {
            if (!nodes[static_cast<std::size_t>(nodeof(x, dir))].seen) {
                continue;
            }
            const Spot rest{x, restrow(board, shape, {x, from.y, dir}), dir};
            Placement placement{rest, fatal};
            if (rest.y > 0) {
                Board after = board;
                const Cleared cleared = lock(after, shape, rest, kill);
                placement.value = rate(after, shape, rest, cleared, weights);
            }
            result.push_back(placement);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Placement& a, const Placement& b) { return a.value > b.value; });
    return result;
}

} // namespace

bool fits(const Board& board, int shape, int dir, int x, int y)
{
    if (x < 0 || y < 0) {
        return false;
    }
    const Grid& g = grid(shape, dir);
    for (int j = 0; j < g.height; ++j) {
        const unsigned cells = static_cast<unsigned>(g.row[static_cast<std::size_t>(j)]) << x;
        if (y + j >= board.max || (cells & ~static_cast<unsigned>(fullrow)) != 0 ||
            (cells & board.row[static_cast<std::size_t>(y + j)]) != 0) {
            return false;
        }
    }
    return true;
}

int restrow(const Board& board, int shape, Spot from)
{
    int y = from.y;
    while (fits(board, shape, from.dir, from.x, y + 1)) {
        ++y;
    }
    return y;
}

Cleared lock(Board& board, int shape, Spot at, bool kill)
{
    const Grid& g = grid(shape, at.dir);
    for (int j = 0; j < g.height; ++j) {
        board.row[static_cast<std::size_t>(at.y + j)] |=
            static_cast<std::uint16_t>(g.row[static_cast<std::size_t>(j)] << at.x);
    }
    Cleared cleared;
    for (int y = board.max - 1; y >= 0;) {
        if (board.row[static_cast<std::size_t>(y)] != fullrow) {
            --y;
            continue;
        }
        for (int z = y; z >= 1; --z) {
            board.row[static_cast<std::size_t>(z)] = board.row[static_cast<std::size_t>(z - 1)];
        }
        board.row[0] = 0;
        ++cleared.rows;
        if (!kill) {
            continue;
        }
        if (board.max == depth) {
            ++cleared.sent;
        } else {
            // A garbage row goes: the whole well moves down a row, and so does the row looked at.
            ++board.max;
            for (int z = depth - 1; z >= 1; --z) {
                board.row[static_cast<std::size_t>(z)] = board.row[static_cast<std::size_t>(z - 1)];
            }
            board.row[0] = 0;
            ++y;
        }
    }
    return cleared;
}

bool route(const Board& board, int shape, Spot from, int dir, int x, Moves moves, std::vector<Move>& path)
{
    path.clear();
    if (x < 0 || x >= columns) {
        return false;
    }
    const auto nodes = search(board, shape, from, moves);
    int at = nodeof(x, dir & 3);
    if (!nodes[static_cast<std::size_t>(at)].seen) {
        return false;
    }
    const int start = nodeof(from.x, from.dir & 3);
    while (at != start) {
        path.push_back(nodes[static_cast<std::size_t>(at)].move);
        at = nodes[static_cast<std::size_t>(at)].previous;
    }
    std::reverse(path.begin(), path.end());
    return true;
}

double rate(const Board& after, int shape, Spot rest, Cleared cleared, const Weights& weights)
{
    const Grid& g = grid(shape, rest.dir);
    // From the floor the garbage makes, to the middle of the piece.
    const double landing = (after.max - rest.y - g.height) + (g.height - 1) / 2.0;

    int rowchanges = 0;
    int columnchanges = 0;
    int holes = 0;
    int top = 0;
    unsigned above = 0;
    unsigned covered = 0;
    for (int y = 0; y < after.max; ++y) {
        const unsigned r = after.row[static_cast<std::size_t>(y)];
        rowchanges += rowtransitions(static_cast<std::uint16_t>(r));
        columnchanges += std::popcount(r ^ above);
        holes += std::popcount(~r & covered & fullrow);
        if (y < toprows) {
            top += std::popcount(r);
        }
        covered |= r;
        above = r;
    }
    columnchanges += std::popcount(above ^ fullrow); // the floor is filled

    return weights.landing * landing + weights.rows * cleared.rows + weights.rowtransitions * rowchanges +
           weights.columntransitions * columnchanges + weights.holes * holes + weights.wells * wells(after) +
           weights.sent * cleared.sent + weights.top * top;
}

std::vector<Placement> placements(const Situation& situation)
{
    const Weights& weights = situation.weights;
    std::vector<Placement> first =
        single(situation.board, situation.shape, situation.at, situation.moves, situation.kill, weights);
    if (situation.next < 0) {
        return first;
    }
    // Each of the best places is worth what it leaves the next piece, which appears at the top.
    const Spot appears{4, 0, 0};
    const std::size_t searched = std::min(first.size(), lookedahead);
    for (std::size_t k = 0; k < searched; ++k) {
        Placement& placement = first[k];
        if (placement.value <= fatal) {
            continue;
        }
        Board after = situation.board;
        const Cleared cleared = lock(after, situation.shape, placement.rest, situation.kill);
        const std::vector<Placement> second =
            single(after, situation.next, appears, situation.moves, situation.kill, weights);
        const double best = second.empty() ? fatal : second.front().value;
        // The first piece's rows count as well: the second's rating knows only its own.
        placement.value = best <= fatal ? fatal / 2 : best + weights.rows * cleared.rows + weights.sent * cleared.sent;
    }
    // Places not looked further into stay behind those that were.
    for (std::size_t k = searched; k < first.size(); ++k) {
        first[k].value = std::min(first[k].value, fatal / 4);
    }
    std::stable_sort(first.begin(), first.end(),
                     [](const Placement& a, const Placement& b) { return a.value > b.value; });
    return first;
}

} // namespace cpu
