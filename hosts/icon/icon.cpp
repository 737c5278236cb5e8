#include "hosts/icon/icon.h"

#include <algorithm>
#include <array>

#include "game/tumblix.h"
#include "pc/palette.h"

namespace pc {

namespace {

// The icon is drawn at 80 x 80 units, a unit a pixel of the game's screen: a well seven cells wide
// and deep inside a two-unit frame, its cells ten units apart as in the game.
constexpr int units = 80;
constexpr int cells = 7;
constexpr int firstcell = 5;
constexpr int cellsize = 10;
constexpr int transparent = -1;

// The shape each cell of the well belongs to, row by row from the top, for its colour: a T falling
// towards a long bar, a square, an S and a J.
constexpr int t = 0, bar = 3, square = 6, s = 5, j = 2, none = -1;
constexpr int well[cells][cells] = {
    {none, none, none, t, none, none, none},    {none, none, t, t, t, none, none},
    {none, none, none, none, none, none, none}, {bar, none, none, none, none, none, none},
    {bar, none, none, none, none, none, j},     {bar, square, square, none, s, s, j},
    {bar, square, square, s, s, j, j},
};

// Palette indices of the 80 x 80 units, or `transparent`.
std::array<int, units * units> drawunits()
{
    std::array<int, units * units> picture{};
    const auto fill = [&](int x1, int y1, int x2, int y2, int colour) {
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                picture[y * units + x] = colour;
            }
        }
    };
    fill(0, 0, units - 1, units - 1, transparent);
    fill(2, 2, units - 3, units - 3, 15); // the double frame, white
    fill(4, 4, units - 5, units - 5, 0);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const int shape = well[row][column];
            if (shape == none) {
                continue;
            }
            const int colour = col[shape];
            // A cell as the game draws it: an outline and a dot in the middle.
            const int x = firstcell + cellsize * column;
            const int y = firstcell + cellsize * row;
            fill(x, y, x + 8, y + 8, colour);
            fill(x + 1, y + 1, x + 7, y + 7, 0);
            fill(x + 2, y + 2, x + 6, y + 6, colour);
        }
    }
    return picture;
}

} // namespace

std::vector<std::uint8_t> iconpixels(int size)
{
    const std::array<int, units* units> picture = drawunits();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    // Each pixel takes the units under it by the area they cover, colours weighted by their opacity.
    const double scale = static_cast<double>(units) / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double sum[4] = {};
            const double top = py * scale, bottom = (py + 1) * scale;
            const double left = px * scale, right = (px + 1) * scale;
            for (int uy = static_cast<int>(top); uy < std::min(units, static_cast<int>(bottom) + 1); ++uy) {
                const double height = std::min<double>(bottom, uy + 1) - std::max<double>(top, uy);
                for (int ux = static_cast<int>(left); ux < std::min(units, static_cast<int>(right) + 1); ++ux) {
                    const double width = std::min<double>(right, ux + 1) - std::max<double>(left, ux);
                    const int colour = picture[uy * units + ux];
                    if (width <= 0 || height <= 0 || colour == transparent) {
                        continue;
                    }
                    const double area = width * height;
                    const Rgb& dac = vgapalette[static_cast<std::size_t>(colour)];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += area * dac8(dac[static_cast<std::size_t>(c)]);
                    }
                    sum[3] += area;
                }
            }
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
            const double covered = scale * scale;
            for (int c = 0; c < 3; ++c) {
                pixel[c] = sum[3] > 0 ? static_cast<std::uint8_t>(sum[c] / sum[3] + 0.5) : 0;
            }
            pixel[3] = static_cast<std::uint8_t>(std::min(255.0, sum[3] / covered * 255 + 0.5));
        }
    }
    return pixels;
}

} // namespace pc
