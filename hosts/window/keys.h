#pragma once
// The keys the window tells apart, whichever presenter reads the keyboard, and what the PC's
// keyboard gives for each. X11's names for them are with its presenter (x11presenter.h). The printable characters are
// not among them: they come as the keyboard's typed text, in its own layout.

#include <SDL_keycode.h>

#include <cstdint>

#include "hosts/keys/keynames.h"

namespace window {

enum class Key : std::uint8_t {
    none, // any key the window has no use for
    enter,
    escape,
    tab,
    backspace,
    space,
    up,
    down,
    left,
    right,
    home,
    end,
    pageup,
    pagedown,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    printscreen,
    pause,
};

// The key's control character (Enter, Escape, Tab, Backspace) or extended code; {0, 0} for any
// other key (Space among them: it comes as text).
pc::KeyCode pckey(Key key);

// A key as SDL reports it. Without Num Lock the keypad is the PC's second set of cursor keys.
Key sdlkey(SDL_Keycode sym, std::uint16_t mod);

} // namespace window
