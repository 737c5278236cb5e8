#include "13h/13h.h"

#include <cstdio>
#include <cstring>

#include "pc/files.h"
#include "pc/pc.h"

extern const unsigned char builtinfont[glyphs * 36];

alphatype alpha[glyphs];

void loadalpha()
{
    std::FILE* file = pc::openfile("ALPHA.SET", "rb");
    for (int g = 0; g < glyphs; ++g) {
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                // A short file reads as the end-of-file value from there on, whose low byte is 255.
                const int value = file ? std::fgetc(file) : builtinfont[36 * g + 6 * row + column];
                alpha[g][row][column] = static_cast<unsigned char>(value);
            }
        }
    }
    if (file) {
        std::fclose(file);
    }
}

void drawalpha(int x, int y, signed char num)
{
    if (num < 0 || num >= glyphs) {
        return; // a character without a glyph leaves its cell as it is
    }
    const alphatype& glyph = alpha[num];
    pc::pokeblock(static_cast<unsigned>(y) * 320u + static_cast<unsigned>(x), 6, 6,
                  [&glyph](unsigned column, unsigned row, unsigned char) { return glyph[row][column]; });
}

void outtextxy(int x, int y, const char* text)
{
    for (int i = 0; text[i] != 0; ++i) {
        drawalpha(x + 6 * i, y, static_cast<signed char>(static_cast<unsigned char>(text[i]) - 32));
    }
}

void cstr(std::int32_t num, char* str)
{
    char digits[33];
    int first = sizeof digits;
    // The magnitude is taken unsigned so that the most negative number has one too.
    std::uint32_t magnitude = static_cast<std::uint32_t>(num);
    if (num < 0) {
        *str++ = '-';
        magnitude = 0u - magnitude;
    }
    do {
        digits[--first] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::memcpy(str, digits + first, sizeof digits - first);
    str[sizeof digits - first] = 0;
}

void outintxy(int x, int y, std::int32_t num)
{
    char text[12]; // room for every 32-bit number
    cstr(num, text);
    outtextxy(x, y, text);
}

void centre(const char* text, int y)
{
    const int length = static_cast<int>(std::strlen(text));
    outtextxy((320 - 6 * length) / 2, y, text);
}
