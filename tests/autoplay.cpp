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
constexpr int rowpoints[5] = {0, 100, 300, 600, 1000};

// A quarter turn anticlockwise as seen on the screen: the right column becomes the top row.
Grid turned(const Grid& g)
{
    const int h = static_cast<int>(g.size());
    const int w = static_cast<int>(g[0].size());
    Grid result(static_cast<std::size_t>(w), std::string(static_cast<std::size_t>(h), '.'));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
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
                result[static_cast<std::size_t>(x)] = height - y;
                break;
            }
        }
    }
    return result;
}

} // namespace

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
    if (x < 0 || y < 0) {
        return false;
    }
    for (int j = 0; j < static_cast<int>(piece.size()); ++j) {
        for (int i = 0; i < static_cast<int>(piece[j].size()); ++i) {
            if (piece[j][i] == '#' && (x + i >= width || y + j >= height || filled(well, x + i, y + j))) {
                return false;
            }
        }
    }
    return true;
}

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
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state / 65536 % 32768);
}

void Generator::skip(int count)
{
    for (int i = 0; i < count; ++i) {
        next();
    }
}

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
    piece = random.next() * 7 / 32768;
    nextpiece = random.next() * 7 / 32768;
}

// How good the well looks with the piece locked at column x: low, flat and without holes.
double OnePlayer::rate(int dir, int x) const
{
    const Grid g = grid(piece, dir);
    Well after = with(cells, g, x, restrow(cells, g, x));
    const int lines = clearrows(after);
    const std::array<int, width> h = heights(after);
    int total = 0;
    int bumps = 0;
    int holes = 0;
    for (int c = 0; c < width; ++c) {
        total += h[static_cast<std::size_t>(c)];
        if (c > 0) {
            bumps += std::abs(h[static_cast<std::size_t>(c)] - h[static_cast<std::size_t>(c - 1)]);
        }
        for (int y = height - h[static_cast<std::size_t>(c)]; y < height; ++y) {
            holes += filled(after, c, y) ? 0 : 1;
        }
    }
    return -0.51 * total + 0.76 * lines - 0.36 * holes - 0.18 * bumps;
}

Step OnePlayer::lower()
{
    double best = -std::numeric_limits<double>::infinity();
    int bestdir = -1;
    int bestx = 0;
    for (int dir = 0; dir < 4; ++dir) {
        // The turns are made where the piece appears, one by one, and each must fit there.
        bool turnable = true;
        for (int d = 1; d <= dir; ++d) {
            turnable = turnable && fits(cells, grid(piece, d), 4, 0);
        }
        if (!turnable) {
            break;
        }
        const Grid g = grid(piece, dir);
        for (int x = 0; x < width; ++x) {
            bool path = true;
            for (int c = std::min(x, 4); c <= std::max(x, 4); ++c) {
                path = path && fits(cells, g, c, 0);
            }
            if (!path || restrow(cells, g, x) <= 0) {
                continue;
            }
            const double r = rate(dir, x);
            if (r > best) {
                best = r;
                bestdir = dir;
                bestx = x;
            }
        }
    }
    if (bestdir < 0) {
        return drop(); // nowhere to go: the game ends here
    }
    std::vector<std::string> keys(static_cast<std::size_t>(bestdir), "Up");
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(bestx - 4)), bestx < 4 ? "Left" : "Right");
    keys.insert(keys.end(), static_cast<std::size_t>(restrow(cells, grid(piece, bestdir), bestx) + 1), "Down");
    return lock(bestdir, bestx, keys);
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
    if (step.y <= 0) {
        step.over = true; // it cannot leave the top row
        return step;
    }
    cells = with(cells, g, x, step.y);
    step.cleared = clearrows(cells);
    if (left <= step.cleared) {
        lv = lv == 9 ? 0 : lv + 1;
        left = levelrows[lv] + (left - step.cleared);
    } else {
        left -= step.cleared;
    }
    points += rowpoints[step.cleared] * (lv + 1);
    piece = nextpiece;
    nextpiece = random.next() * 7 / 32768;
    if (step.cleared == 4) {
        random.skip(10); // the shake that follows: two values in each of its five steps
    }
    return step;
}

} // namespace autoplay
