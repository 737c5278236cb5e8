#include "game/game2p.h"

#include <cstdint>
#include <cstring>

#include "13h/13h.h"
#include "game/furniture.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/pieces.h"
#include "game/play.h"
#include "game/rows.h"
#include "game/sequence.h"
#include "game/settings.h"
#include "game/shop.h"
#include "game/tumblix.h"
#include "mytime/mytime.h"
#include "pc/keyboard.h"

namespace {

// Player 1 on the right, player 2 on the left, their panels one above the other between the wells.
constexpr int bkx[2] = {206, 15};
constexpr int bky[2] = {8, 8};
constexpr int dlx[2] = {127, 127};
constexpr int dly[2] = {5, 106};
const char* const title[2] = {"Player 1", "Player 2"};

constexpr int race = 1;
constexpr int kill = 2;

int other(int i)
{
    return i == 0 ? 1 : 0;
}

void drawpanel(int i)
{
    displayleft(dlx[i], dly[i], player[i], play.nextpc[i], title[i]);
}

// Rows cleared by player i may move the pixels of the opponent's well: the opponent's piece comes
// off the picture first, and afterwards goes back as high as garbage rows pushed in from below
// have lifted it.
void clearrows(int i)
{
    const int i2 = other(i);
    const std::int16_t pending = bgscore[i];
    if (play.mode == kill) {
        drawpiece(bkx[i2] + cellsize * play.px[i2], bky[i2] + cellsize * play.py[i2], 0, play.cpiece[i2]);
    }
    checkrows(i, bkx[i], bky[i], bkx[i2], bky[i2], play.mode);
    // One call earns at most 10,000 points, so the change of the 16-bit count is exact.
    play.earned[i] += static_cast<std::uint16_t>(bgscore[i] - pending);
    if (play.mode == kill) {
        while (play.py[i2] > 0 && checkfit(play.px[i2], play.py[i2], play.cpiece[i2], i2) == 0) {
            --play.py[i2];
            --play.opy[i2];
        }
        drawpiece(bkx[i2] + cellsize * play.px[i2], bky[i2] + cellsize * play.py[i2], col[play.pc[i2]],
                  play.cpiece[i2]);
    }
}

// The level both players play at has been passed: the shop, then both start the next level in
// empty wells.
void nextlevel(int i)
{
    int x[2] = {bkx[0], bkx[1]};
    int panelx[2] = {dlx[0], dlx[1]};
    int panely[2] = {dly[0], dly[1]};
    shop(x, panelx, panely);
    play.olevel = static_cast<std::int8_t>(play.olevel >= 9 ? 0 : play.olevel + 1);
    for (int p = 0; p < 2; ++p) {
        player[p].level = play.olevel;
        player[p].rows = rows[play.olevel];
        player[p].max = wellheight;
        std::memset(map[p], 0, sizeof map[p]);
        drawbk(bkx[p], title[p]);
        drawpanel(p);
        play.px[p] = 4;
        play.py[p] = 0;
    }
    // The other player's piece goes on from the top; drawn there now, it is in view even if it has
    // not moved by the time its turn comes.
    const int i2 = other(i);
    drawpiece(bkx[i2] + cellsize * play.px[i2], bky[i2], col[play.pc[i2]], play.cpiece[i2]);
    play.opx[i2] = play.px[i2];
    play.opy[i2] = play.py[i2];
}

// Player i's piece is due to fall and does not fit a row lower. False when that ends the game.
bool land(int i)
{
    if (play.py[i] == 0 || checkfit(play.px[i], play.py[i], play.cpiece[i], i) == 0) {
        play.dead[i] = 1;
        if (play.mode == kill) {
            play.dead[other(i)] = 1;
        }
        return false;
    }
    if (piecemoved(i)) {
        redrawpiece(i, bkx[i], bky[i]); // show it where it lands
    }
    lockpiece(i);
    clearrows(i);
    if (play.mode == kill && setup[1].buy != 0 && player[i].level != play.olevel) {
        nextlevel(i);
    }
    play.pc[i] = play.nextpc[i];
    nextpiece(i);
    drawpanel(i);
    newpiece(i, bkx[i], bky[i]);
    return true;
}

void turn(int i, unsigned char ch1, unsigned char ch2)
{
    command(i, getcom(ch1, ch2, i), player[i].lower != 0);
    if (falldue(i)) {
        if (checkfit(play.px[i], play.py[i] + 1, play.cpiece[i], i) == 1) {
            ++play.py[i];
        } else if (!land(i)) {
            return;
        }
        play.lw[i] = 0;
        play.start[i] = getclock();
    }
    if (piecemoved(i)) {
        redrawpiece(i, bkx[i], bky[i]);
    }
    dobgscore(dlx[i] + 2, dly[i] + 23, i);
}

// A race player whose game is over plays again at once, from the first level of the settings.
void restart(int i)
{
    drawbk(bkx[i], title[i]);
    play.pc[i] = static_cast<std::int8_t>(selectpiece(player[i].set));
    play.nextpc[i] = static_cast<std::int8_t>(selectpiece(player[i].set));
    std::memset(map[i], 0, sizeof map[i]);
    play.lw[i] = 0;
    newpiece(i, bkx[i], bky[i]);
    play.start[i] = getclock();
    play.dead[i] = 0;
    initplayer(i + 1);
    play.earned[i] = 0;
    drawpanel(i);
}

bool playerskey(int i, unsigned char ch1, unsigned char ch2)
{
    return getcom(ch1, ch2, i) != comnone;
}

// One step of the end of player i's game. False when the kill game is over for both.
bool aftergame(int i, unsigned char ch1, unsigned char ch2)
{
    switch (play.dead[i]) {
    case 1:
        play.start[i] = getclock();
        // Every point the game gave, at once: the 16-bit pending count may have run past its range.
        // The panel stays as the counter left it.
        player[i].score = play.earned[i];
        play.dead[i] = 2;
        break;
    case 2:
        if (getclock() - play.start[i] > 1000000) {
            drawbk(bkx[i], title[i]);
            bgover[i] = getclock();
            play.dead[i] = 3;
        }
        break;
    case 3:
        dobgover(bkx[i], i);
        if (playerskey(i, ch1, ch2)) {
            play.dead[i] = 4;
        }
        break;
    case 4:
        play.chigh[i] = static_cast<std::int8_t>(checkhighscore(player[i].score));
        if (play.chigh[i] != 0) {
            const int i2 = other(i);
            if ((play.dead[i2] == 5 || play.dead[i2] == 6) && player[i2].score == player[i].score) {
                ++play.above[i2]; // the later of two equal scores ranks above the earlier
            }
            play.above[i] = 0;
            insertscore(player[i].score, player[i].level, play.chigh[i]);
            displayhighscore(bkx[i]);
            bgpos[i] = 0;
            std::strcpy(bgname[i], "   ");
            bgalpha[i] = 'A';
            play.dead[i] = 5;
        } else {
            play.dead[i] = 10;
        }
        break;
    case 5:
        if (dobgname(bkx[i] + 20, play.chigh[i] * 12 + 28, i, ch1, ch2) != 0) {
            play.dead[i] = 6;
        }
        break;
    case 6: {
        // The other player may have entered a score above this one meanwhile, which the lookup
        // finds; or an equal one, which it would take for this player's own.
        int rank = checkhighscore(player[i].score);
        if (rank != 0) {
            rank += play.above[i];
        }
        if (rank != 0 && rank <= 10) {
            writename(bgname[i], rank);
        }
        play.dead[i] = 7;
        break;
    }
    case 7:
        if (playerskey(i, ch1, ch2)) {
            play.dead[i] = 10;
        }
        break;
    default:
        break;
    }
    if (play.dead[i] == 10) {
        if (play.mode == race) {
            restart(i);
        } else if (play.dead[other(i)] == 10) {
            return false;
        }
    }
    return true;
}

} // namespace

void game2p(int mode)
{
    cls();
    clearplay();
    for (int i = 0; i < 2; ++i) {
        drawbk(bkx[i], title[i]);
        firstpieces(i);
        drawpanel(i);
        std::memset(map[i], 0, sizeof map[i]);
        newpiece(i, bkx[i], bky[i]);
        play.start[i] = getclock();
    }
    startsequence();
    play.olevel = player[0].level;
    play.mode = static_cast<std::int8_t>(mode);

    for (;;) {
        unsigned char ch1;
        unsigned char ch2;
        readkey(ch1, ch2);
        for (int i = 0; i < 2; ++i) {
            if (play.dead[i] == 0) {
                turn(i, ch1, ch2);
            } else if (!aftergame(i, ch1, ch2)) {
                clearplay(); // the menu comes up over the last picture
                return;
            }
        }
        dobgshake();
        mydelay(1);
        if (ch1 == pc::key::escape) {
            cls();
            clearplay();
            return;
        }
    }
}
