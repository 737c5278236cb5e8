#pragma once
// A key of the window's keyboard, as SDL reports it, turned into what the PC's keyboard gives for
// it. The printable characters are not here: they come as SDL's text input, in the keyboard's own
// layout.

#include <SDL.h>

#include "hosts/keynames.h"

namespace sdl {

// The key's control character (Enter, Escape, Tab, Backspace) or extended code; {0, 0} for any
// other key.
pc::KeyCode pckey(const SDL_Keysym& keysym);

} // namespace sdl
