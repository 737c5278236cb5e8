#include "game/game1p.h"

#include <cstring>

#include "13h/13h.h"
#include "game/furniture.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/pieces.h"
#include "game/rows.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "mytime/mytime.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

constexpr int bkx = 109;
constexpr int bky = 8;

// The falling piece and where it is drawn; at the end of every pass the two agree.
struct Falling {
    char pc;
    char nextpc;
    piecetype cpiece;
    int px, py;
    int opx, opy;
    int dir, odir;
};

void redraw(Falling& f)
{
    setdir(f.pc, f.odir, f.cpiece);
    drawpiece(bkx + cellsize * f.opx, bky + cellsize * f.opy, 0, f.cpiece);
    setdir(f.pc, f.dir, f.cpiece);
    drawpiece(bkx + cellsize * f.px, bky + cellsize * f.py, col[static_cast<int>(f.pc)], f.cpiece);
    f.opx = f.px;
    f.opy = f.py;
    f.odir = f.dir;
}

bool moved(const Falling& f)
{
    return f.px != f.opx || f.py != f.opy || f.dir != f.odir;
}

void readkey(unsigned char& ch1, unsigned char& ch2)
{
    ch1 = 0;
    ch2 = 0;
    if (pc::kbhit()) {
        getkey(&ch1, &ch2);
    }
}

// The game is over: a pause on the last picture, the banner until a key, and a place in the table.
void gameover()
{
    mydelay(100);
    drawbk(bkx, "");
    bgover[0] = getclock();
    while (!pc::kbhit()) {
        dobgover(bkx, 0);
    }
    unsigned char ch1 = 0;
    unsigned char ch2 = 0;
    getkey(&ch1, &ch2);

    const int rank = checkhighscore(player[0].score);
    if (rank != 0) {
        insertscore(player[0].score, player[0].level, rank);
        displayhighscore(bkx);
        bgpos[0] = 0;
        std::strcpy(bgname[0], "   ");
        bgalpha[0] = 'A';
        ch1 = 0;
        ch2 = 0;
        while (dobgname(bkx + 20, 12 * rank + 28, 0, ch1, ch2) == 0) {
            readkey(ch1, ch2);
            mydelay(1);
        }
        writename(bgname[0], rank);
        getkey(&ch1, &ch2);
    }
    cls();
}

} // namespace

void game1p()
{
    Falling f{};
    cls();
    std::memset(map[0], 0, sizeof map[0]);
    drawbk(bkx, "");
    f.px = f.opx = 4;
    f.py = f.opy = 0;
    bool lw = false;
    bool dp = false;
    f.pc = selectpiece(player[0].set);
    f.nextpc = selectpiece(player[0].set);
    setdir(f.pc, 0, f.cpiece);
    drawpiece(bkx + cellsize * f.px, bky + cellsize * f.py, col[static_cast<int>(f.pc)], f.cpiece);
    displayleft(39, 38, player[0], f.nextpc, "");
    uclock_t start = getclock();

    for (;;) {
        unsigned char ch1;
        unsigned char ch2;
        readkey(ch1, ch2);

        switch (getcom(ch1, ch2, 0)) {
        case comlower:
            if (setup[0].lower != 0) {
                lw = true;
            }
            break;
        case comturn:
            f.dir = (f.dir + 1) % 4;
            setdir(f.pc, f.dir, f.cpiece);
            if (checkfit(f.px, f.py, f.cpiece, 0) == 0) {
                f.dir = f.odir;
                setdir(f.pc, f.odir, f.cpiece);
            }
            break;
        case comleft:
            if (checkfit(f.px - 1, f.py, f.cpiece, 0) == 1) {
                --f.px;
            }
            break;
        case comright:
            if (checkfit(f.px + 1, f.py, f.cpiece, 0) == 1) {
                ++f.px;
            }
            break;
        case comdrop:
            dp = true;
            break;
        default:
            break;
        }

        const double interval = limit[player[0].level] * 10000 * player[0].speed / 4;
        if (static_cast<double>(getclock() - start) > interval || lw || dp) {
            if (checkfit(f.px, f.py + 1, f.cpiece, 0) == 1) {
                ++f.py;
            } else if (f.py == 0 || checkfit(f.px, f.py, f.cpiece, 0) == 0) {
                gameover();
                return;
            } else {
                if (moved(f)) {
                    redraw(f); // show it where it lands
                }
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        if (f.cpiece[j][i] != 0) {
                            map[0][f.px + i][f.py + j] = 1;
                        }
                    }
                }
                checkrows(0, bkx, bky, 0, 0, 0);
                f.pc = f.nextpc;
                f.nextpc = selectpiece(player[0].set);
                displayleft(39, 38, player[0], f.nextpc, "");
                f.px = f.opx = 4;
                dp = false;
                f.dir = f.odir = 0;
                f.py = f.opy = 0;
                setdir(f.pc, 0, f.cpiece);
                drawpiece(bkx + 40, bky, col[static_cast<int>(f.pc)], f.cpiece);
            }
            lw = false;
            start = getclock();
        }

        if (moved(f)) {
            redraw(f);
        }
        dobgscore(41, 61, 0);
        dobgshake();
        mydelay(1);

        if (ch1 == pc::key::escape) {
            cls();
            return;
        }
    }
}
