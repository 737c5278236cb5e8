/*
 * Runs a one-player game as a loop in which each pass reads the keyboard, applies the command,
 * lets the piece fall or land when it is due, and then steps the score and the shake. A landed
 * piece is locked into the map before the rows are checked, and only then does the waiting piece
 * take its place. When no landing is possible, the end sequence shows the banner and, for a score
 * that earns a rank, takes a name. Both ways out clear the shared play state.
 */
#include "game/game1p.h"

#include <cstring>

#include "13h/13h.h"
#include "game/furniture.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/pieces.h"
#include "game/play.h"
#include "game/rows.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "mytime/mytime.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

constexpr int bkx = 109;
constexpr int bky = 8;

// The game is over: a pause on the last picture, the banner until a key, and a place in the table.
void gameover()
{
    // The steps are those of a two-player game's end, so a host sees where the player is.
    play.dead[0] = 2;
    mydelay(100);
    drawbk(bkx, "");
    bgover[0] = getclock();
    play.dead[0] = 3;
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
        play.dead[0] = 5;
        // The key that ended the banner is dropped here, or the first step of the name entry would
        // take it as a command.
        ch1 = 0;
        ch2 = 0;
        // The entry lies on the new record's row of the table: rank 1 gives y = 40, rank 3 gives
        // 64.
        while (dobgname(bkx + 20, 12 * rank + 28, 0, ch1, ch2) == 0) {
            readkey(ch1, ch2);
            mydelay(1);
        }
        writename(bgname[0], rank);
        play.dead[0] = 7;
        getkey(&ch1, &ch2);
    }
    cls();
    clearplay();
}

} // namespace

void game1p()
{
    cls();
    clearplay();
    std::memset(map[0], 0, sizeof map[0]);
    drawbk(bkx, "");
    play.pc[0] = selectpiece(player[0].set);
    play.nextpc[0] = selectpiece(player[0].set);
    newpiece(0, bkx, bky);
    displayleft(39, 38, player[0], play.nextpc[0], "");
    play.start[0] = getclock();
    play.mode = 0;

    for (;;) {
        unsigned char ch1;
        unsigned char ch2;
        readkey(ch1, ch2);

        command(0, getcom(ch1, ch2, 0), setup[0].lower != 0);
        if (falldue(0)) {
            if (checkfit(play.px[0], play.py[0] + 1, play.cpiece[0], 0) == 1) {
                ++play.py[0];
            } else if (play.py[0] == 0 || checkfit(play.px[0], play.py[0], play.cpiece[0], 0) == 0) {
                // The piece is stuck in the top row or overlaps filled cells, so it is not locked.
                gameover();
                return;
            } else {
                if (piecemoved(0)) {
                    redrawpiece(0, bkx, bky); // show it where it lands
                }
                lockpiece(0);
                checkrows(0, bkx, bky, 0, 0, 0);
                play.pc[0] = play.nextpc[0];
                play.nextpc[0] = selectpiece(player[0].set);
                displayleft(39, 38, player[0], play.nextpc[0], "");
                newpiece(0, bkx, bky);
            }
            play.lw[0] = 0;
            play.start[0] = getclock();
        }

        if (piecemoved(0)) {
            redrawpiece(0, bkx, bky);
        }
        // The panel at (39, 38) shows its score 2 to the right and 23 down, so the counter at (41,
        // 61) overwrites that number.
        dobgscore(41, 61, 0);
        dobgshake();
        mydelay(1);

        if (ch1 == pc::key::escape) {
            cls();
            clearplay();
            return;
        }
    }
}
