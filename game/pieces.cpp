/*
 * Turns shape numbers into 4 x 4 grids and works on those grids. A grid is built by setdir from
 * the shape table; checkfit and drawpiece then take it at a given position, so a move can be
 * tested before anything is drawn. The shape numbers come from selectpiece.
 */
#include "game/pieces.h"

#include "13h/13h.h"
#include "game/tumblix.h"
#include "pc/pc.h"

void setdir(int p, int dir, piecetype cpiece)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            cpiece[row][column] = 0;
        }
    }
    // An unknown shape leaves the grid empty.
    if (p < 0 || p >= shapes) {
        return;
    }
    const int w = lx[p];
    const int h = ly[p];
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const unsigned char v = piece[p][y][x];
            // With w 3 and h 2, the top right cell (x 2, y 0) goes to row 0, column 0 in case 1
            // and to row 2, column 1 in case 3.
            switch (dir) {
            case 0:
                cpiece[y][x] = v;
                break;
            case 1:
                cpiece[w - 1 - x][y] = v;
                break;
            case 2:
                cpiece[y][x] = piece[p][h - 1 - y][w - 1 - x];
                break;
            case 3:
                cpiece[x][h - 1 - y] = v;
                break;
            default:
                break;
            }
        }
    }
}

char checkfit(int x, int y, const piecetype cpiece, int p)
{
    if (x < 0 || y < 0) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (cpiece[j][i] == 0) {
                continue;
            }
            // The bounds are tested before map is read. The usable height is max, which garbage
            // rows reduce.
            if (x + i >= wellwidth || y + j >= player[p].max || y + j >= wellheight) {
                return 0;
            }
            if (map[p][x + i][y + j] != 0) {
                return 0;
            }
        }
    }
    return 1;
}

void drawsquare(int x, int y, unsigned char c)
{
    rectangle(x, y, x + 8, y + 8, c);
    bar(x + 2, y + 2, x + 6, y + 6, c);
}

void drawpiece(int x, int y, unsigned char c, const piecetype cpiece)
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (cpiece[j][i] != 0) {
                drawsquare(x + cellsize * i, y + cellsize * j, c);
            }
        }
    }
}

char selectpiece(int set)
{
    const std::int32_t r = pc::rand();
    switch (set) {
    case 1:
        return static_cast<char>(r * 10 / 32768);
    case 2: {
        // Draws 7 to 9 become shapes 10 to 12: r 32767 gives k 9 and shape 12, so this set skips 7
        // to 9.
        const std::int32_t k = r * 10 / 32768;
        return static_cast<char>(k <= 6 ? k : k + 3);
    }
    default:
        // Normal, and also what a set number the game does not know plays as.
        return static_cast<char>(r * 7 / 32768);
    }
}
