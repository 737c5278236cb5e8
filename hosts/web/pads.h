#pragma once
// Gamepads in a page, through the browser's Gamepad API, mapped as hosts/pads/padmap.h says: the
// page lists the pads with the standard layout, and this looks at them while any is plugged in.

#include <vector>

#include "game/settings.h"
#include "hosts/pads/padmap.h"

namespace web {

class Pads {
public:
    // Takes in the pads the page has (the first for player 1, the next for player 2), lets go of
    // those pulled out, and puts what they pressed into the key buffer. `menu`: the game is in one
    // of its menus. While `paused` nothing is put there: true when something was pressed.
    bool poll(bool menu, bool paused);
    // Whether a pad is plugged in, or the page has one for us: then the host looks again at
    // wake() at the latest.
    bool any() const;
    pads::Clock::time_point wake() const;

private:
    struct Pad {
        int id; // the page's index of it
        int player;
        pads::Pad state;
    };

    std::vector<Pad> list;
    pads::Clock::time_point lastlook{};
    bool tablesread = false;
    setuptype tables[2]{};
};

} // namespace web
