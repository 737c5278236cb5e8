#include "game/menus.h"

#include <cctype>

#include "13h/13h.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

char sel[20][30];

void getkey(unsigned char* ch1, unsigned char* ch2)
{
    *ch2 = 0;
    *ch1 = static_cast<unsigned char>(std::toupper(pc::getch()));
    // A first read of 0 marks an extended key such as an arrow; its code needs a second read.
    if (*ch1 == 0) {
        *ch2 = static_cast<unsigned char>(pc::getch());
    }
}

int menu(const char* title, int num)
{
    int choice = 0;
    bar(60, 50, 259, 62 + 6 * num, 0);
    rectangle(60, 50, 259, 62 + 6 * num, 15);
    centre(title, 52);
    for (int lp = 0; lp < num; ++lp) {
        centre(sel[lp], 60 + 6 * lp);
    }

    unsigned char ch1 = 0;
    unsigned char ch2 = 0;
    pc::menukeys(true);
    do {
        invbar(70, 59 + 6 * choice, 249, 65 + 6 * choice, 25);
        getkey(&ch1, &ch2);
        // Takes the highlight off at the old place before choice can change; 25 and 231 add up to
        // 256, a full turn of a byte.
        invbar(70, 59 + 6 * choice, 249, 65 + 6 * choice, 231);
        // Only the extended code moves the bar, so H, K, M and P (the same numbers) do not.
        if ((ch2 == pc::key::down || ch2 == pc::key::right) && choice < num - 1) {
            ++choice;
        } else if ((ch2 == pc::key::up || ch2 == pc::key::left) && choice > 0) {
            --choice;
        }
    } while (ch1 != pc::key::enter);
    pc::menukeys(false);
    return choice;
}

namespace {

unsigned char randomcolour()
{
    // Scales 0 to 32767 down to 0 to 255: 16384 gives 128.
    return static_cast<unsigned char>(pc::rand() * 256 / 32768);
}

} // namespace

// Outlines from the centre out and then columns to the sides, each in a random colour and at once
// in black. Together they black out the whole picture: where no one watches the drawing as it goes,
// that is all that is drawn, with the colours still taken from the generator.
void cls()
{
    if (!drawingwatched()) {
        for (int flash = 0; flash < 100 + 2 * 60; ++flash) {
            randomcolour();
        }
        bar(0, 0, 319, 199, 0);
        return;
    }
    for (int lp = 0; lp < 100; ++lp) {
        rectangle(159 - lp, 99 - lp, 160 + lp, 100 + lp, randomcolour());
        rectangle(159 - lp, 99 - lp, 160 + lp, 100 + lp, 0);
    }
    for (int lp = 0; lp < 60; ++lp) {
        const unsigned char left = randomcolour();
        const unsigned char right = randomcolour();
        line(59 - lp, 0, 59 - lp, 199, left);
        line(260 + lp, 0, 260 + lp, 199, right);
        line(59 - lp, 0, 59 - lp, 199, 0);
        line(260 + lp, 0, 260 + lp, 199, 0);
    }
}
