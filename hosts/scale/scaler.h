#pragma once
// The 320 x 200 picture enlarged into a window's or a page's pixels: 4:3 as on a CRT, letterboxed in black,
// with sharp pixels. Each window pixel covers a share of the picture; inside one picture pixel it
// takes that pixel's colour, across a boundary it mixes the two by how much of each it covers.
// Only what changed since the last picture is drawn again, and any part of the window can be drawn
// on its own, into a buffer of just that part.

#include <array>
#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace scale {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// The largest 4:3 rectangle centred in an output of this size.
Rect letterbox(int width, int height);

// One output pixel along an axis: the source pixel it starts in and the share of the next one,
// out of 256, that it takes.
struct Sample {
    int index = 0;
    int next = 0;
};

// How `destination` output pixels sample `source` source pixels.
std::vector<Sample> sampling(int source, int destination);

// Colours packed for the output, one per palette index; byte-wide channels in any order.
using Colours = std::array<std::uint32_t, 256>;

// 32-bit output pixels; the pitch is in bytes.
struct Pixels {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
};

class Scaler {
public:
    Scaler() = default;
    Scaler(int width, int height);

    int width() const { return outputwidth; }
    int height() const { return outputheight; }
    Rect area() const { return picture; }

    // The output rectangles to draw where `shown` differs from `previous` (the whole output, bars
    // included, without one); none when nothing differs.
    std::vector<Rect> changes(const unsigned char* shown, const unsigned char* previous);
    // Draws the output pixels of `area` into `output`, whose first pixel is the area's top-left.
    void render(Rect area, const unsigned char* shown, const Colours& colours, std::uint32_t black, Pixels output);
    // Both at once, into an output of the whole size: returns the rectangles written.
    std::vector<Rect> draw(const unsigned char* shown, const unsigned char* previous, const Colours& colours,
                           std::uint32_t black, Pixels output);

private:
    // A run of changed source rows and the columns that changed in them.
    struct Band {
        int top, bottom, left, right; // inclusive
    };

    void collectbands(const unsigned char* shown, const unsigned char* previous);
    // The output pixels that depend on the source pixels of `band`; empty if none does.
    Rect outputof(const Band& band) const;
    // Source row `row` widened over picture columns [begin, end); the last two are kept, as a
    // blended row needs both its neighbours and the next output rows mostly reuse them.
    const std::uint32_t* widened(int row, int begin, int end, const unsigned char* shown, const Colours& colours);

    int outputwidth = 0;
    int outputheight = 0;
    Rect picture;
    std::vector<Sample> columns;
    std::vector<Sample> rows;
    // For each source pixel, the first and one past the last output pixel that depend on it.
    std::vector<int> firstcolumn, endcolumn, firstrow, endrow;
    std::vector<Band> bands;
    std::array<std::vector<std::uint32_t>, 2> cache;
    std::array<int, 2> cachedrow{};
};

} // namespace scale
