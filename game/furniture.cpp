/*
 * Draws the frame and the status panel, and advances each effect by one small step per call. An
 * effect keeps its progress in the shared bg variables, so a loop has to call it pass after pass.
 * The caller sets the banner's clock, or the entry's letter, position and blank name, before the
 * first step.
 */
#include "game/furniture.h"

#include "13h/13h.h"
#include "game/pieces.h"
#include "game/settings.h"
#include "mytime/mytime.h"
#include "pc/pc.h"

void drawbk(int x, const char* title)
{
    bar(x - 1, 2, x + 99, 197, 0);
    rectangle(x - 3, 5, x + 101, 199, 15);
    rectangle(x - 2, 6, x + 100, 198, 15);
    if (title[0] != 0) {
        line(x + 24, 2, x + 24, 8, 0);
        outtextxy(x + 25, 2, title);
    }
}

void displayleft(int x, int y, playertype player, int nextpc, const char* title)
{
    rectangle(x, y, x + 65, y + 93, 15);
    bar(x + 1, y + 1, x + 64, y + 92, 0);
    outtextxy(x + 2, y + 3, "Level");
    outintxy(x + 2, y + 9, player.level + 1);
    outtextxy(x + 2, y + 17, "Score");
    outintxy(x + 2, y + 23, player.score);
    outtextxy(x + 2, y + 31, "Rows Left");
    outintxy(x + 2, y + 37, player.rows);
    if (player.next != 0) {
        outtextxy(x + 2, y + 45, "Next:");
        piecetype grid;
        setdir(nextpc, 0, grid);
        drawpiece(x + 10, y + 52, nextpc >= 0 && nextpc < shapes ? col[nextpc] : 0, grid);
    }
    if (title[0] != 0) {
        outtextxy(x + 9, y - 4, title);
        line(x + 8, y - 4, x + 8, y + 2, 0);
        outtextxy(x + 35, y + 80, "Bucks");
        outintxy(x + 35, y + 86, player.bucks);
    }
}

void dobgscore(int x, int y, int p)
{
    // Only an exact zero stops the count, so pending points have to be a multiple of 10: 15 would
    // step to 5 and then to -5.
    if (bgscore[p] == 0) {
        return;
    }
    bgscore[p] = static_cast<std::int16_t>(bgscore[p] - 10);
    player[p].score += 10;
    outintxy(x, y, player[p].score);
}

namespace {

int shakemove()
{
    // With bgshakeamp 3, a random 16384 gives 16384 * 7 / 32768 = 3, less 3, so no move; a random
    // 0 gives -3.
    return pc::rand() * (2 * bgshakeamp + 1) / 32768 - bgshakeamp;
}

} // namespace

void dobgshake()
{
    if (bgshakeamp != 0) {
        const int dx = shakemove();
        const int dy = shakemove();
        // The moves are summed so that the pass after the last shake can scroll back by exactly
        // their total.
        bgshakex += dx;
        bgshakey += dy;
        scroll(dx, dy);
        --bgshakeamp;
    } else if (bgshakex != 0 || bgshakey != 0) {
        scroll(-bgshakex, -bgshakey);
        bgshakex = 0;
        bgshakey = 0;
    }
}

void dobgover(int x, int p)
{
    if (getclock() - bgover[p] < 500000) {
        outtextxy(x + 22, 58, "GAME OVER");
        return;
    }
    bar(x + 22, 58, x + 82, 65, 0);
    if (getclock() - bgover[p] > 1000000) {
        bgover[p] = getclock();
    }
}

char dobgname(int x, int y, int p, unsigned char ch1, unsigned char ch2)
{
    const char letter[2] = {bgalpha[p], 0};
    outtextxy(x + 6 * bgpos[p], y, letter);

    const char command = getcom(ch1, ch2, p);
    if (command == comright || command == comlower) {
        bgalpha[p] = bgalpha[p] == 'Z' ? 'A' : static_cast<char>(bgalpha[p] + 1);
    } else if (command == comleft || command == comturn) {
        bgalpha[p] = bgalpha[p] == 'A' ? 'Z' : static_cast<char>(bgalpha[p] - 1);
    } else if (command != comnone && bgpos[p] < 3) {
        bgname[p][static_cast<int>(bgpos[p])] = bgalpha[p];
        ++bgpos[p];
    }

    mydelay(1);
    // Once a letter is accepted bgpos has moved on, so this wipes the next cell and the letter
    // stays; otherwise it wipes the current cell, which makes the letter blink.
    bar(x + 6 * bgpos[p], y, x + 6 * bgpos[p] + 5, y + 5, 0);
    return bgpos[p] == 3 ? 1 : 0;
}
