// The font file, glyphs, text, numbers and centring.

#include <climits>
#include <cstring>
#include <string>

#include "13h/13h.h"
#include "tests/fixture.h"

// Six rows of six bytes a glyph: the pixel at (row, column) of glyph g is byte 36 * g + 6 * row +
// column.
extern const unsigned char builtinfont[glyphs * 36];

namespace {

class Text : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        telltalefont();
    }
    // The colour expected depends on glyph, row and column, so a shifted or transposed cell does
    // not match. Glyph 33 runs from 34 in its top left corner to 33 + 30 + 5 + 1 = 69 in its
    // bottom right.
    static bool glyphat(int x, int y, int g)
    {
        for (int column = 0; column < 6; ++column) {
            for (int row = 0; row < 6; ++row) {
                if (getpixel(x + column, y + row) != g + 6 * row + column + 1) {
                    return false;
                }
            }
        }
        return true;
    }
    // The colours glyphat expects start at 1, so a whole cell adds 36 here, even that of the
    // space.
    static int painted()
    {
        int count = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                count += getpixel(x, y) != 0;
            }
        }
        return count;
    }
    static std::string text(std::int32_t number)
    {
        // Room for the longest number, the eleven characters of -2147483648, and its terminator.
        // The '#' filling leaves no zero byte that cstr did not write itself.
        char str[12];
        std::memset(str, '#', sizeof str);
        cstr(number, str);
        return str;
    }
};

TEST_F(Text, FontFileFillsGlyphsRowByRow)
{
    // Two whole glyphs and 28 bytes of a third. Each byte is its offset plus one, so
    // alpha[1][5][5], at offset 36 + 30 + 5 = 71, reads 72.
    std::vector<unsigned char> bytes(100);
    for (int i = 0; i < 100; ++i) {
        bytes[i] = static_cast<unsigned char>(i + 1);
    }
    writefile("ALPHA.SET", bytes);
    loadalpha();
    EXPECT_EQ(alpha[0][0][0], 1);
    EXPECT_EQ(alpha[0][0][1], 2) << "column before row";
    EXPECT_EQ(alpha[0][1][0], 7);
    EXPECT_EQ(alpha[1][5][5], 72);
    EXPECT_EQ(alpha[2][4][3], 100) << "the 28th byte of glyph 2 is the last of the file";
    EXPECT_EQ(alpha[2][4][4], 255) << "pixels past the end of a short file are 255";
    EXPECT_EQ(alpha[90][5][5], 255);
}

TEST_F(Text, LongFontFileIgnoresTheRest)
{
    std::vector<unsigned char> bytes(glyphs * 36 + 50, 7);
    // The 9 marks the last byte that belongs to the font; the 50 after it must not end up in any
    // glyph.
    bytes[glyphs * 36 - 1] = 9;
    writefile("ALPHA.SET", bytes);
    loadalpha();
    EXPECT_EQ(alpha[90][5][5], 9);
    EXPECT_EQ(alpha[0][0][0], 7);
}

TEST_F(Text, MissingFontFileGivesTheBuiltInFont)
{
    loadalpha();
    for (int g = 0; g < glyphs; ++g) {
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                ASSERT_EQ(alpha[g][row][column], builtinfont[36 * g + 6 * row + column]) << "glyph " << g;
            }
        }
    }
    EXPECT_NE(std::memcmp(alpha[33], alpha[0], sizeof alpha[0]), 0) << "A is not blank";
}

TEST_F(Text, BuiltInFontSpacesItsCellsAndAvoidsTextModeBytes)
{
    for (int g = 0; g < glyphs; ++g) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(builtinfont[36 * g + 6 * i + 5], 0) << "right column of glyph " << g;
            EXPECT_EQ(builtinfont[36 * g + 30 + i], 0) << "bottom row of glyph " << g;
        }
    }
    for (int i = 0; i < glyphs * 36; ++i) {
        // In DOS text mode 13 is the carriage return, dropped before a line feed, and 26 marks the
        // end of the file.
        ASSERT_NE(builtinfont[i], 13);
        ASSERT_NE(builtinfont[i], 26);
    }
}

TEST_F(Text, TextPaintsWholeCells)
{
    outtextxy(10, 20, "");
    EXPECT_EQ(painted(), 0);
    outtextxy(10, 20, "AB");
    // A glyph's number is its character code less 32: 'A' is 65 - 32 = 33. Cells are six pixels
    // wide, so B starts at 16.
    EXPECT_TRUE(glyphat(10, 20, 33));
    EXPECT_TRUE(glyphat(16, 20, 34));
    EXPECT_EQ(painted(), 72);
    outtextxy(100, 100, " z");
    EXPECT_TRUE(glyphat(100, 100, 0));
    EXPECT_TRUE(glyphat(106, 100, 90));
}

TEST_F(Text, CharactersWithoutAGlyphLeaveTheirCell)
{
    // The codes 127, 123, 31 and 233 lie outside the glyphs' range of 32 to 122, yet each still
    // moves the A on by six pixels, to 24. The literal is split because "\xe9A" would read the A
    // as another hex digit.
    outtextxy(0, 0,
              "\x7f{\x1f\xe9"
              "A");
    EXPECT_TRUE(glyphat(24, 0, 33));
    EXPECT_EQ(painted(), 36);
}

TEST_F(Text, Decimal)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {-5, "-5"},
        {7, "7"},
        {1234567890, "1234567890"},
        {-2147483647, "-2147483647"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
        {100, "100"},
        {-10, "-10"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(text(number), expected);
    }
}

TEST_F(Text, NumbersAreDrawnAsText)
{
    outintxy(10, 10, -42);
    EXPECT_TRUE(glyphat(10, 10, '-' - 32));
    EXPECT_TRUE(glyphat(16, 10, '4' - 32));
    EXPECT_TRUE(glyphat(22, 10, '2' - 32));
    EXPECT_EQ(painted(), 3 * 36);

    // Setting the mode again blanks the screen, so that painted() counts the next number alone.
    setmode(0x13);
    outintxy(0, 50, 999999999);
    EXPECT_EQ(painted(), 9 * 36);
    setmode(0x13);
    outintxy(0, 50, INT32_MIN);
    EXPECT_EQ(painted(), 11 * 36) << "numbers longer than nine characters are drawn whole";
    // The 8 is the eleventh character, at 10 * 6 = 60.
    EXPECT_TRUE(glyphat(60, 50, '8' - 32));
}

TEST_F(Text, CentreOnTheScreen)
{
    centre("MAIN MENU", 52);
    // Nine characters are 54 pixels wide, and (320 - 54) / 2 = 133.
    EXPECT_TRUE(glyphat(133, 52, 'M' - 32));
    EXPECT_TRUE(glyphat(133 + 8 * 6, 52, 'U' - 32));
    setmode(0x13);
    // 53 characters take 318 pixels, which leaves one column free on each side.
    const std::string longest(53, 'A');
    centre(longest.c_str(), 0);
    EXPECT_TRUE(glyphat(1, 0, 33));
    EXPECT_EQ(getpixel(0, 0), 0);
}

} // namespace
