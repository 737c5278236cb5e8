#pragma once
// The shown picture as a canvas takes it: 320 x 200 pixels of red, green, blue and alpha bytes in
// the standard palette, brought up to date row by row so that only the rows that changed are sent.

#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace web {

// Rows `top` up to but not including `bottom`.
struct Rows {
    unsigned top = 0;
    unsigned bottom = 0;

    bool empty() const { return top == bottom; }
};

class Frame {
public:
    // Black, as a screen is when the graphics mode is set.
    Frame();

    // Whether the pixels show `picture` already.
    bool shows(const unsigned char picture[pc::picturesize]) const;
    // Makes the pixels show `picture` and returns the rows that changed.
    Rows update(const unsigned char picture[pc::picturesize]);
    void clear();
    const std::uint8_t* rgba() const { return pixels.data(); }

private:
    std::array<unsigned char, pc::picturesize> indices{};
    std::array<std::uint8_t, pc::picturesize * 4> pixels{};
    std::array<std::array<std::uint8_t, 4>, 256> colours{};
};

} // namespace web
