/*
 * Brings the program up in graphics mode, then loops over the main menu, starting a game, the
 * setup menu or the score table for each choice until the last entry ends the loop.
 */
#include "game/main.h"

#include <cstring>

#include "13h/13h.h"
#include "game/game1p.h"
#include "game/game2p.h"
#include "game/highscore.h"
#include "game/menus.h"
#include "game/settings.h"
#include "mytime/mytime.h"
#include "pc/pc.h"

int gamemain()
{
    setmode(0x13);
    pc::srand(static_cast<std::uint16_t>(pc::time()));
    loadalpha();
    loadsetup();
    resetclock();
    getclock();

    static const char* const entries[6] = {
        "1 Player Game", "2 Player Game - Race", "2 Player Game - Kill", "Setup", "View High Scores", "Exit",
    };
    int choice = 0;
    do {
        // The setup menu writes its own entries into the same sel, so the texts are copied in
        // again on every pass.
        for (int i = 0; i < 6; ++i) {
            std::strcpy(sel[i], entries[i]);
        }
        choice = menu("MAIN MENU", 6);
        switch (choice) {
        case 0:
            initplayer(0);
            game1p();
            break;
        case 1:
        case 2:
            initplayer(1);
            initplayer(2);
            // The menu index is also the game mode: 1 race, 2 kill.
            game2p(choice);
            break;
        case 3:
            setsetup();
            break;
        case 4: {
            displayhighscore(109);
            unsigned char ch1 = 0;
            unsigned char ch2 = 0;
            getkey(&ch1, &ch2);
            cls();
            break;
        }
        default:
            break;
        }
    } while (choice != 5);

    cls();
    setmode(3);
    return 0;
}
