/*
 * Turns coordinates into byte offsets in the video window and leaves the pixel work to the pc
 * layer. Nothing is clipped. The line and rectangle code puts its corners in order itself, while
 * the filled areas need the top left corner first. Panning moves no pixels: it changes `slide` and
 * reprograms the display start, so drawing offsets stay the same whatever is shown.
 */
#include "13h/13h.h"

#include <algorithm>
#include <cstdlib>

#include "pc/pc.h"

std::uint16_t slide = 0;

namespace {

// Unsigned arithmetic lets coordinates off the screen run into neighbouring rows: (320, 0) and (0,
// 1) both give 320, and (-1, 1) gives 319.
unsigned offset(int x, int y)
{
    return static_cast<unsigned>(y) * 320u + static_cast<unsigned>(x);
}

// How many pixels from `from` to `to`, both included; none when `to` is below `from`.
unsigned runlength(int from, int to)
{
    return to < from ? 0u : static_cast<unsigned>(to - from) + 1u;
}

} // namespace

void setmode(unsigned char mode)
{
    pc::setvideomode(mode);
}

void putpixel(int x, int y, unsigned char c)
{
    pc::poke(offset(x, y), c);
}

unsigned char getpixel(int x, int y)
{
    return pc::peek(offset(x, y));
}

void line(int x1, int y1, int x2, int y2, unsigned char c)
{
    // Both ends are set outright, here and after the loop, because truncating the rounded float
    // result can miss them.
    putpixel(x1, y1, c);
    if (x1 == x2) {
        const int top = std::min(y1, y2);
        pc::fill(offset(x1, top), 1, runlength(top, std::max(y1, y2)), c);
    } else if (y1 == y2) {
        const int left = std::min(x1, x2);
        pc::fill(offset(left, y1), runlength(left, std::max(x1, x2)), 1, c);
    } else if (std::abs(x1 - x2) >= std::abs(y1 - y2)) {
        // Stepping along the longer axis leaves no gaps, and x2 - x1 cannot be zero here. From (0,
        // 0) to (4, 2), m is 0.5 and the rows are 0, 0, 1, 1, 2.
        const float m = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
        const float b = static_cast<float>(y1 - static_cast<double>(m) * x1);
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
            putpixel(x, static_cast<int>(static_cast<double>(m) * x + b), c);
        }
    } else {
        const float m = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
        const float b = static_cast<float>(x1 - static_cast<double>(m) * y1);
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            putpixel(static_cast<int>(static_cast<double>(m) * y + b), y, c);
        }
    }
    putpixel(x2, y2, c);
}

void rectangle(int x1, int y1, int x2, int y2, unsigned char c)
{
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    if (pc::frame(offset(left, top), runlength(left, std::max(x1, x2)), runlength(top, std::max(y1, y2)), c)) {
        return;
    }
    line(x1, y1, x2, y1, c);
    line(x1, y2, x2, y2, c);
    line(x1, y1, x1, y2, c);
    line(x2, y1, x2, y2, c);
}

void bar(int x1, int y1, int x2, int y2, unsigned char c)
{
    // Corners are not sorted: x2 below x1 gives a width of 0.
    pc::fill(offset(x1, y1), runlength(x1, x2), runlength(y1, y2), c);
}

void invbar(int x1, int y1, int x2, int y2, unsigned char c)
{
    // The sum wraps, so adding 256 - c restores the old colours: 250 + 10 gives 4, and 4 + 246
    // gives 250.
    pc::pokeblock(offset(x1, y1), runlength(x1, x2), runlength(y1, y2),
                  [c](unsigned, unsigned, unsigned char old) { return static_cast<unsigned char>(old + c); });
}

bool drawingwatched()
{
    return pc::videocounting;
}

void scroll(int xscroll, int yscroll)
{
    // Moving the picture right means starting earlier, wrapping at 0: scroll(1, 0) from 0 gives
    // 65535, sent as start 0x3FFF and panning 6.
    slide = static_cast<std::uint16_t>(slide - (xscroll + 320 * yscroll));
    // In this mode the start address counts 4-byte units; the panning register adds the last
    // 0 to 3 pixels, counted in half pixels.
    pc::outportb(0x3D4, 0x0D);
    pc::outportb(0x3D5, static_cast<unsigned char>((slide >> 2) & 0xFF));
    pc::outportb(0x3D4, 0x0C);
    pc::outportb(0x3D5, static_cast<unsigned char>(slide >> 10));
    // Port 0x3C0 takes index and data in turn, so without this read the index below could be taken
    // as data.
    const unsigned char dum = pc::inportb(0x3DA); // resets the attribute controller to index
    static_cast<void>(dum);
    pc::outportb(0x3C0, 0x33); // horizontal panning, picture kept on
    pc::outportb(0x3C0, static_cast<unsigned char>((slide & 3) * 2));
}
