#pragma once
// Pictures of the screen as indexed PNG files in the standard palette.

#include <cstdint>
#include <string>

#include "pc/pc.h"

namespace pc {

// Writes the 320 x 200 picture to `path`, through a temporary file so that no half file is left.
// False, with nothing written, when it cannot.
bool writepng(const std::string& path, const unsigned char picture[picturesize]);

// Writes a `size` x `size` picture of red, green, blue and alpha bytes in the same way.
bool writergbapng(const std::string& path, int size, const std::uint8_t* pixels);

} // namespace pc
