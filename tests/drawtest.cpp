// Pixels, lines, boxes and panning through the video window.

#include <set>
#include <utility>

#include "13h/13h.h"
#include "pc/pc.h"
#include "tests/fixture.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// Every picture pixel of colour c, as (x, y).
Points pixelsof(unsigned char c)
{
    // Reads the drawing memory with getpixel, so panning does not affect the result. A pixel
    // outside the 320 by 200 picture is not found, and one plotted twice counts once.
    Points found;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (getpixel(x, y) == c) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

using Draw = PcTest;

TEST_F(Draw, LinesPlotTheirSteppedAxis)
{
    struct Case {
        int x1, y1, x2, y2;
        Points expected;
    };
    // A gentle slope takes one pixel per column, a steep one one per row: 0,0 to 4,2 has heights
    // 0, 0.5, 1, 1.5, 2, cut to 0, 0, 1, 1, 2. The reversed line must give the same set.
    const Case cases[] = {
        {7, 7, 7, 7, {{7, 7}}},
        {10, 5, 10, 1, {{10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}}},
        {3, 7, 0, 7, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        // A falling slope truncates towards zero; the end point is plotted whatever the steps give.
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {0, 2, 3, 0, {{0, 2}, {1, 1}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        // The mode set clears the window; otherwise pixels of the previous case would be counted
        // too.
        setmode(0x13);
        line(c.x1, c.y1, c.x2, c.y2, 5);
        EXPECT_EQ(pixelsof(5), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST_F(Draw, RectanglesAndBars)
{
    rectangle(10, 10, 10, 13, 3);
    EXPECT_EQ(pixelsof(3), (Points{{10, 10}, {10, 11}, {10, 12}, {10, 13}}));
    setmode(0x13);
    rectangle(4, 4, 4, 4, 3);
    EXPECT_EQ(pixelsof(3), (Points{{4, 4}}));
    setmode(0x13);
    // Unlike bar, rectangle accepts its corners in either order. At two rows high the outline has
    // no interior, so all six pixels are set.
    rectangle(12, 11, 10, 10, 3);
    EXPECT_EQ(pixelsof(3), (Points{{10, 10}, {11, 10}, {12, 10}, {10, 11}, {11, 11}, {12, 11}}));

    setmode(0x13);
    // One reversed axis is enough to draw nothing: first x runs from 5 to 4, then y from 9 to 5.
    bar(5, 5, 4, 9, 3);
    bar(5, 9, 8, 5, 3);
    EXPECT_TRUE(pixelsof(3).empty()) << "corners are not exchanged";
    bar(5, 5, 5, 5, 3);
    EXPECT_EQ(pixelsof(3), (Points{{5, 5}}));
    // Both corners are included, so the full picture is 320 x 200 = 64000 pixels.
    bar(0, 0, 319, 199, 9);
    EXPECT_EQ(pixelsof(9).size(), 64000u);
}

TEST_F(Draw, InvbarAddsModulo256AndUndoes)
{
    putpixel(1, 1, 240);
    putpixel(2, 1, 0);
    // 240 + 25 = 265, which wraps to 9. Adding 231, which is 256 - 25, then restores both pixels.
    invbar(1, 1, 2, 1, 25);
    EXPECT_EQ(getpixel(1, 1), 9);
    EXPECT_EQ(getpixel(2, 1), 25);
    invbar(1, 1, 2, 1, 231);
    EXPECT_EQ(getpixel(1, 1), 240);
    EXPECT_EQ(getpixel(2, 1), 0);
}

TEST_F(Draw, OffsetsWrapAroundTheWindow)
{
    putpixel(320, 0, 7);
    EXPECT_EQ(getpixel(0, 1), 7);
    // Offset -320 wraps to 65216, past the 64000 bytes shown while slide is 0.
    putpixel(0, -1, 8);
    EXPECT_EQ(pc::peek(65216), 8);
    EXPECT_EQ(shownpixel(0, 0), 0) << "not visible while the display is at rest";
    // 205 x 320 = 65600, which wraps to offset 64, back in the top row.
    putpixel(0, 205, 6);
    EXPECT_EQ(pc::peek(65600 % 65536), 6);
}

TEST_F(Draw, ScrollMovesOnlyTheShownPicture)
{
    putpixel(0, 0, 12);
    putpixel(319, 0, 13);
    pc::poke(65535, 14);
    const auto before = window();

    // Moving the picture right lowers the start: 0 - 3 wraps to 65533. Pixel (2, 1) then reads
    // 65533 + 322, which wraps to 319, the end of row 0.
    scroll(3, 0);
    EXPECT_EQ(slide, 65533);
    EXPECT_EQ(shownpixel(3, 0), 12) << "the picture moved right";
    EXPECT_EQ(shownpixel(2, 0), 14) << "the top row's uncovered strip shows the end of the window";
    EXPECT_EQ(shownpixel(2, 1), 13) << "lower rows show the end of the row above";
    EXPECT_EQ(window(), before) << "the framebuffer is untouched";
    // Scrolls add up, so the opposite move brings the start back to 0.
    scroll(-3, 0);
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(shownpixel(0, 0), 12);

    scroll(0, 1);
    EXPECT_EQ(slide, 65216);
    EXPECT_EQ(shownpixel(0, 1), 12) << "one row lower";
    EXPECT_EQ(shownpixel(319, 0), 14) << "the top row shows bytes 65,216 to 65,535";
    scroll(0, -1);
    scroll(0, 0);
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(picture()[0], 12);
}

TEST_F(Draw, ScrollProgramsStartAddressAndPanning)
{
    // The start address counts groups of four bytes: 65533 is 4 x 16383 + 1, and 16383 is 0x3FFF,
    // read back as its high and low bytes.
    scroll(3, 0);
    pc::outportb(0x3D4, 0x0C);
    EXPECT_EQ(pc::inportb(0x3D5), 0x3F);
    pc::outportb(0x3D4, 0x0D);
    EXPECT_EQ(pc::inportb(0x3D5), 0xFF);
    scroll(-3, 0);
    setmode(0x13);
    EXPECT_EQ(picture(), std::vector<unsigned char>(64000, 0)) << "a mode set clears the window";
}

// A host learns of every move of the picture once its last register is written, so that it can
// show each position of a shake.
class MoveWatcher : public pc::VirtualHost {
public:
    MoveWatcher() : VirtualHost(0) {}
    void displaymoved() override
    {
        // The picture is sampled inside the callback, so a report made before the last register
        // was written would record a wrong pixel.
        unsigned char shown[pc::picturesize];
        pc::shown(shown);
        starts.push_back(shown[0]);
    }
    std::vector<unsigned char> starts; // what the top-left pixel showed at each move
};

TEST_F(Draw, EveryMoveOfThePictureIsReportedWhenComplete)
{
    MoveWatcher watcher;
    pc::attach(&watcher);
    for (int x = 0; x < 8; ++x) {
        // Each colour names its column, so the recorded pixel tells where the picture starts.
        putpixel(x, 0, static_cast<unsigned char>(100 + x));
    }
    scroll(-3, 0);
    scroll(-2, 0);
    scroll(5, 0);
    // The watcher is local to this test, so the fixture's host is attached again before it is
    // destroyed.
    pc::attach(&host);
    // The starts are 3, 3 + 2 = 5 and 5 - 5 = 0. Exactly three entries also show that each scroll
    // reports once.
    EXPECT_EQ(watcher.starts, (std::vector<unsigned char>{103, 105, 100}));
}

} // namespace
