#include "pc/palette.h"

namespace pc {

namespace {

// clang-format off
constexpr std::array<Rgb, 16> ega = {{
    {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
}};

constexpr std::array<std::uint8_t, 16> greys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five component values of one ring, from its floor to its full intensity.
using Steps = std::array<std::uint8_t, 5>;
constexpr std::array<Steps, 9> rings = {{
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16},
}};
// clang-format on

// Hue h (0 to 23) goes blue, magenta, red, yellow, green, cyan and back towards blue; each of
// red, green and blue rises, holds or falls by one step every hue.
constexpr Rgb hue(const Steps& s, int h)
{
    auto level = [&](int phase) {
        const int p = ((h - phase) % 24 + 24) % 24; // 0 to 23 from where the component starts rising
        if (p < 4)
            return s[p];
        if (p < 12)
            return s[4];
        if (p < 16)
            return s[16 - p];
        return s[0];
    };
    return {level(0), level(8), level(16)};
}

constexpr std::array<Rgb, 256> build()
{
    std::array<Rgb, 256> palette{};
    for (int i = 0; i < 16; ++i) {
        palette[i] = ega[i];
        palette[16 + i] = {greys[i], greys[i], greys[i]};
    }
    for (int r = 0; r < 9; ++r) {
        for (int h = 0; h < 24; ++h) {
            palette[32 + 24 * r + h] = hue(rings[r], h);
        }
    }
    return palette;
}

} // namespace

const std::array<Rgb, 256> vgapalette = build();

} // namespace pc
