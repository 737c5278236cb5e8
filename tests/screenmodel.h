#pragma once
// The picture a test expects, built from the screen geometry with plain loops, and a font in
// which every pixel of glyph g has colour g + 1, so that each character cell shows which
// character it holds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "13h/13h.h"
#include "pc/pc.h"

namespace screenmodel {

inline void solidfont()
{
    for (int g = 0; g < glyphs; ++g) {
        for (int column = 0; column < 6; ++column) {
            for (int row = 0; row < 6; ++row) {
                alpha[g][row][column] = static_cast<unsigned char>(g + 1);
            }
        }
    }
}

// The colour of every pixel of character ch under solidfont().
inline unsigned char glyphcolour(char ch)
{
    return static_cast<unsigned char>(ch - 32 + 1);
}

// Fills the whole window with a pattern that no drawing of ours produces, so that whatever a
// call does not touch is still recognisable afterwards.
inline void scribble()
{
    for (unsigned i = 0; i < pc::windowsize; ++i) {
        pc::poke(i, static_cast<unsigned char>(200 + i % 13));
    }
}

class Picture {
public:
    explicit Picture(std::vector<unsigned char> start) : pixels(std::move(start)) {}

    unsigned char& at(int x, int y) { return pixels[static_cast<unsigned>(320 * y + x) & 0xFFFFu]; }

    void fill(int x1, int y1, int x2, int y2, unsigned char c)
    {
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                at(x, y) = c;
            }
        }
    }

    void outline(int x1, int y1, int x2, int y2, unsigned char c)
    {
        fill(x1, y1, x2, y1, c);
        fill(x1, y2, x2, y2, c);
        fill(x1, y1, x1, y2, c);
        fill(x2, y1, x2, y2, c);
    }

    void text(int x, int y, const std::string& text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            fill(x + 6 * static_cast<int>(i), y, x + 6 * static_cast<int>(i) + 5, y + 5, glyphcolour(text[i]));
        }
    }

    void number(int x, int y, long value) { text(x, y, std::to_string(value)); }

    // One cell of a piece: a 9 x 9 outline with a 5 x 5 dot in its middle.
    void cell(int x, int y, unsigned char c)
    {
        outline(x, y, x + 8, y + 8, c);
        fill(x + 2, y + 2, x + 6, y + 6, c);
    }

    // A well's frame at origin x, cleared inside, its title breaking the top lines.
    void well(int x, const std::string& title)
    {
        fill(x - 1, 2, x + 99, 197, 0);
        outline(x - 3, 5, x + 101, 199, 15);
        outline(x - 2, 6, x + 100, 198, 15);
        if (!title.empty()) {
            fill(x + 24, 2, x + 24, 8, 0);
            text(x + 25, 2, title);
        }
    }

    const std::vector<unsigned char>& bytes() const { return pixels; }

private:
    std::vector<unsigned char> pixels;
};

// Compares the whole window and names the first pixels that differ.
inline ::testing::AssertionResult same(const std::vector<unsigned char>& actual, const Picture& expected)
{
    const auto& want = expected.bytes();
    std::ostringstream differences;
    int count = 0;
    for (unsigned i = 0; i < want.size(); ++i) {
        if (actual[i] != want[i]) {
            if (count < 8) {
                differences << "\n  (" << i % 320 << ", " << i / 320 << "): " << int{actual[i]} << ", expected "
                            << int{want[i]};
            }
            ++count;
        }
    }
    if (count == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << count << " pixels differ" << differences.str();
}

} // namespace screenmodel
