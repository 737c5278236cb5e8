// The browser's host without a browser: the keys of its keydown events as the PC gives them, and
// the picture it hands to the canvas.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hosts/web/keys.h"
#include "hosts/web/picture.h"
#include "pc/keyboard.h"

namespace {

using pc::KeyCode;

TEST(WebKeys, CharactersAreTheGamesUnlessCtrlOrMetaHoldsThem)
{
    EXPECT_EQ(web::pckey("a", false), (KeyCode{'a', 0}));
    EXPECT_EQ(web::pckey("A", false), (KeyCode{'A', 0}));
    EXPECT_EQ(web::pckey(" ", false), (KeyCode{' ', 0}));
    EXPECT_EQ(web::pckey("~", false), (KeyCode{'~', 0}));
    EXPECT_EQ(web::pckey("a", true), (KeyCode{}));
    // Keys without a character keep their codes with Ctrl, as in the window.
    EXPECT_EQ(web::pckey("Enter", true), (KeyCode{pc::key::enter, 0}));
    EXPECT_EQ(web::pckey("ArrowLeft", true), (KeyCode{0, pc::key::left}));
}

TEST(WebKeys, KeysTheGameHasNoCodeForGiveNothing)
{
    for (const std::string key :
         {"", "Shift", "Control", "Dead", "Unidentified", "F0", "F13", "F1x", "\xC3\xA9", "\x7F"}) {
        EXPECT_EQ(web::pckey(key, false), (KeyCode{})) << key;
    }
}

std::vector<unsigned char> blackpicture()
{
    return std::vector<unsigned char>(pc::picturesize, 0);
}

std::array<int, 4> pixel(const web::Frame& frame, unsigned x, unsigned y)
{
    const std::uint8_t* rgba = frame.rgba() + 4 * (y * pc::screenwidth + x);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

TEST(WebPicture, SendsOnlyTheRowsThatChangedInThePalettesColours)
{
    web::Frame frame;
    std::vector<unsigned char> picture = blackpicture();
    EXPECT_TRUE(frame.shows(picture.data()));
    EXPECT_EQ(pixel(frame, 319, 199), (std::array<int, 4>{0, 0, 0, 255}));

    picture[5 * pc::screenwidth + 7] = 15;    // white
    picture[17 * pc::screenwidth + 319] = 4;  // the EGA red
    picture[12 * pc::screenwidth + 0] = 0x19; // a grey, the menu's highlight over black
    EXPECT_FALSE(frame.shows(picture.data()));
    const web::Rows rows = frame.update(picture.data());
    EXPECT_EQ(rows.top, 5u);
    EXPECT_EQ(rows.bottom, 18u);
    EXPECT_TRUE(frame.shows(picture.data()));
    EXPECT_EQ(pixel(frame, 7, 5), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(frame, 319, 17), (std::array<int, 4>{170, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 0, 12), (std::array<int, 4>{130, 130, 130, 255}));
    EXPECT_EQ(pixel(frame, 8, 5), (std::array<int, 4>{0, 0, 0, 255}));

    EXPECT_TRUE(frame.update(picture.data()).empty());
    picture[199 * pc::screenwidth] = 1;
    const web::Rows last = frame.update(picture.data());
    EXPECT_EQ(last.top, 199u);
    EXPECT_EQ(last.bottom, 200u);

    frame.clear();
    EXPECT_TRUE(frame.shows(blackpicture().data()));
    EXPECT_EQ(pixel(frame, 7, 5), (std::array<int, 4>{0, 0, 0, 255}));
}

} // namespace
