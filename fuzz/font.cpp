// ALPHA.SET: the input is the file. Every glyph must hold the file's bytes (255 past its end), and
// every character drawn must paint its glyph, or nothing at all when it has none.

#include <cstdint>
#include <cstring>
#include <string>

#include "13h/13h.h"
#include "fuzz/fresh.h"
#include "hosts/headless/virtualhost.h"
#include "pc/pc.h"

namespace {

unsigned char fileglyph(const std::string& file, int g, int column, int row)
{
    const std::size_t at = static_cast<std::size_t>(36 * g + 6 * row + column);
    return at < file.size() ? static_cast<unsigned char>(file[at]) : 255;
}

unsigned char pixel(int x, int y)
{
    return pc::peek(static_cast<unsigned>(320 * y + x));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pc::VirtualHost host(0);
    freshstart(host);
    const std::string file(reinterpret_cast<const char*>(data), size);
    putfile("ALPHA.SET", data, size);
    setmode(0x13);
    loadalpha();
    for (int g = 0; g < glyphs; ++g) {
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                require(alpha[g][row][column] == fileglyph(file, g, column, row), "a glyph differs from the file");
            }
        }
    }

    // Every byte as a one-character text over a marked cell.
    constexpr unsigned char mark = 0xA5;
    for (int c = 1; c < 256; ++c) {
        const int x = 6 * (c % 50);
        const int y = 6 * (c / 50);
        bar(x, y, x + 5, y + 5, mark);
        const char text[2] = {static_cast<char>(c), 0};
        outtextxy(x, y, text);
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                const unsigned char want = c >= 32 && c <= 122 ? fileglyph(file, c - 32, column, row) : mark;
                require(pixel(x + column, y + row) == want, "a character is drawn wrongly");
            }
        }
    }

    // The whole font on one line runs on past the right edge into the next rows, as the window wraps.
    char all[glyphs + 1] = {};
    for (int g = 0; g < glyphs; ++g) {
        all[g] = static_cast<char>(32 + g);
    }
    static unsigned char model[pc::windowsize];
    for (unsigned i = 0; i < pc::windowsize; ++i) {
        model[i] = pc::peek(i);
    }
    outtextxy(0, 100, all);
    for (int g = 0; g < glyphs; ++g) {
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                model[(320 * (100 + row) + 6 * g + column) % pc::windowsize] = fileglyph(file, g, column, row);
            }
        }
    }
    for (unsigned i = 0; i < pc::windowsize; ++i) {
        require(pc::peek(i) == model[i], "a long line is drawn wrongly");
    }
    centre(all, 190);
    outintxy(0, 180, INT32_MIN);
    outintxy(0, 186, INT32_MAX);
    leave();
    return 0;
}
