#include "game/rows.h"

#include "13h/13h.h"
#include "game/tumblix.h"

void scrolldown(int x1, int y1, int x2, int y2, int num)
{
    for (int y = y2; y >= y1 + num; --y) {
        for (int x = x1; x <= x2; ++x) {
            putpixel(x, y, getpixel(x, y - num));
        }
    }
    for (int y = y1; y <= y1 + num - 1; ++y) {
        for (int x = x1; x <= x2; ++x) {
            putpixel(x, y, 0);
        }
    }
}

void scrollup(int x1, int y1, int x2, int y2, int num)
{
    for (int y = y1; y <= y2 - num; ++y) {
        for (int x = x1; x <= x2; ++x) {
            putpixel(x, y, getpixel(x, y + num));
        }
    }
    for (int y = y2; y >= y2 - num + 1; --y) {
        for (int x = x1; x <= x2; ++x) {
            putpixel(x, y, 15);
        }
    }
}

namespace {

bool full(int p, int y)
{
    for (int x = 0; x < wellwidth; ++x) {
        if (map[p][x][y] == 0) {
            return false;
        }
    }
    return true;
}

// Every row from `bottom` up moves down one; row 0 becomes empty.
void lowerrows(int p, int bottom)
{
    for (int z = bottom; z >= 1; --z) {
        for (int x = 0; x < wellwidth; ++x) {
            map[p][x][z] = map[p][x][z - 1];
        }
    }
    for (int x = 0; x < wellwidth; ++x) {
        map[p][x][0] = 0;
    }
}

// A garbage row comes in at the bottom of the opponent's well and pushes everything up.
void attack(int op, int bkx2, int bky2)
{
    for (int z = 0; z < wellheight - 1; ++z) {
        for (int x = 0; x < wellwidth; ++x) {
            map[op][x][z] = map[op][x][z + 1];
        }
    }
    for (int x = 0; x < wellwidth; ++x) {
        map[op][x][wellheight - 1] = 1;
    }
    // A well that is all garbage already has nothing left to push up; painting its band would
    // cover the frame and the title above it.
    if (player[op].max > 0) {
        scrollup(bkx2 - 1, bky2, bkx2 + 99, bky2 + cellsize * player[op].max - 1, cellsize);
    }
    --player[op].max;
}

struct Reward {
    int points;
    int bucks;
};
constexpr Reward rewards[5] = {{0, 0}, {100, 0}, {300, 1}, {600, 2}, {1000, 4}};

} // namespace

void checkrows(int p, int bkx, int bky, int bkx2, int bky2, int mode)
{
    int trows = 0;
    const int op = p == 0 ? 1 : 0;

    for (int lpy = player[p].max - 1; lpy >= 0; --lpy) {
        if (lpy >= wellheight || !full(p, lpy)) {
            continue;
        }
        lowerrows(p, lpy);
        scrolldown(bkx, bky, bkx + 99, bky + cellsize * lpy + 9, cellsize);
        ++trows;
        if (mode == 2) {
            if (player[p].max == wellheight) {
                attack(op, bkx2, bky2);
            } else {
                ++player[p].max;
                lowerrows(p, wellheight - 1);
                scrolldown(bkx - 1, bky, bkx + 99, bky + 190, cellsize);
                ++lpy; // the rows above have come down twice
            }
        }
        ++lpy; // look at the same row again: it now holds the row that was above
    }

    if (player[p].rows <= trows) {
        const int oldrows = player[p].rows;
        player[p].level = static_cast<std::int8_t>(player[p].level >= 9 ? 0 : player[p].level + 1);
        player[p].rows = static_cast<std::int8_t>(rows[player[p].level] + (oldrows - trows));
    } else {
        player[p].rows = static_cast<std::int8_t>(player[p].rows - trows);
    }

    const Reward reward = rewards[trows > 4 ? 4 : trows];
    bgscore[p] = static_cast<std::int16_t>(bgscore[p] + reward.points * (player[p].level + 1));
    // Bucks are a signed byte: a long run between shops stops at 127 rather than turning negative.
    const int bucks = player[p].bucks + reward.bucks;
    player[p].bucks = static_cast<std::int8_t>(bucks > 127 ? 127 : bucks);

    if (trows == 4) {
        scroll(-bgshakex, -bgshakey);
        bgshakex = 0;
        bgshakey = 0;
        bgshakeamp += 5;
    }
}
