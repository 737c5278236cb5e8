#include "game/play.h"

#include <cstring>

#include "13h/13h.h"
#include "game/menus.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "mytime/mytime.h"
#include "pc/pc.h"

playtype play = [] {
    playtype none{};
    none.mode = -1;
    return none;
}();

void clearplay()
{
    std::memset(&play, 0, sizeof play);
    play.mode = -1;
}

void readkey(unsigned char& ch1, unsigned char& ch2)
{
    ch1 = 0;
    ch2 = 0;
    if (pc::kbhit()) {
        getkey(&ch1, &ch2);
    }
}

void command(int i, char com, bool lower)
{
    switch (com) {
    case comlower:
        if (lower) {
            play.lw[i] = 1;
        }
        break;
    case comturn:
        play.dir[i] = static_cast<std::int8_t>((play.dir[i] + 1) % 4);
        setdir(play.pc[i], play.dir[i], play.cpiece[i]);
        // The turn is tried in place; if it does not fit, both dir and the grid go back to the
        // drawn orientation.
        if (checkfit(play.px[i], play.py[i], play.cpiece[i], i) == 0) {
            play.dir[i] = play.odir[i];
            setdir(play.pc[i], play.odir[i], play.cpiece[i]);
        }
        break;
    case comleft:
        if (checkfit(play.px[i] - 1, play.py[i], play.cpiece[i], i) == 1) {
            --play.px[i];
        }
        break;
    case comright:
        if (checkfit(play.px[i] + 1, play.py[i], play.cpiece[i], i) == 1) {
            ++play.px[i];
        }
        break;
    case comdrop:
        play.dp[i] = 1;
        break;
    default:
        break;
    }
}

bool falldue(int i)
{
    // Speed 4 gives limit times 10000; 3 shortens that to three quarters, 6 stretches it to one
    // and a half.
    const double interval = limit[player[i].level] * 10000 * player[i].speed / 4;
    return static_cast<double>(getclock() - play.start[i]) > interval || play.lw[i] != 0 || play.dp[i] != 0;
}

bool piecemoved(int i)
{
    return play.px[i] != play.opx[i] || play.py[i] != play.opy[i] || play.dir[i] != play.odir[i];
}

namespace {

// Whether the piece `shape` at (x, y) has a cell at the given cell of the field.
bool covers(const piecetype shape, int x, int y, int fieldx, int fieldy)
{
    const int column = fieldx - x;
    const int row = fieldy - y;
    return column >= 0 && column < 4 && row >= 0 && row < 4 && shape[row][column] != 0;
}

// Blacks out the cells of the piece as it was drawn and leaves its shape as it is now in cpiece.
// Where no one watches the drawing as it goes, the cells it is about to be drawn on again are left:
// a cell drawn is the same pixels as a cell blacked out, so drawn over they end the same.
void erasepiece(int i, int bkx, int bky)
{
    setdir(play.pc[i], play.odir[i], play.cpiece[i]);
    if (drawingwatched()) {
        drawpiece(bkx + cellsize * play.opx[i], bky + cellsize * play.opy[i], 0, play.cpiece[i]);
        setdir(play.pc[i], play.dir[i], play.cpiece[i]);
        return;
    }
    piecetype drawn;
    std::memcpy(drawn, play.cpiece[i], sizeof drawn);
    setdir(play.pc[i], play.dir[i], play.cpiece[i]);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const int x = play.opx[i] + column;
            const int y = play.opy[i] + row;
            if (drawn[row][column] != 0 && !covers(play.cpiece[i], play.px[i], play.py[i], x, y)) {
                drawsquare(bkx + cellsize * x, bky + cellsize * y, 0);
            }
        }
    }
}

} // namespace

void redrawpiece(int i, int bkx, int bky)
{
    erasepiece(i, bkx, bky);
    drawpiece(bkx + cellsize * play.px[i], bky + cellsize * play.py[i], col[play.pc[i]], play.cpiece[i]);
    play.opx[i] = play.px[i];
    play.opy[i] = play.py[i];
    play.odir[i] = play.dir[i];
}

void lockpiece(int i)
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (play.cpiece[i][r][c] != 0) {
                // Relies on px, py and cpiece having passed checkfit, which keeps these indexes
                // inside the map.
                map[i][play.px[i] + c][play.py[i] + r] = 1;
            }
        }
    }
}

void newpiece(int i, int bkx, int bky)
{
    // Old and new position are set alike, so piecemoved stays false until the piece moves.
    play.px[i] = play.opx[i] = 4;
    play.dp[i] = 0;
    play.dir[i] = play.odir[i] = 0;
    play.py[i] = play.opy[i] = 0;
    setdir(play.pc[i], 0, play.cpiece[i]);
    drawpiece(bkx + 40, bky, col[play.pc[i]], play.cpiece[i]);
}
