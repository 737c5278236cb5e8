/*
 * Plays a falling-block game on its own model of the wells and lists the key presses for each
 * move. choose tries turns and columns, rate scores the well each would leave, and lock applies
 * the move, clears rows, updates level and points and brings up the next piece. Pieces come from
 * one seeded generator, so values must be drawn and skipped in exactly this order: one more or one
 * fewer changes the pieces that follow. TwoPlayer adds garbage rows passed between the wells and,
 * if wanted, one shape sequence for both players.
 */
#include "tests/autoplay.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace autoplay {

namespace {

constexpr int width = 10;
constexpr int height = 19;

// The seven shapes of the normal set in their first orientation.
const Grid shapes[7] = {
    {".#.", "###"}, {"#.", "#.", "##"}, {".#", ".#", "##"}, {"#", "#", "#", "#"},
    {"##.", ".##"}, {".##", "##."},     {"##", "##"},
};

// Rows to clear on each level, from the first.
constexpr int levelrows[10] = {10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
// Indexed by the rows cleared at once; lock multiplies the entry by the level number counted from
// 1.
constexpr int rowpoints[5] = {0, 100, 300, 600, 1000};

// A quarter turn anticlockwise as seen on the screen: the right column becomes the top row.
Grid turned(const Grid& g)
{
    const int h = static_cast<int>(g.size());
    const int w = static_cast<int>(g[0].size());
    Grid result(static_cast<std::size_t>(w), std::string(static_cast<std::size_t>(h), '.'));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The T shape {".#.", "###"} becomes {".#", "##", ".#"}.
            result[static_cast<std::size_t>(w - 1 - x)][static_cast<std::size_t>(y)] = g[y][x];
        }
    }
    return result;
}

bool filled(const Well& well, int x, int y)
{
    return well[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
}

// The height of every column.
std::array<int, width> heights(const Well& well)
{
    std::array<int, width> result{};
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (filled(well, x, y)) {
                // The topmost filled cell decides, so gaps buried below it still count as height.
                result[static_cast<std::size_t>(x)] = height - y;
                break;
            }
        }
    }
    return result;
}

// How good the well looks with the piece locked at column x: low, flat and without holes. Rows
// from `max` down are garbage, which no clear removes.
double rate(const Well& cells, int piece, int dir, int x, int max)
{
    const Grid g = grid(piece, dir);
    Well after = with(cells, g, x, restrow(cells, g, x));
    int lines = 0;
    for (int y = 0; y < max; ++y) {
        lines += after[static_cast<std::size_t>(y)] == std::string(width, '#') ? 1 : 0;
    }
    // Full garbage rows are blanked after the lines are counted and before clearrows, which would
    // otherwise remove them like completed rows.
    for (int y = max; y < height; ++y) {
        after[static_cast<std::size_t>(y)] = std::string(width, '.');
    }
    clearrows(after);
    const std::array<int, width> h = heights(after);
    int total = 0;
    int bumps = 0;
    int holes = 0;
    for (int c = 0; c < width; ++c) {
        total += h[static_cast<std::size_t>(c)];
        if (c > 0) {
            bumps += std::abs(h[static_cast<std::size_t>(c)] - h[static_cast<std::size_t>(c - 1)]);
        }
        // Starts at the column's topmost filled cell, so each empty cell met from there down is
        // covered and counts as a hole.
        for (int y = height - h[static_cast<std::size_t>(c)]; y < height; ++y) {
            holes += filled(after, c, y) ? 0 : 1;
        }
    }
    // On an empty well a bar lying at the left wall scores -0.51 x 4 - 0.18 = -2.22, and one
    // standing there -0.51 x 4 - 0.18 x 4 = -2.76, so it is laid flat.
    return -0.51 * total + 0.76 * lines - 0.36 * holes - 0.18 * bumps;
}

} // namespace

const Keys player1 = {"Left", "Right", "Up", "Down", "Enter"};
const Keys player2 = {"A", "D", "S", "X", "Tab"};

// Turns come first, then sideways moves along the top row, then lowers, the same path choose has
// checked. With dir 1, x 2 and rest row 17 that is one turn, two lefts and 18 lowers, the last of
// which locks the piece.
std::vector<std::string> Placement::keys(const Well& cells, int piece, const Keys& k) const
{
    std::vector<std::string> result(static_cast<std::size_t>(dir), k.turn);
    result.insert(result.end(), static_cast<std::size_t>(std::abs(x - 4)), x < 4 ? k.left : k.right);
    result.insert(result.end(), static_cast<std::size_t>(restrow(cells, grid(piece, dir), x) + 1), k.lower);
    return result;
}

// Tries each reachable turn and column and keeps the best rated. If none qualifies, place goes
// back as constructed, which callers recognise by a negative dir.
Placement choose(const Well& cells, int piece, int max)
{
    double best = -std::numeric_limits<double>::infinity();
    Placement place;
    for (int dir = 0; dir < 4; ++dir) {
        // The turns are made where the piece appears, one by one, and each must fit there.
        bool turnable = true;
        for (int d = 1; d <= dir; ++d) {
            turnable = turnable && fits(cells, grid(piece, d), 4, 0);
        }
        if (!turnable) {
            // Later orientations pass through this one, so they are out of reach too.
            break;
        }
        const Grid g = grid(piece, dir);
        for (int x = 0; x < width; ++x) {
            bool path = true;
            // The piece slides along row 0 from column 4, so every column on the way must be free.
            for (int c = std::min(x, 4); c <= std::max(x, 4); ++c) {
                path = path && fits(cells, g, c, 0);
            }
            // A rest row of 0 is what lock treats as the end of the game.
            if (!path || restrow(cells, g, x) <= 0) {
                continue;
            }
            const double r = rate(cells, piece, dir, x, max);
            // Strictly greater, so equal ratings keep the fewest turns and then the leftmost
            // column; the square, alike in all four orientations, is never turned.
            if (r > best) {
                best = r;
                place.dir = dir;
                place.x = x;
            }
        }
    }
    return place;
}

Well emptywell()
{
    Well well;
    well.fill(std::string(width, '.'));
    return well;
}

Grid grid(int shape, int dir)
{
    Grid g = shapes[shape];
    for (int i = 0; i < dir; ++i) {
        g = turned(g);
    }
    return g;
}

bool fits(const Well& well, const Grid& piece, int x, int y)
{
    // Negative positions are refused outright, even where the piece's own edge cells are empty.
    if (x < 0 || y < 0) {
        return false;
    }
    for (int j = 0; j < static_cast<int>(piece.size()); ++j) {
        for (int i = 0; i < static_cast<int>(piece[j].size()); ++i) {
            // The bounds tests must stay before filled, which indexes the well unchecked.
            if (piece[j][i] == '#' && (x + i >= width || y + j >= height || filled(well, x + i, y + j))) {
                return false;
            }
        }
    }
    return true;
}

// Takes the well by value, so the caller's stays as it was. Nothing is checked here: the position
// must already fit.
Well with(Well well, const Grid& piece, int x, int y)
{
    for (int j = 0; j < static_cast<int>(piece.size()); ++j) {
        for (int i = 0; i < static_cast<int>(piece[j].size()); ++i) {
            if (piece[j][i] == '#') {
                well[static_cast<std::size_t>(y + j)][static_cast<std::size_t>(x + i)] = '#';
            }
        }
    }
    return well;
}

int clearrows(Well& well)
{
    int cleared = 0;
    // y stays put after a clear, because the row that dropped into it may be full as well: with
    // rows 17 and 18 full, row 18 is cleared twice and the result is 2.
    for (int y = height - 1; y >= 0;) {
        if (well[static_cast<std::size_t>(y)] == std::string(width, '#')) {
            for (int z = y; z >= 1; --z) {
                well[static_cast<std::size_t>(z)] = well[static_cast<std::size_t>(z - 1)];
            }
            well[0] = std::string(width, '.');
            ++cleared;
        } else {
            --y;
        }
    }
    return cleared;
}

int Generator::next()
{
    // The same recurrence as pc::randomnext.
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state / 65536 % 32768);
}

void Generator::skip(int count)
{
    for (int i = 0; i < count; ++i) {
        next();
    }
}

// Falls a row at a time and stops at the first obstacle. Row 0 itself is not tested, so 0 means
// only that row 1 is blocked.
int restrow(const Well& well, const Grid& piece, int x)
{
    int y = 0;
    while (fits(well, piece, x, y + 1)) {
        ++y;
    }
    return y;
}

OnePlayer::OnePlayer(std::uint16_t seed, int level)
    : random(seed), cells(emptywell()), lv(level), left(levelrows[level])
{
    random.skip(220); // the transition that clears the screen when the game starts
    // Scales 0..32767 to a shape from 0 to 6; 16384 gives 3.
    piece = random.next() * 7 / 32768;
    nextpiece = random.next() * 7 / 32768;
}

Step OnePlayer::lower()
{
    const Placement place = choose(cells, piece);
    if (place.dir < 0) {
        return drop(); // nowhere to go: the game ends here
    }
    return lock(place.dir, place.x, place.keys(cells, piece, player1));
}

Step OnePlayer::drop()
{
    return lock(0, 4, {"Enter"});
}

Step OnePlayer::lock(int dir, int x, std::vector<std::string> keys)
{
    Step step;
    step.shape = piece;
    step.dir = dir;
    step.x = x;
    step.keys = std::move(keys);
    const Grid g = grid(piece, dir);
    step.y = restrow(cells, g, x);
    // Returns before the well, the pieces or the generator are touched.
    if (step.y <= 0) {
        step.over = true; // it cannot leave the top row
        return step;
    }
    cells = with(cells, g, x, step.y);
    step.cleared = clearrows(cells);
    // Surplus rows count towards the next level: with 2 left on level 0, clearing 4 leads to level
    // 1 with 15 - 2 = 13 left. Level 9 is followed by level 0.
    if (left <= step.cleared) {
        lv = lv == 9 ? 0 : lv + 1;
        left = levelrows[lv] + (left - step.cleared);
    } else {
        left -= step.cleared;
    }
    // lv has already moved on here, so a single row that completes level 0 earns 100 x 2.
    points += rowpoints[step.cleared] * (lv + 1);
    piece = nextpiece;
    nextpiece = random.next() * 7 / 32768;
    // Must follow the draw of nextpiece, or that draw would get a later value.
    if (step.cleared == 4) {
        random.skip(10); // the shake that follows: two values in each of its five steps
    }
    return step;
}

TwoPlayer::TwoPlayer(std::uint16_t seed, int level, bool kill, bool shared)
    : random(seed), kill(kill), shared(shared),
      first(level), cells{emptywell(), emptywell()}, lv{level, level}, left{levelrows[level], levelrows[level]}
{
    random.skip(220); // the transition that clears the screen when the game starts
    for (int p = 0; p < 2; ++p) {
        piece[p] = draw();
        nextpiece[p] = draw();
    }
    // Player 2's own two values are drawn even so, which keeps the generator's position the same
    // with and without sharing.
    if (shared) {
        piece[1] = piece[0];
        nextpiece[1] = nextpiece[0];
    }
    shapehis = {piece[0], nextpiece[0], draw()};
}

int TwoPlayer::draw()
{
    return random.next() * 7 / 32768;
}

Step TwoPlayer::peek(int p) const
{
    // The move is played on a copy, so neither the wells nor the generator advance.
    TwoPlayer copy = *this;
    return copy.lower(p);
}

Step TwoPlayer::lower(int p)
{
    const Placement place = choose(cells[p], piece[p], usable[p]);
    if (place.dir < 0) {
        return drop(p);
    }
    return lock(p, place.dir, place.x, place.keys(cells[p], piece[p], p == 0 ? player1 : player2));
}

Step TwoPlayer::drop(int p)
{
    return lock(p, 0, 4, {(p == 0 ? player1 : player2).drop});
}

// Lists the keys that bring the piece to its resting place without locking it, and records where
// it lies so that the other player's lock can lift it.
Step TwoPlayer::rest(int p)
{
    Step step = peek(p);
    step.keys.pop_back(); // the lower that would lock it
    px[p] = step.x;
    py[p] = step.y;
    pdir[p] = step.dir;
    return step;
}

void TwoPlayer::restart(int p)
{
    // Both players draw from one generator, so a restart also shifts the other's later draws.
    piece[p] = draw();
    nextpiece[p] = draw();
    cells[p] = emptywell();
    usable[p] = 19;
    lv[p] = first;
    left[p] = levelrows[first];
    points[p] = 0;
    money[p] = 0;
}

void TwoPlayer::nextlevel(int level)
{
    for (int p = 0; p < 2; ++p) {
        lv[p] = level == 9 ? 0 : level + 1;
        left[p] = levelrows[lv[p]];
        usable[p] = 19;
        cells[p] = emptywell();
        px[p] = 4;
        py[p] = 0;
    }
}

// Clears full rows above the garbage, from the bottom up. With kill set, each cleared row either
// takes back one of the player's own garbage rows or, when there are none, pushes one into the
// other well.
int TwoPlayer::clear(int p)
{
    const int op = 1 - p;
    int trows = 0;
    const auto lowerrows = [](Well& well, int bottom) {
        for (int z = bottom; z >= 1; --z) {
            well[static_cast<std::size_t>(z)] = well[static_cast<std::size_t>(z - 1)];
        }
        well[0] = std::string(width, '.');
    };
    for (int lpy = usable[p] - 1; lpy >= 0; --lpy) {
        if (lpy >= height || cells[p][static_cast<std::size_t>(lpy)] != std::string(width, '#')) {
            continue;
        }
        lowerrows(cells[p], lpy);
        ++trows;
        if (kill) {
            // Decided anew for each row: with usable at 18, two cleared rows first remove the
            // player's last garbage row and then send one across.
            if (usable[p] == height) {
                for (int z = 0; z < height - 1; ++z) {
                    // The other well moves up a row, and its top row is lost.
                    cells[op][static_cast<std::size_t>(z)] = cells[op][static_cast<std::size_t>(z + 1)];
                }
                cells[op][height - 1] = std::string(width, '#');
                --usable[op];
            } else {
                ++usable[p];
                lowerrows(cells[p], height - 1);
                // The whole well has just dropped a row, so the scan follows it down.
                ++lpy;
            }
        }
        // Cancels the loop's decrement, so the row that moved into this place is tested too.
        ++lpy;
    }
    return trows;
}

Step TwoPlayer::lock(int p, int dir, int x, std::vector<std::string> keys)
{
    Step step;
    step.shape = piece[p];
    step.dir = dir;
    step.x = x;
    step.keys = std::move(keys);
    const Grid g = grid(piece[p], dir);
    step.y = restrow(cells[p], g, x);
    if (step.y <= 0) {
        step.over = true;
        return step;
    }
    cells[p] = with(cells[p], g, x, step.y);
    step.cleared = clear(p);
    const int op = 1 - p;
    if (kill) {
        // Garbage pushed in lifts the other player's piece until it fits again.
        const Grid other = grid(piece[op], pdir[op]);
        // Relies on px, py and pdir as rest or the last lock left them; the lift ends at row 0
        // even if the piece still does not fit.
        while (py[op] > 0 && !fits(cells[op], other, px[op], py[op])) {
            --py[op];
        }
    }
    if (left[p] <= step.cleared) {
        const int before = left[p];
        lv[p] = lv[p] == 9 ? 0 : lv[p] + 1;
        left[p] = levelrows[lv[p]] + (before - step.cleared);
    } else {
        left[p] -= step.cleared;
    }
    points[p] += rowpoints[step.cleared] * (lv[p] + 1);
    // Two rows earn 1, three earn 2 and four earn 4; fewer earn nothing.
    money[p] += step.cleared == 4 ? 4 : step.cleared > 1 ? step.cleared - 1 : 0;
    piece[p] = nextpiece[p];
    if (!shared) {
        nextpiece[p] = draw();
    } else if (tshape[p] >= tshape[op]) {
        ++tshape[p];
        nextpiece[p] = shapehis[static_cast<std::size_t>(tshape[p])];
        shapehis.push_back(draw());
    } else {
        ++tshape[p];
        nextpiece[p] = shapehis[static_cast<std::size_t>(tshape[p])];
    }
    px[p] = 4;
    py[p] = 0;
    pdir[p] = 0;
    if (step.cleared == 4) {
        random.skip(10); // the shake that follows: two values in each of its five steps
    }
    return step;
}

} // namespace autoplay
