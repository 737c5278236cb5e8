#pragma once
// The VGA's default 256-colour palette as its DAC holds it (6 bits a component): the 16 EGA
// colours, 16 greys, nine rings of 24 hues (three intensities by three saturations), 8 black.

#include <array>
#include <cstdint>

namespace pc {

using Rgb = std::array<std::uint8_t, 3>;

extern const std::array<Rgb, 256> vgapalette;

// A 6-bit DAC component widened to 8 bits (63 becomes 255).
constexpr std::uint8_t dac8(std::uint8_t component)
{
    return static_cast<std::uint8_t>((component * 255 + 31) / 63);
}

} // namespace pc
