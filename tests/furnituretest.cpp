// The well's frame, the status panel, and the effects the game loops step once a pass: the score
// counter, the screen shake, the blinking "GAME OVER" and the name entry.

#include "game/furniture.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "13h/13h.h"
#include "game/rows.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "hosts/headless/virtualhost.h"
#include "mytime/mytime.h"
#include "pc/pc.h"
#include "tests/fixture.h"
#include "tests/screenmodel.h"

namespace {

using screenmodel::glyphcolour;
using screenmodel::Picture;
using screenmodel::same;

class Furniture : public PcTest {
protected:
    void SetUp() override
    {
        // The base comes first: it attaches the host and sets the graphics mode that the font and
        // the scribbled background rely on. The background lets a test notice pixels that were
        // wrongly left alone or wrongly overwritten.
        PcTest::SetUp();
        screenmodel::solidfont();
        screenmodel::scribble();
    }
};

// --- The well's frame

struct FrameCase {
    int x;
    const char* title;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to describe the parameter in
// failure messages, so it has to stay in the namespace of its type.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << "x " << c.x << ", title \"" << c.title << '"';
}

class Frame : public Furniture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frame, ClearsTheWellAndDrawsBothLinesAndTheTitle)
{
    const auto [x, title] = GetParam();
    // The model starts as a copy of the window taken before the call, so the comparison also fails
    // when drawbk changes a pixel outside what the model draws.
    Picture want(window());
    want.well(x, title);

    drawbk(x, title);

    EXPECT_TRUE(same(window(), want));
}

INSTANTIATE_TEST_SUITE_P(Wells, Frame,
                         ::testing::Values(FrameCase{109, ""}, FrameCase{206, "Player 1"}, FrameCase{15, "Player 2"},
                                           FrameCase{109, "HI SCORES"}));

TEST_F(Furniture, FrameWithoutTitleIsUnbroken)
{
    // An empty title must leave no gap in the lines. For a well at 109 the outer line runs from
    // 109 - 3 = 106 to 109 + 101 = 210, and the inner one is a pixel shorter at each end.
    drawbk(109, "");
    for (int x = 106; x <= 210; ++x) {
        EXPECT_EQ(shownpixel(x, 5), 15) << "outer top line at x " << x;
    }
    for (int x = 107; x <= 209; ++x) {
        EXPECT_EQ(shownpixel(x, 6), 15) << "inner top line at x " << x;
    }
}

// --- The status panel

struct PanelCase {
    const char* name;
    int x, y;
    playertype record;
    // Index into piece and col for the preview. It is passed beside the record, whose next field
    // merely says whether the preview is shown.
    int nextpc;
    const char* title;
};

void PrintTo(const PanelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Panel : public Furniture, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(Panel, ShowsTheRecordAtItsOffsets)
{
    const PanelCase& c = GetParam();
    const int x = c.x;
    const int y = c.y;
    Picture want(window());
    // The model repeats the panel in drawing order, because later parts may cover earlier ones:
    // box, numbers, preview, then title and bucks.
    want.outline(x, y, x + 65, y + 93, 15);
    want.fill(x + 1, y + 1, x + 64, y + 92, 0);
    want.text(x + 2, y + 3, "Level");
    // Levels are stored from 0 and shown from 1, so the record with level 9 must read 10.
    want.number(x + 2, y + 9, c.record.level + 1);
    want.text(x + 2, y + 17, "Score");
    want.number(x + 2, y + 23, c.record.score);
    want.text(x + 2, y + 31, "Rows Left");
    want.number(x + 2, y + 37, c.record.rows);
    if (c.record.next != 0) {
        want.text(x + 2, y + 45, "Next:");
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                if (piece[c.nextpc][row][column] != 0) {
                    // Preview cells lie 10 pixels apart. With the panel at (120, 60), row 2,
                    // column 2 of the piece starts at (150, 132).
                    want.cell(x + 10 + 10 * column, y + 52 + 10 * row, col[c.nextpc]);
                }
            }
        }
    }
    // The title also decides about the bucks: with an empty one neither is drawn, so the 3 bucks
    // of midgame must not appear.
    if (c.title[0] != 0) {
        want.text(x + 9, y - 4, c.title);
        // A black column one pixel wide and seven high separates the title from the panel's top
        // line, which it interrupts at x + 8.
        want.fill(x + 8, y - 4, x + 8, y + 2, 0);
        want.text(x + 35, y + 80, "Bucks");
        want.number(x + 35, y + 86, c.record.bucks);
    }

    displayleft(x, y, c.record, c.nextpc, c.title);

    EXPECT_TRUE(same(window(), want));
}

//                             score  lv rows bucks max lower next set speed
constexpr playertype midgame = {12345, 4, 7, 3, 19, 1, 1, 0, 4};
// Here next is 0 while the case still passes piece 6, which shows that the flag and not the piece
// number hides the preview.
constexpr playertype nonext = {0, 0, 10, 5, 19, 1, 0, 0, 4};
constexpr playertype lastlevel = {98760, 9, 55, 12, 17, 0, 1, 1, 3};
constexpr playertype rich = {40, 2, 1, 127, 19, 0, 0, 2, 6};

// The last argument names each case after its name field. GoogleTest accepts only letters, digits
// and underscores there and needs the names to be unique, so a new case must follow suit.
INSTANTIATE_TEST_SUITE_P(Records, Panel,
                         ::testing::Values(PanelCase{"OnePlayerTallPiece", 39, 38, midgame, 3, ""},
                                           PanelCase{"NextHidden", 39, 38, nonext, 6, ""},
                                           PanelCase{"TitledWithBucksOverThePiece", 120, 60, lastlevel, 9, "Player 1"},
                                           PanelCase{"TitledWithoutNext", 250, 100, rich, 0, "Player 2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Furniture, BucksAreDrawnOverTheNextPiece)
{
    // The 3 x 3 block reaches down to y + 80 and right to x + 38, where "Bucks" starts.
    displayleft(120, 60, lastlevel, 9, "Player 1");
    // With the panel at 120 the text starts at 120 + 35 = 155 and the block ends at 120 + 38 =
    // 158, so these four columns belong to both and the letter has to win.
    for (int x = 155; x <= 158; ++x) {
        EXPECT_EQ(shownpixel(x, 140), glyphcolour('B')) << "x " << x;
    }
    EXPECT_EQ(shownpixel(154, 140), col[9]) << "the piece just left of the text";
}

// --- The score counter

TEST_F(Furniture, ScoreCountsUpTenPerCallUntilThePendingPointsAreUsed)
{
    // 300 pending points at ten a call take 30 calls and bring 1230 to 1530. The other player gets
    // different non-zero values so that a change to the wrong entry would show.
    player[0].score = 1230;
    bgscore[0] = 300;
    player[1].score = 77;
    bgscore[1] = 500;

    for (int call = 1; call <= 30; ++call) {
        // Copied afresh in each round, since the window already holds the number drawn by the call
        // before.
        Picture want(window());
        want.number(41, 61, 1230 + 10 * call); // only the number: nothing beside it is cleared
        dobgscore(41, 61, 0);
        ASSERT_EQ(player[0].score, 1230 + 10 * call) << "call " << call;
        ASSERT_EQ(bgscore[0], 300 - 10 * call);
        ASSERT_TRUE(same(window(), want)) << "call " << call;
    }

    const auto before = window();
    dobgscore(41, 61, 0);
    EXPECT_EQ(player[0].score, 1530);
    EXPECT_EQ(bgscore[0], 0);
    EXPECT_EQ(window(), before) << "nothing left to count, nothing drawn";

    EXPECT_EQ(player[1].score, 77);
    EXPECT_EQ(bgscore[1], 500);
}

TEST_F(Furniture, ScoreCounterServesTheGivenPlayer)
{
    player[0].score = 5;
    bgscore[0] = 100;
    player[1].score = 0;
    bgscore[1] = 100;

    dobgscore(250, 61, 1);

    EXPECT_EQ(player[1].score, 10);
    EXPECT_EQ(bgscore[1], 90);
    EXPECT_EQ(player[0].score, 5);
    EXPECT_EQ(bgscore[0], 100);
    // The new score 10 has two digits, and glyphs are six pixels wide, so the second one starts at
    // 250 + 6 = 256.
    EXPECT_EQ(shownpixel(250, 61), glyphcolour('1'));
    EXPECT_EQ(shownpixel(256, 61), glyphcolour('0'));
}

// --- The screen shake

// The display start for a picture shown dx pixels right and dy down of its resting place.
std::uint16_t startfor(int dx, int dy)
{
    // Moving the picture right or down means starting the display earlier in memory, hence the
    // minus sign. The result wraps at 16 bits: (1, 0) gives 65535, and (3, -2) gives -(3 - 640) =
    // 637.
    return static_cast<std::uint16_t>(-(dx + 320 * dy));
}

class Shake : public Furniture {
protected:
    void SetUp() override
    {
        // PcTest puts slide back to 0 but does not touch the three shake variables, so they are
        // cleared here.
        Furniture::SetUp();
        bgshakex = 0;
        bgshakey = 0;
        bgshakeamp = 0;
    }
    void TearDown() override
    {
        // These are globals that outlive the fixture; a shake left unfinished by a failed test
        // would otherwise carry over into the next one.
        bgshakex = 0;
        bgshakey = 0;
        bgshakeamp = 0;
        Furniture::TearDown();
    }
};

class ShakeFrom : public Shake, public ::testing::WithParamInterface<int> {};

// Each call moves the picture from where it stands by at most the current amplitude and then
// lowers that by one. From 5 the ranges are 5, 4, 3, 2, 1, so the displacement can add up to 15;
// the sixth call finds amplitude 0 and returns to rest.
TEST_P(ShakeFrom, EachStepStaysWithinItsAmplitudeAndTheNextCallBringsItToRest)
{
    const int amplitude = GetParam();
    const auto framebuffer = window();
    std::set<int> firstmoves;

    for (unsigned seed = 1; seed <= 200; ++seed) {
        pc::srand(static_cast<std::uint16_t>(seed));
        bgshakeamp = amplitude;
        for (int step = 0; step < amplitude; ++step) {
            const int range = amplitude - step;
            // The limit applies to the move and not to the total displacement, so the position
            // before the call is needed for the difference.
            const int x = bgshakex;
            const int y = bgshakey;
            dobgshake();
            const int dx = bgshakex - x;
            const int dy = bgshakey - y;
            ASSERT_LE(std::abs(dx), range) << "seed " << seed << " step " << step;
            ASSERT_LE(std::abs(dy), range) << "seed " << seed << " step " << step;
            ASSERT_EQ(slide, startfor(bgshakex, bgshakey)) << "seed " << seed << " step " << step;
            ASSERT_EQ(bgshakeamp, range - 1);
            // The first step alone has the full range. Its moves are collected over all seeds, to
            // prove afterwards that both ends of the range are included and not merely that
            // nothing exceeds them.
            if (step == 0) {
                firstmoves.insert(dx);
                firstmoves.insert(dy);
            }
        }
        dobgshake();
        ASSERT_EQ(slide, 0) << "seed " << seed;
        ASSERT_EQ(bgshakex, 0);
        ASSERT_EQ(bgshakey, 0);
    }

    EXPECT_TRUE(firstmoves.count(-amplitude) == 1 && firstmoves.count(amplitude) == 1)
        << "both extremes of the first step occur";
    EXPECT_EQ(window(), framebuffer) << "only the shown position moves";
}

INSTANTIATE_TEST_SUITE_P(Amplitudes, ShakeFrom, ::testing::Values(1, 5));

TEST_F(Shake, MovesComeFromTheGeneratorHorizontalFirst)
{
    pc::srand(4242);
    // The factor 7 is 2 * 3 + 1, the number of moves from -3 to 3. A draw of 0 gives -3, 16384
    // gives 3 - 3 = 0, and 32767 gives 6 - 3 = 3. Separate statements fix which draw is
    // horizontal.
    const int dx = pc::rand() * 7 / 32768 - 3;
    const int dy = pc::rand() * 7 / 32768 - 3;
    // Seeding again makes dobgshake draw the same two numbers that the expectation used.
    pc::srand(4242);
    bgshakeamp = 3;

    dobgshake();

    EXPECT_EQ(bgshakex, dx);
    EXPECT_EQ(bgshakey, dy);
}

TEST_F(Shake, ShownPictureFollowsTheDisplacement)
{
    // The pixel is written once and stays put in the window; just the display start moves.
    // Starting at most 15 pixels from (160, 100), it cannot leave the screen during the shake.
    putpixel(160, 100, 7);
    pc::srand(99);
    bgshakeamp = 5;
    for (int step = 0; step < 5; ++step) {
        dobgshake();
        EXPECT_EQ(shownpixel(160 + bgshakex, 100 + bgshakey), 7)
            << "step " << step << " at (" << bgshakex << ", " << bgshakey << ")";
    }
    dobgshake();
    EXPECT_EQ(shownpixel(160, 100), 7);
}

TEST_F(Shake, AtRestNothingHappens)
{
    const auto framebuffer = window();
    pc::srand(17);
    // The first number after this seed is noted and the seed set again. If the call at rest drew a
    // number, the last check would get the second one instead.
    const int first = pc::rand();
    pc::srand(17);

    dobgshake();

    EXPECT_EQ(slide, 0);
    EXPECT_EQ(bgshakex, 0);
    EXPECT_EQ(bgshakey, 0);
    EXPECT_EQ(bgshakeamp, 0);
    EXPECT_EQ(window(), framebuffer);
    EXPECT_EQ(pc::rand(), first) << "no random number drawn";
}

TEST_F(Shake, FourRowClearRestartsTheShakeFromRest)
{
    for (auto& column : map[0]) {
        for (int y = 0; y < wellheight; ++y) {
            // map is indexed by player, column and row, so this fills the rows from 15 down across
            // the whole well, leaving the ones above empty.
            column[y] = y >= 15 ? 1 : 0;
        }
    }
    player[0] = {0, 0, 10, 0, 19, 1, 1, 0, 4};
    bgscore[0] = 0;
    // Display and variables are put in the middle of a shake together. The clear has to bring both
    // back to rest, or the new shake would start from a displaced picture.
    scroll(3, -2);
    bgshakex = 3;
    bgshakey = -2;
    bgshakeamp = 2;

    checkrows(0, 109, 8, 109, 8, 0);

    EXPECT_EQ(slide, 0);
    EXPECT_EQ(bgshakex, 0);
    EXPECT_EQ(bgshakey, 0);
    // The new amplitude replaces the 2 that was left and is not added to it. Seven steps follow,
    // with ranges 7 down to 1, and one more call to come to rest.
    ASSERT_EQ(bgshakeamp, 7);

    pc::srand(5);
    for (int range = 7; range >= 1; --range) {
        const int x = bgshakex;
        const int y = bgshakey;
        dobgshake();
        EXPECT_LE(std::abs(bgshakex - x), range);
        EXPECT_LE(std::abs(bgshakey - y), range);
        EXPECT_EQ(slide, startfor(bgshakex, bgshakey));
    }
    dobgshake();
    EXPECT_EQ(slide, 0);
    EXPECT_EQ(bgshakex, 0);
    EXPECT_EQ(bgshakey, 0);

    // map is a global too, so whatever the clear left in it is removed for the tests that follow.
    for (auto& column : map[0]) {
        for (auto& cell : column) {
            cell = 0;
        }
    }
}

// --- The "GAME OVER" banner

struct BannerCase {
    int x;
    int p;
};

void PrintTo(const BannerCase& c, std::ostream* os)
{
    *os << "player " << c.p << " at " << c.x;
}

class Banner : public Furniture, public ::testing::WithParamInterface<BannerCase> {
protected:
    // Scribbles over the banner's area, steps the banner and checks what it left there.
    void step(bool shown, const char* when)
    {
        const int x = GetParam().x;
        // A fresh background before each call makes the check depend on what this call draws, not
        // on what an earlier phase left on the screen.
        screenmodel::scribble();
        Picture want(window());
        if (shown) {
            want.text(x + 22, 58, "GAME OVER");
        } else {
            // The wiped area is larger than the text: it spans 61 by 8 pixels, while nine glyphs
            // of six pixels end at x + 75.
            want.fill(x + 22, 58, x + 82, 65, 0);
        }
        dobgover(x, GetParam().p);
        EXPECT_TRUE(same(window(), want)) << when;
    }
};

// A cycle shows the banner for half a second and then wipes it until a call finds more than a
// second gone. That call still wipes, but stores its own time in bgover, so the banner returns
// with the next one.
TEST_P(Banner, BlinksOnItsClock)
{
    const int p = GetParam().p;
    resetclock();
    wait(123456);
    const std::uint32_t start = getclock();
    bgover[p] = start;
    // The subtraction is unsigned and may wrap below zero, which does no harm here as the value is
    // only compared with itself afterwards.
    bgover[1 - p] = start - 700000; // the other player's banner is in another phase

    step(true, "at once");
    wait(490000);
    step(true, "at 0.49 s");
    wait(20000);
    step(false, "at 0.51 s");
    wait(480000);
    step(false, "at 0.99 s");
    EXPECT_EQ(bgover[p], start) << "the cycle is not over yet";
    wait(20000);
    step(false, "at 1.01 s");
    const std::uint32_t restart = bgover[p];
    // The waits add up to 490 + 20 + 480 + 20 = 1010 ms. The new start must be the time of this
    // call; start plus exactly one second would fail the first check.
    EXPECT_GT(restart - start, 1000000u);
    EXPECT_LT(restart - start, 1011000u) << "the next cycle starts at this call";
    wait(10000);
    step(true, "at 1.02 s");
    EXPECT_EQ(bgover[1 - p], start - 700000);
}

INSTANTIATE_TEST_SUITE_P(Players, Banner, ::testing::Values(BannerCase{109, 0}, BannerCase{15, 1}));

// --- The name entry

constexpr unsigned char left[2] = {0, 75};
// A pair is the character and the code, in the order dobgname takes them. The arrow keys have
// character 0 and differ by their code.
constexpr unsigned char right[2] = {0, 77};
constexpr unsigned char turn[2] = {0, 72};
constexpr unsigned char lower[2] = {0, 80};
constexpr unsigned char drop[2] = {13, 0};
constexpr unsigned char nokey[2] = {0, 0};
constexpr unsigned char otherkey[2] = {'x', 0};

constexpr int namex = 129;
constexpr int namey = 52;

class NameEntry : public Furniture {
protected:
    void SetUp() override
    {
        Furniture::SetUp();
        // The rows stand in the order left, right, turn, lower, drop, the same pairs as the
        // constants above. The second player gets letters and the space bar, so the two tables
        // share no key.
        const unsigned char keys[5][2] = {{0, 75}, {0, 77}, {0, 72}, {0, 80}, {13, 0}};
        const unsigned char others[5][2] = {{'a', 0}, {'d', 0}, {'w', 0}, {'s', 0}, {' ', 0}};
        std::memcpy(setup[0].key, keys, sizeof keys);
        std::memcpy(setup[1].key, others, sizeof others);
        for (int p = 0; p < 2; ++p) {
            // Four bytes are copied: three blanks and the terminating zero, which the string
            // comparisons need.
            std::memcpy(bgname[p], "   ", 4);
            bgalpha[p] = 'A';
            bgpos[p] = 0;
        }
    }

    static char step(const unsigned char (&key)[2], int p = 0) { return dobgname(namex, namey, p, key[0], key[1]); }

    // Whether the cell of letter i shows ch (0: cleared to black).
    static ::testing::AssertionResult letter(int i, char ch)
    {
        // This works because solidfont gives a glyph one colour throughout, so all 36 pixels of
        // the cell must equal that of ch.
        const unsigned char want = ch == 0 ? 0 : glyphcolour(ch);
        for (int y = namey; y < namey + 6; ++y) {
            for (int x = namex + 6 * i; x < namex + 6 * i + 6; ++x) {
                if (shownpixel(x, y) != want) {
                    return ::testing::AssertionFailure() << "cell " << i << " at (" << x << ", " << y << ") is "
                                                         << int{shownpixel(x, y)} << ", not " << int{want};
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

struct LetterCase {
    char from;
    // Points to one of the two-byte key constants; the array's length is lost here, so it must
    // have both bytes.
    const unsigned char* key;
    char to;
};

void PrintTo(const LetterCase& c, std::ostream* os)
{
    *os << c.from << " with key (" << int{c.key[0]} << ", " << int{c.key[1]} << ") -> " << c.to;
}

class NextLetter : public NameEntry, public ::testing::WithParamInterface<LetterCase> {};

// Left and turn step back, right and lower step forward, and the alphabet is a ring: back from A
// is Z, forward from Z is A. No key, or one outside the player's table, leaves the letter as it
// is.
TEST_P(NextLetter, KeyChangesTheOfferedLetterOnly)
{
    const auto [from, key, to] = GetParam();
    bgalpha[0] = from;

    EXPECT_EQ(dobgname(namex, namey, 0, key[0], key[1]), 0);

    EXPECT_EQ(bgalpha[0], to);
    EXPECT_EQ(bgpos[0], 0);
    EXPECT_STREQ(bgname[0], "   ");
}

INSTANTIATE_TEST_SUITE_P(Keys, NextLetter,
                         ::testing::Values(LetterCase{'A', left, 'Z'}, LetterCase{'A', turn, 'Z'},
                                           LetterCase{'Z', right, 'A'}, LetterCase{'Z', lower, 'A'},
                                           LetterCase{'M', right, 'N'}, LetterCase{'M', lower, 'N'},
                                           LetterCase{'M', left, 'L'}, LetterCase{'M', turn, 'L'},
                                           LetterCase{'M', nokey, 'M'}, LetterCase{'M', otherkey, 'M'}));

TEST_F(NameEntry, ThreeConfirmationsEnterAAA)
{
    EXPECT_EQ(step(drop), 0);
    EXPECT_TRUE(letter(0, 'A')) << "a confirmed letter stays";
    EXPECT_TRUE(letter(1, 0)) << "the cursor has moved on";
    EXPECT_EQ(step(drop), 0);
    EXPECT_EQ(step(drop), 1);

    EXPECT_STREQ(bgname[0], "AAA");
    EXPECT_EQ(bgpos[0], 3);
    EXPECT_TRUE(letter(0, 'A'));
    EXPECT_TRUE(letter(1, 'A'));
    EXPECT_TRUE(letter(2, 'A'));
    // The position has moved past the last letter, and the cell there is wiped as well, though it
    // belongs to no letter.
    EXPECT_TRUE(letter(3, 0));
}

TEST_F(NameEntry, OnlyTheThirdConfirmationCompletesTheName)
{
    const struct {
        const unsigned char* key;
        char result;
    } steps[] = {{right, 0}, {drop, 0}, {nokey, 0}, {right, 0},    {lower, 0},
                 {drop, 0},  {turn, 0}, {nokey, 0}, {otherkey, 0}, {drop, 1}};
    // The offered letter carries over to the next position: A goes right to B, which is confirmed;
    // right and lower lead to D, confirmed; turn goes back to C, confirmed. The idle and unknown
    // keys in between change nothing.
    for (const auto& s : steps) {
        ASSERT_EQ(dobgname(namex, namey, 0, s.key[0], s.key[1]), s.result) << "at position " << int{bgpos[0]};
    }
    EXPECT_STREQ(bgname[0], "BDC");
    EXPECT_TRUE(letter(0, 'B'));
    EXPECT_TRUE(letter(1, 'D'));
    EXPECT_TRUE(letter(2, 'C'));
}

// Keeps a copy of the window each time the game waits.
class Watcher : public pc::VirtualHost {
public:
    using VirtualHost::VirtualHost;
    void idle(std::uint32_t microseconds) override
    {
        // The copy is taken before the clock moves on, so it holds what the player sees during the
        // wait, including what is wiped right after it.
        seen.push_back(snapshot());
        VirtualHost::idle(microseconds);
    }
    static std::vector<unsigned char> snapshot()
    {
        std::vector<unsigned char> bytes(pc::windowsize);
        for (unsigned i = 0; i < pc::windowsize; ++i) {
            bytes[i] = pc::peek(i);
        }
        return bytes;
    }
    std::vector<std::vector<unsigned char>> seen;
};

TEST_F(NameEntry, StepWithoutKeyShowsTheLetterForTenMilliseconds)
{
    Watcher watcher{0};
    pc::attach(&watcher);
    // The clock is reset after the change of host, so that both readings below are taken on the
    // watcher's time.
    resetclock();
    bgalpha[0] = 'Q';
    bgpos[0] = 1;
    const std::uint64_t before = watcher.now();
    const uclock_t clockbefore = getclock();

    const char result = step(nokey);

    const std::uint64_t after = watcher.now();
    const uclock_t clockafter = getclock();
    // The fixture's host goes back before the first check. A failing ASSERT leaves the function,
    // and the local watcher would then be destroyed while still attached.
    pc::attach(&host);
    EXPECT_EQ(result, 0);
    // Ten milliseconds are 10,000,000 of the host's nanoseconds and 10,000 of the game clock's
    // microseconds.
    EXPECT_GE(after - before, 10000000u) << "nanoseconds waited";
    EXPECT_GE(clockafter - clockbefore, 10000u);
    ASSERT_FALSE(watcher.seen.empty()) << "the step waits";
    Picture during(watcher.seen.front());
    for (int x = namex + 6; x < namex + 12; ++x) {
        EXPECT_EQ(during.at(x, namey), glyphcolour('Q')) << "the letter while waiting, x " << x;
        EXPECT_EQ(during.at(x, namey + 5), glyphcolour('Q')) << "the letter while waiting, x " << x;
    }
    EXPECT_TRUE(letter(1, 0)) << "wiped after the wait";
    // Position 1 covers x 135 to 140. The pixels at 134 and 141 still show the scribbled
    // background, so neither the letter nor the wipe reached beyond the cell.
    EXPECT_NE(shownpixel(namex + 5, namey), 0) << "the cell before is left alone";
    EXPECT_NE(shownpixel(namex + 12, namey), 0) << "the cell after is left alone";
    EXPECT_EQ(bgalpha[0], 'Q');
    EXPECT_EQ(bgpos[0], 1);
}

TEST_F(NameEntry, EachPlayerUsesTheirOwnKeysAndName)
{
    EXPECT_EQ(step(drop, 1), 0) << "player 1's Enter is no key of player 2";
    EXPECT_EQ(step(right, 1), 0);
    EXPECT_EQ(bgpos[1], 0);
    EXPECT_EQ(bgalpha[1], 'A');

    const unsigned char d[2] = {'d', 0};
    const unsigned char space[2] = {' ', 0};
    // One step forward offers B, and three confirmations take it for all three letters, as the
    // offer stays the same after a confirmation. The first player's entry must be as SetUp left
    // it.
    step(d, 1);
    step(space, 1);
    step(space, 1);
    EXPECT_EQ(step(space, 1), 1);

    EXPECT_STREQ(bgname[1], "BBB");
    EXPECT_STREQ(bgname[0], "   ");
    EXPECT_EQ(bgpos[0], 0);
    EXPECT_EQ(bgalpha[0], 'A');
}

} // namespace
