#pragma once
// The game's icon: a well with pieces in it, drawn in the game's own cells and colours, for the
// window and for the desktop.

#include <cstdint>
#include <vector>

namespace pc {

// The icon `size` pixels square, as red, green, blue and alpha bytes, row by row; outside the
// well's frame it is transparent.
std::vector<std::uint8_t> iconpixels(int size);

} // namespace pc
