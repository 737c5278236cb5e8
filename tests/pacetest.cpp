// A host that paces the drawing sees the picture being built: at each of its calls, exactly the
// pixels drawn so far. The primitives write whole rows and blocks at once; here they are held
// against the same drawing done one putpixel at a time.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "13h/13h.h"
#include "game/menus.h"
#include "pc/pc.h"
#include "tests/fixture.h"

namespace {

// The primitives pixel by pixel, straight from their definition.
namespace onebyone {

void pixel(int x, int y, unsigned char c)
{
    pc::poke(static_cast<unsigned>(y) * 320u + static_cast<unsigned>(x), c);
}

unsigned char pixelat(int x, int y)
{
    return pc::peek(static_cast<unsigned>(y) * 320u + static_cast<unsigned>(x));
}

void line(int x1, int y1, int x2, int y2, unsigned char c)
{
    pixel(x1, y1, c);
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            pixel(x1, y, c);
        }
    } else if (y1 == y2) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
            pixel(x, y1, c);
        }
    } else if (std::abs(x1 - x2) >= std::abs(y1 - y2)) {
        const float m = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
        const float b = static_cast<float>(y1 - static_cast<double>(m) * x1);
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
            pixel(x, static_cast<int>(static_cast<double>(m) * x + b), c);
        }
    } else {
        const float m = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
        const float b = static_cast<float>(x1 - static_cast<double>(m) * y1);
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            pixel(static_cast<int>(static_cast<double>(m) * y + b), y, c);
        }
    }
    pixel(x2, y2, c);
}

void rectangle(int x1, int y1, int x2, int y2, unsigned char c)
{
    line(x1, y1, x2, y1, c);
    line(x1, y2, x2, y2, c);
    line(x1, y1, x1, y2, c);
    line(x2, y1, x2, y2, c);
}

void bar(int x1, int y1, int x2, int y2, unsigned char c)
{
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            pixel(x, y, c);
        }
    }
}

void invbar(int x1, int y1, int x2, int y2, unsigned char c)
{
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            pixel(x, y, static_cast<unsigned char>(pixelat(x, y) + c));
        }
    }
}

void outtextxy(int x, int y, const char* text)
{
    for (int i = 0; text[i] != 0; ++i) {
        const int glyph = static_cast<unsigned char>(text[i]) - 32;
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 6; ++column) {
                pixel(x + 6 * i + column, y + row, alpha[glyph][row][column]);
            }
        }
    }
}

unsigned char randomcolour()
{
    return static_cast<unsigned char>(pc::rand() * 256 / 32768);
}

void cls()
{
    for (int lp = 0; lp < 100; ++lp) {
        rectangle(159 - lp, 99 - lp, 160 + lp, 100 + lp, randomcolour());
        rectangle(159 - lp, 99 - lp, 160 + lp, 100 + lp, 0);
    }
    for (int lp = 0; lp < 60; ++lp) {
        const unsigned char left = randomcolour();
        const unsigned char right = randomcolour();
        line(59 - lp, 0, 59 - lp, 199, left);
        line(260 + lp, 0, 260 + lp, 199, right);
        line(59 - lp, 0, 59 - lp, 199, 0);
        line(260 + lp, 0, 260 + lp, 199, 0);
    }
}

} // namespace onebyone

struct Primitives {
    void (*line)(int, int, int, int, unsigned char);
    void (*rectangle)(int, int, int, int, unsigned char);
    void (*bar)(int, int, int, int, unsigned char);
    void (*invbar)(int, int, int, int, unsigned char);
    void (*outtextxy)(int, int, const char*);
    void (*cls)();
};

const Primitives drawn{::line, ::rectangle, ::bar, ::invbar, ::outtextxy, ::cls};
const Primitives reference{onebyone::line,   onebyone::rectangle, onebyone::bar,
                           onebyone::invbar, onebyone::outtextxy, onebyone::cls};

// What the host found at one of its calls: the count of changes, and the bytes that changed
// since its previous call.
struct Look {
    std::uint64_t changes;
    std::vector<std::pair<unsigned, unsigned char>> bytes;
    bool operator==(const Look&) const = default;
};

class Watcher : public pc::VirtualHost {
public:
    Watcher() : VirtualHost(0), start(pc::changes()) { std::memcpy(seen, pc::videowindow, sizeof seen); }

    void drawing() override
    {
        Look look{pc::changes() - start, {}};
        constexpr unsigned chunk = 1024;
        for (unsigned from = 0; from < pc::windowsize; from += chunk) {
            if (std::memcmp(seen + from, pc::videowindow + from, chunk) == 0) {
                continue;
            }
            for (unsigned at = from; at < from + chunk; ++at) {
                if (seen[at] != pc::videowindow[at]) {
                    look.bytes.emplace_back(at, pc::videowindow[at]);
                    seen[at] = pc::videowindow[at];
                }
            }
        }
        looks.push_back(std::move(look));
    }

    std::vector<Look> looks;

private:
    std::uint64_t start;
    unsigned char seen[pc::windowsize];
};

class Pacing : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        // Every pixel of a glyph differs from its neighbours and from the background.
        telltalefont();
    }
    void TearDown() override
    {
        pc::pacedrawing(0);
        pc::countchanges(true);
        PcTest::TearDown();
    }

    // The looks of a host pacing every `pixels` changes at `scene`, from a fresh window and seed;
    // `after` is the window at the end.
    std::vector<Look> watch(unsigned pixels, void (*scene)(const Primitives&), const Primitives& primitives,
                            std::vector<unsigned char>& after)
    {
        setmode(0x13);
        pc::srand(7);
        auto watcher = std::make_unique<Watcher>(); // 64 KiB: not on the stack
        pc::attach(watcher.get());
        pc::pacedrawing(pixels);
        scene(primitives);
        pc::pacedrawing(0);
        pc::attach(&host);
        after = window();
        return std::move(watcher->looks);
    }
    // The two sides must agree at every look; when they do not, the first look that differs.
    void expectsame(unsigned pixels, void (*scene)(const Primitives&))
    {
        std::vector<unsigned char> fastafter;
        std::vector<unsigned char> slowafter;
        const std::vector<Look> fast = watch(pixels, scene, drawn, fastafter);
        const std::vector<Look> slow = watch(pixels, scene, reference, slowafter);
        EXPECT_EQ(fastafter, slowafter) << "pacing every " << pixels;
        ASSERT_EQ(fast.size(), slow.size()) << "pacing every " << pixels;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].changes, slow[i].changes) << "look " << i << ", pacing every " << pixels;
            ASSERT_TRUE(fast[i].bytes == slow[i].bytes) << "look " << i << ", pacing every " << pixels;
        }
    }
};

// Rows and columns long and short, repaints that change nothing, and drawing past the picture and
// round the end of the window, where offsets wrap.
void shapes(const Primitives& draw)
{
    draw.bar(0, 0, 319, 99, 7);
    draw.bar(2, 3, 300, 60, 7); // no change at all
    draw.bar(10, 10, 40, 20, 7 + 0x80);
    draw.bar(20, 15, 22, 30, 0);
    draw.bar(5, 203, 60, 206, 9);  // past the picture, then round the end to the top rows
    draw.bar(100, 50, 500, 52, 3); // rows wider than the screen run into the next
    draw.bar(9, 9, 8, 20, 1);      // nothing
    draw.invbar(0, 8, 319, 30, 25);
    draw.invbar(3, 201, 12, 207, 200);
    draw.line(5, 190, 5, 215, 12); // a column round the end of the window
    draw.line(319, 1, 0, 1, 0);
    draw.line(300, 10, 20, 30, 4);
    draw.line(30, 120, 45, 10, 5);
    draw.rectangle(60, 50, 259, 98, 15);
    draw.rectangle(159, 99, 160, 100, 0);
    draw.outtextxy(10, 40, "Level 12");
    draw.outtextxy(280, 195, "WRAP"); // cells past the right edge and round the end
}

void transition(const Primitives& draw)
{
    draw.bar(0, 0, 319, 199, 9);
    draw.outtextxy(133, 52, "MAIN MENU");
    draw.cls();
}

// Outlines of every shape: a piece's cell, corners given either way round, one pixel wide or high,
// two rows with none between, narrow rows, repaints, and outlines past the picture and round the
// end of the window.
void outlines(const Primitives& draw)
{
    draw.bar(0, 0, 319, 199, 3);
    draw.bar(12, 12, 14, 30, 5);
    draw.rectangle(10, 10, 18, 18, 5);
    draw.rectangle(10, 10, 18, 18, 5); // no change at all
    draw.rectangle(40, 30, 20, 20, 6);
    draw.rectangle(50, 20, 50, 40, 7);
    draw.rectangle(60, 20, 90, 20, 8);
    draw.rectangle(70, 70, 70, 70, 9);
    draw.rectangle(100, 60, 103, 90, 10);
    draw.rectangle(100, 100, 115, 101, 11);
    draw.rectangle(200, 50, 500, 60, 13); // rows wider than the screen run into the next
    draw.rectangle(-3, 80, 4, 90, 14);
    draw.rectangle(5, 195, 40, 210, 12);
    draw.rectangle(200, 200, 500, 204, 15); // only its last row runs round the end
}

TEST_F(Pacing, OutlinesAreTheirFourSides)
{
    for (const unsigned pixels : {1u, 3u, 17u, 50u, 333u, 4400u}) {
        expectsame(pixels, outlines);
    }
    std::vector<unsigned char> fastafter;
    std::vector<unsigned char> slowafter;
    const std::uint64_t before = pc::changes();
    watch(0, outlines, drawn, fastafter);
    const std::uint64_t fast = pc::changes() - before;
    watch(0, outlines, reference, slowafter);
    EXPECT_EQ(fastafter, slowafter);
    EXPECT_EQ(fast, pc::changes() - before - fast) << "changes counted without pacing";
}

TEST_F(Pacing, HostSeesThePixelsDrawnSoFarAtEveryCall)
{
    for (const unsigned pixels : {1u, 2u, 7u, 61u, 1000u, 4400u}) {
        expectsame(pixels, shapes);
    }
}

// A call is due with the change that completes its count, even when that is the last of a row or
// a block drawn at once; one change fewer is no call.
TEST_F(Pacing, CallComesWithTheChangeThatCompletesTheCount)
{
    struct Case {
        const char* what;
        void (*scene)(const Primitives&);
        unsigned pixels;
    };
    const Case cases[] = {
        {"a wide row", [](const Primitives& draw) { draw.bar(3, 4, 42, 4, 9); }, 40},
        {"a wide block", [](const Primitives& draw) { draw.bar(3, 4, 22, 5, 9); }, 40},
        {"a narrow block", [](const Primitives& draw) { draw.bar(3, 4, 7, 8, 9); }, 25},
        {"a column", [](const Primitives& draw) { draw.line(3, 4, 3, 30, 9); }, 27},
        {"a glyph", [](const Primitives& draw) { draw.outtextxy(3, 4, "A"); }, 36},
        {"an added colour", [](const Primitives& draw) { draw.invbar(3, 4, 12, 5, 1); }, 20},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> after;
        const std::vector<Look> exact = watch(c.pixels, c.scene, drawn, after);
        ASSERT_EQ(exact.size(), 1u) << c.what;
        EXPECT_EQ(exact[0].changes, c.pixels) << c.what;
        EXPECT_EQ(exact[0].bytes.size(), c.pixels) << c.what << ": seen whole";
        EXPECT_TRUE(watch(c.pixels + 1, c.scene, drawn, after).empty()) << c.what;
    }
}

TEST_F(Pacing, TransitionIsSeenStepByStep)
{
    for (const unsigned pixels : {97u, 4400u}) {
        expectsame(pixels, transition);
    }
}

TEST_F(Pacing, WithoutPacingTheDrawingIsTheSame)
{
    for (void (*scene)(const Primitives&) : {shapes, outlines, transition}) {
        // Counted or not (a host that never reads the count turns it off), the bytes are the same,
        // and so is what is left of the random numbers (the transition's colours use some).
        for (const bool counting : {true, false}) {
            std::vector<unsigned char> fastafter;
            std::vector<unsigned char> slowafter;
            pc::countchanges(counting);
            EXPECT_TRUE(watch(0, scene, drawn, fastafter).empty()) << "the host is never called";
            const int fastnext = pc::rand();
            pc::countchanges(true);
            watch(0, scene, reference, slowafter);
            EXPECT_EQ(fastafter, slowafter) << (counting ? "counted" : "not counted");
            EXPECT_EQ(fastnext, pc::rand()) << (counting ? "counted" : "not counted");
        }
    }
}

// Pacing counts the changes it paces by, whether or not the host asked for the count.
TEST_F(Pacing, PacingCountsWithoutBeingAskedTo)
{
    pc::countchanges(false);
    for (const unsigned pixels : {1u, 61u, 4400u}) {
        std::vector<unsigned char> after;
        EXPECT_FALSE(watch(pixels, transition, drawn, after).empty()) << "pacing every " << pixels;
        expectsame(pixels, shapes);
        expectsame(pixels, transition);
    }
}

} // namespace
