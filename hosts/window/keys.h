#pragma once
// A key of the window's keyboard, as SDL reports it, turned into what the PC's keyboard gives for
// it. The printable characters are not here: they come as SDL's text input, in the keyboard's own
// layout.

#include <SDL.h>

#include <cstdint>

namespace sdl {

struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t code = 0; // the extended code of a key without a character
};

// The key's control character (Enter, Escape, Tab, Backspace) or extended code; {0, 0} for any
// other key.
PcKey pckey(const SDL_Keysym& keysym);

} // namespace sdl
