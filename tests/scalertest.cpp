// The window's scaler on its own: where the picture lands, what colour each window pixel gets, and
// that drawing only the changes leaves the same pixels as drawing everything.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "hosts/scale/scaler.h"
#include "pc/palette.h"

namespace {

// Each test feeds seeded random pictures of palette indices through a scaler built for one window
// size and inspects the colours in an in-memory buffer. A draw with no previous picture repaints
// the whole buffer and serves as the reference. Draws that are given the previous picture, and
// renders of single parts, are compared with such a reference pixel by pixel. For blended pixels
// the tests work out the expected mix themselves, from exact integer coverage. A draw of changes
// builds on what the buffer already holds, so the picture passed as the previous one must be the
// picture last drawn there.
constexpr int sw = 320;
constexpr int sh = 200;
constexpr std::uint32_t black = 0xFF000000u;
// No colour of the palette: a pixel still holding it was never written.
constexpr std::uint32_t unwritten = 0x00123456u;

// Packs each palette entry into one opaque 32-bit colour: the first component in bits 16 to 23,
// the second in bits 8 to 15, the third in the lowest byte, and 0xFF on top. That top byte keeps
// every entry distinct from the unwritten marker, whose top byte is 0.
scale::Colours vgacolours()
{
    scale::Colours colours{};
    for (unsigned i = 0; i < colours.size(); ++i) {
        const pc::Rgb& dac = pc::vgapalette[i];
        colours[i] =
            black | std::uint32_t{pc::dac8(dac[0])} << 16 | std::uint32_t{pc::dac8(dac[1])} << 8 | pc::dac8(dac[2]);
    }
    return colours;
}

using Picture = std::vector<unsigned char>;

// The standard fixes the output of mt19937, so a given seed yields the same picture with every
// library. Taking the low byte directly keeps that property, which the standard distributions
// don't promise. The generator is passed by reference, so successive calls give different
// pictures.
Picture randompicture(std::mt19937& random)
{
    Picture picture(pc::picturesize);
    for (auto& pixel : picture) {
        pixel = static_cast<unsigned char>(random() & 0xFF);
    }
    return picture;
}

struct Output {
    int width, height;
    std::vector<std::uint32_t> pixels;

    Output(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, unwritten) {}
    // The second value is the length of a row in bytes, at 4 bytes a pixel: 3840 for a width of
    // 960. The pointer leads into the vector, so it holds only as long as this Output lives and
    // its pixels aren't reallocated.
    scale::Pixels target() { return {pixels.data(), width * 4}; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The right and bottom edges are exclusive, so a rectangle without height contains nothing. In a 1
// x 1 window the picture area is 1 x 0, and the single pixel therefore counts as bar.
bool inside(const scale::Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

int channel(std::uint32_t colour, int shift)
{
    return static_cast<int>(colour >> shift & 0xFF);
}

// Where output pixel `i` of `destination` starts in a source of `source` pixels and how much of it,
// in 1/destination of a source pixel, lies in that source pixel and how much in the next.
struct Cover {
    int index, here, beyond;
};

// Working in units of 1/destination keeps everything in whole numbers. With 200 rows on 720,
// output row 3 runs from 600 to 800 and the first boundary is at 720, giving index 0, here 120 and
// beyond 80. This needs destination >= source, since a smaller output pixel span could otherwise
// reach a third source pixel. The last output pixel ends exactly on the final boundary, so its
// beyond is 0.
Cover cover(int i, int source, int destination)
{
    const int start = i * source;
    const int index = start / destination;
    const int boundary = (index + 1) * destination;
    const int end = start + source;
    return {index, std::min(end, boundary) - start, std::max(end - boundary, 0)};
}

struct Size {
    int width, height;
};

TEST(Scaler, LetterboxIsTheLargestCentredFourByThree)
{
    struct Case {
        Size output;
        scale::Rect area;
    };
    // The tighter side decides. 1000 x 600 is limited by its height: 600 * 4 / 3 = 800 columns,
    // leaving 100 on each side. 640 x 800 is limited by its width: 480 rows, with 160 above and
    // below. At 1 x 1 the height of 3/4 rounds down to 0.
    const Case cases[] = {
        {{960, 720}, {0, 0, 960, 720}},   {{1000, 600}, {100, 0, 800, 600}},
        {{640, 800}, {0, 160, 640, 480}}, {{1280, 1024}, {0, 32, 1280, 960}},
        {{1, 1}, {0, 0, 1, 0}},           {{0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale::letterbox(c.output.width, c.output.height), c.area)
            << c.output.width << " x " << c.output.height;
        EXPECT_EQ(scale::Scaler(c.output.width, c.output.height).area(), c.area);
    }
}

TEST(Scaler, FullRedrawWritesEveryPixelAndBlacksTheBars)
{
    std::mt19937 random(1);
    const Picture picture = randompicture(random);
    const scale::Colours colours = vgacolours();
    for (const Size size : {Size{960, 720}, Size{1000, 600}, Size{640, 800}, Size{333, 251}, Size{100, 75}, Size{7, 5},
                            Size{3, 2}, Size{1, 1}}) {
        scale::Scaler scaler(size.width, size.height);
        Output output(size.width, size.height);
        const std::vector<scale::Rect> touched = scaler.draw(picture.data(), nullptr, colours, black, output.target());
        // Without a previous picture the result is one rectangle for the entire window, bars
        // included, because the bars are written too.
        ASSERT_EQ(touched, (std::vector<scale::Rect>{{0, 0, size.width, size.height}}));
        int bars = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const std::uint32_t pixel = output.at(x, y);
                ASSERT_NE(pixel, unwritten) << size.width << " x " << size.height << " at " << x << ", " << y;
                if (!inside(scaler.area(), x, y)) {
                    ASSERT_EQ(pixel, black) << size.width << " x " << size.height << " at " << x << ", " << y;
                    ++bars;
                }
            }
        }
        // The count also shows that the area lies wholly within the window: if part of it stuck
        // out, more pixels would be counted as bars than this difference allows.
        EXPECT_EQ(bars, size.width * size.height - scaler.area().width * scaler.area().height);
    }
}

// Each window pixel inside one picture pixel is that pixel's colour; one across boundaries mixes
// the picture pixels it covers by how much it covers of each.
TEST(Scaler, EnlargedPixelsAreExactOrMixedByCoverage)
{
    std::mt19937 random(2);
    const Picture picture = randompicture(random);
    const scale::Colours colours = vgacolours();
    for (const Size size : {Size{960, 720}, Size{1000, 600}, Size{640, 800}, Size{1920, 1080}, Size{333, 251}}) {
        scale::Scaler scaler(size.width, size.height);
        Output output(size.width, size.height);
        scaler.draw(picture.data(), nullptr, colours, black, output.target());
        const scale::Rect area = scaler.area();
        int mixed = 0;
        for (int y = 0; y < area.height; ++y) {
            const Cover row = cover(y, sh, area.height);
            for (int x = 0; x < area.width; ++x) {
                const Cover column = cover(x, sw, area.width);
                const std::uint32_t pixel = output.at(area.x + x, area.y + y);
                // Looks up the colour of the picture pixel dx columns and dy rows from the first
                // one covered. An offset of 1 is used only where beyond is positive, which is
                // never so in the last row or column, so the lookup stays inside the picture.
                const auto source = [&](int dx, int dy) {
                    return colours[picture[(row.index + dy) * sw + column.index + dx]];
                };
                if (row.beyond == 0 && column.beyond == 0) {
                    ASSERT_EQ(pixel, source(0, 0)) << size.width << " x " << size.height << " at " << x << ", " << y;
                    continue;
                }
                ++mixed;
                // Here and beyond add up to the source size, so the total is 200 * 320 = 64000 for
                // each pixel. At 960 x 720, output row 3 takes 120 * 320 = 38400 of that, or 60%,
                // from picture row 0 and 40% from row 1.
                const double total = double(row.here + row.beyond) * (column.here + column.beyond);
                // The top byte is checked as well: mixing opaque colours must leave the result
                // opaque.
                for (const int shift : {0, 8, 16, 24}) {
                    double expected = channel(source(0, 0), shift) * double(row.here) * column.here;
                    if (column.beyond > 0) {
                        expected += channel(source(1, 0), shift) * double(row.here) * column.beyond;
                    }
                    if (row.beyond > 0) {
                        expected += channel(source(0, 1), shift) * double(row.beyond) * column.here;
                    }
                    if (row.beyond > 0 && column.beyond > 0) {
                        expected += channel(source(1, 1), shift) * double(row.beyond) * column.beyond;
                    }
                    // The expected value is not rounded, so the margin admits the whole numbers
                    // around it: for 100.4, a channel of 99, 100 or 101 passes and 102 fails.
                    ASSERT_NEAR(channel(pixel, shift), expected / total, 1.5)
                        << size.width << " x " << size.height << " at " << x << ", " << y;
                }
            }
        }
        // Guards the test itself: with no mixed pixel at a size, the blending checks above would
        // pass without having run.
        EXPECT_GT(mixed, 0) << size.width << " x " << size.height;
    }
}

TEST(Scaler, AtThreeTimesWidthColumnsAreExactCopiesInThrees)
{
    std::mt19937 random(3);
    const Picture picture = randompicture(random);
    scale::Scaler scaler(960, 720);
    Output output(960, 720);
    scaler.draw(picture.data(), nullptr, vgacolours(), black, output.target());
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            // x / 3 * 3 is the first column of the group of three, for example 3 for x = 5. The
            // comparison stays within one row because the height grows by 3.6, so rows can be
            // blends even though columns are not.
            ASSERT_EQ(output.at(x, y), output.at(x / 3 * 3, y)) << x << ", " << y;
        }
    }
}

// Redrawing only the changes must leave exactly what a full redraw of the new picture leaves, and
// say where it wrote: the window shows only those rectangles anew.
TEST(Scaler, DrawingTheChangesMatchesAFullRedraw)
{
    const scale::Colours colours = vgacolours();
    for (const Size size : {Size{960, 720}, Size{1000, 600}, Size{640, 800}, Size{1920, 1080}, Size{333, 251},
                            Size{100, 75}, Size{3, 2}}) {
        // Seeding inside the loop gives each window size the same pictures and the same sequence
        // of changes.
        std::mt19937 random(4);
        scale::Scaler scaler(size.width, size.height);
        Picture picture = randompicture(random);
        Output incremental(size.width, size.height);
        scaler.draw(picture.data(), nullptr, colours, black, incremental.target());
        for (int change = 0; change < 40; ++change) {
            Picture next = picture;
            // Single pixels, pixels far apart, small blocks, and now and then a whole new picture.
            const int kind = change % 4;
            // Kind 3 changes no single pixels. Half of its turns get a new picture below (changes
            // 3, 11, 19, 27 and 35); on the others next equals picture, which covers a draw with
            // nothing to do.
            const int pixels = kind == 0 ? 1 : kind == 1 ? 3 : kind == 2 ? 30 : 0;
            const int x0 = static_cast<int>(random() % sw);
            const int y0 = static_cast<int>(random() % sh);
            for (int i = 0; i < pixels; ++i) {
                // Kind 2 fills a block 6 wide and 5 high from x0, y0. Near the right or bottom
                // edge the clamp folds it onto the last column or row, so a pixel can be altered
                // more than once.
                const int x = kind == 2 ? std::min(x0 + i % 6, sw - 1) : static_cast<int>(random() % sw);
                const int y = kind == 2 ? std::min(y0 + i / 6, sh - 1) : static_cast<int>(random() % sh);
                // Adds 1 to 255 modulo 256, so a single step never leaves the index as it was.
                next[y * sw + x] = static_cast<unsigned char>(next[y * sw + x] + 1 + random() % 255);
            }
            if (kind == 3 && change % 8 == 3) {
                next = randompicture(random);
            }

            const std::vector<std::uint32_t> before = incremental.pixels;
            const std::vector<scale::Rect> touched =
                scaler.draw(next.data(), picture.data(), colours, black, incremental.target());
            Output full(size.width, size.height);
            scaler.draw(next.data(), nullptr, colours, black, full.target());
            ASSERT_EQ(incremental.pixels, full.pixels) << size.width << " x " << size.height << ", change " << change;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    // The check goes one way: a pixel that changed must lie in a reported
                    // rectangle, while a rectangle may also cover pixels that kept their colour.
                    if (incremental.at(x, y) != before[static_cast<std::size_t>(y) * size.width + x]) {
                        ASSERT_TRUE(std::any_of(touched.begin(), touched.end(),
                                                [&](const scale::Rect& rect) { return inside(rect, x, y); }))
                            << size.width << " x " << size.height << ", change " << change << " at " << x << ", " << y;
                    }
                }
            }
            for (const scale::Rect& rect : touched) {
                const scale::Rect area = scaler.area();
                EXPECT_TRUE(inside(area, rect.x, rect.y) &&
                            inside(area, rect.x + rect.width - 1, rect.y + rect.height - 1))
                    << "the bars stay as they are";
            }
            // The incremental buffer now shows next, so that has to be the previous picture of the
            // following round; with an older one the scaler would compare against something the
            // buffer no longer holds.
            picture = next;
        }
    }
}

// Any rectangle of the window drawn on its own, into a buffer of just its size (as the window goes
// to the display a band of rows at a time), holds what a whole redraw puts there: bars, edges and
// blended rows alike.
TEST(Scaler, AnyPartDrawnOnItsOwnMatchesTheWholeRedraw)
{
    std::mt19937 random(6);
    const scale::Colours colours = vgacolours();
    const Picture picture = randompicture(random);
    for (const Size size : {Size{960, 720}, Size{1000, 600}, Size{640, 800}, Size{333, 251}}) {
        scale::Scaler scaler(size.width, size.height);
        Output whole(size.width, size.height);
        scaler.draw(picture.data(), nullptr, colours, black, whole.target());
        const scale::Rect area = scaler.area();
        const scale::Rect parts[] = {
            {0, 0, size.width, 1},          // a row across bars and picture
            {0, 0, 1, size.height},         // the first column
            {area.x - 1, area.y - 1, 3, 3}, // the picture's top-left corner
            {area.x + area.width - 2, area.y + 5, 2 + (size.width - area.x - area.width), 7}, // right edge and bar
            {area.x + 17, area.y + 11, 40, 29},                                               // inside
            {0, size.height - 34, size.width, 34}, // a band of rows at the bottom
        };
        for (const scale::Rect& part : parts) {
            if (part.width <= 0 || part.height <= 0 || part.x < 0 || part.y < 0) {
                continue;
            }
            Output own(part.width, part.height);
            // The part's position is in window coordinates, but its top-left pixel lands at 0, 0
            // of the target, hence the shift by part.x and part.y in the comparison.
            scaler.render(part, picture.data(), colours, black, own.target());
            for (int y = 0; y < part.height; ++y) {
                for (int x = 0; x < part.width; ++x) {
                    ASSERT_EQ(own.at(x, y), whole.at(part.x + x, part.y + y))
                        << size.width << " x " << size.height << ", part at " << part.x << ", " << part.y << ": " << x
                        << ", " << y;
                }
            }
        }
    }
}

TEST(Scaler, ChangesTouchOnlyTheirNeighbourhood)
{
    std::mt19937 random(5);
    const scale::Colours colours = vgacolours();
    const Picture picture = randompicture(random);
    scale::Scaler scaler(960, 720);
    Output output(960, 720);
    scaler.draw(picture.data(), nullptr, colours, black, output.target());

    EXPECT_TRUE(scaler.draw(picture.data(), picture.data(), colours, black, output.target()).empty())
        << "the same picture again writes nothing";

    struct Case {
        int x, y;
    };
    for (const Case c : {Case{0, 0}, Case{319, 199}, Case{160, 100}, Case{17, 4}, Case{5, 123}}) {
        Picture next = picture;
        // XOR with a value other than 0 always gives a different index, so each case is a real
        // change.
        next[c.y * sw + c.x] ^= 0x5A;
        const std::vector<scale::Rect> touched =
            scaler.draw(next.data(), picture.data(), colours, black, output.target());
        ASSERT_EQ(touched.size(), 1u) << c.x << ", " << c.y;
        // Three columns a pixel; 3.6 rows, plus the mixed row on either side.
        EXPECT_EQ(touched[0].x, c.x * 3);
        EXPECT_EQ(touched[0].width, 3);
        // Picture row y begins at 3.6 * y, rounded down here. For y = 4 that is 14.4, so the
        // rectangle must start at row 14 or above and reach at least to 18, the end of the pixel.
        EXPECT_LE(touched[0].y, c.y * 36 / 10);
        EXPECT_GE(touched[0].y + touched[0].height, (c.y + 1) * 36 / 10);
        EXPECT_LE(touched[0].height, 6);
        // Puts the original picture back into the buffer, so that the next case, and the
        // two-corner check after the loop, can again name it as the previous one.
        scaler.draw(picture.data(), next.data(), colours, black, output.target());
    }

    // Changes at opposite corners are drawn apart, not as everything between them.
    Picture next = picture;
    next[3 * sw + 2] ^= 0x5A;
    next[196 * sw + 317] ^= 0x5A;
    const std::vector<scale::Rect> touched = scaler.draw(next.data(), picture.data(), colours, black, output.target());
    ASSERT_EQ(touched.size(), 2u);
    for (const scale::Rect& rect : touched) {
        // Each rectangle may be no larger than one changed pixel needs, 3 columns by 6 rows. A
        // single box around both would be 948 columns wide.
        EXPECT_LE(rect.width * rect.height, 3 * 6);
    }
}

} // namespace
