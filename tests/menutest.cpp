// The key reader and the menu, driven with queued keys until the menu waits for more.

#include <cstring>

#include "13h/13h.h"
#include "game/menus.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "tests/fixture.h"

namespace {

// Compares the window after a run with a picture worked out beforehand. drawn() records the plain
// box, highlighted() adds the expected highlight to a copy, and run() leaves the menu's last
// drawing in the window. Keys must be queued before run(), since an empty queue ends it.
class Menu : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        loadalpha();
        const char* const texts[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) {
            std::strcpy(sel[i], texts[i]);
        }
    }
    // Runs the menu on the queued keys; -1 when it is still waiting for a key after them.
    int run()
    {
        // With no key left the host throws HostStop out of the menu's wait, so the highlight is
        // still on the screen.
        try {
            return menu("TITLE", 3);
        } catch (const pc::HostStop&) {
            return -1;
        }
    }
    void keys(std::initializer_list<std::uint8_t> codes)
    {
        for (std::uint8_t code : codes) {
            press(0, code);
        }
    }
    // The box as the menu draws it, without the highlight.
    std::vector<unsigned char> drawn()
    {
        // Enter at once picks item 0, and the menu takes its highlight off before returning, which
        // leaves the plain box.
        setmode(0x13);
        press(pc::key::enter);
        EXPECT_EQ(run(), 0);
        const std::vector<unsigned char> box = window();
        setmode(0x13);
        return box;
    }
    static std::vector<unsigned char> highlighted(std::vector<unsigned char> box, int choice)
    {
        // Seven rows at a pitch of six: choice 0 covers y 59 to 65 and choice 1 covers 65 to 71,
        // sharing row 65. The sum wraps in a byte, so 240 becomes 9.
        for (int y = 59 + 6 * choice; y <= 65 + 6 * choice; ++y) {
            for (int x = 70; x <= 249; ++x) {
                box[static_cast<std::size_t>(y * 320 + x)] += 25;
            }
        }
        return box;
    }
};

TEST_F(Menu, HighlightMovesWithTheArrowsAndStopsAtTheEnds)
{
    using namespace pc::key;
    const std::vector<unsigned char> box = drawn();
    struct Case {
        std::vector<std::uint8_t> codes;
        int choice;
    };
    // Left acts as up and right as down. Down, right, down, up goes 1, 2, 2, 1.
    const Case cases[] = {
        {{}, 0},
        {{up}, 0},
        {{left, left}, 0},
        {{down}, 1},
        {{right}, 1},
        {{down, down, down, down}, 2},
        {{down, right, down, up}, 1},
        {{down, down, left}, 1},
    };
    for (const Case& c : cases) {
        setmode(0x13);
        for (std::uint8_t code : c.codes) {
            press(0, code);
        }
        ASSERT_EQ(run(), -1);
        EXPECT_EQ(window(), highlighted(box, c.choice)) << "after " << c.codes.size() << " keys";
    }
}

TEST_F(Menu, LettersAndOtherKeysLeaveTheHighlight)
{
    const std::vector<unsigned char> box = drawn();
    // P, H, K and M have the byte values of the down, up, left and right codes. A menu that
    // overlooked the zero first byte would follow the eight letters through 1, 0, 0, 1, 2, 1, 0, 1
    // and end on the second item.
    for (std::uint8_t character : {'P', 'H', 'K', 'M', 'p', 'h', 'k', 'm', '\x1b', ' ', '\t'}) {
        press(character);
    }
    press(0, pc::key::home);
    press(0, pc::key::f12);
    ASSERT_EQ(run(), -1);
    EXPECT_EQ(window(), highlighted(box, 0));
}

TEST_F(Menu, EnterReturnsTheChoiceAndLeavesTheBoxAsDrawn)
{
    const std::vector<unsigned char> box = drawn();
    keys({pc::key::down, pc::key::down, pc::key::up});
    press(pc::key::enter);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(window(), box);

    // The box itself: black inside a white outline, title and texts centred on their rows.
    EXPECT_EQ(box[50 * 320 + 60], 15);
    EXPECT_EQ(box[80 * 320 + 259], 15);
    EXPECT_EQ(box[80 * 320 + 260], 0);
    EXPECT_EQ(box[81 * 320 + 60], 0) << "a three-item box ends at y 80";
}

TEST_F(Menu, KeysAreUpperCasedButExtendedCodesAreNot)
{
    struct Case {
        std::uint8_t character, code;
        unsigned char ch1, ch2;
    };
    // 'h' is 0x68; upper-casing it as an extended code would give 0x48, the up arrow.
    const Case cases[] = {
        {'a', 0, 'A', 0}, {'z', 0, 'Z', 0},   {'A', 0, 'A', 0}, {'7', 0, '7', 0},
        {13, 0, 13, 0},   {0, 0x48, 0, 0x48}, {0, 'h', 0, 'h'}, {0, 0x86, 0, 0x86},
    };
    for (const Case& c : cases) {
        press(c.character, c.code);
        // Starting from 1 shows up a byte that getkey leaves unset where 0 is expected.
        unsigned char ch1 = 1;
        unsigned char ch2 = 1;
        getkey(&ch1, &ch2);
        EXPECT_EQ(ch1, c.ch1);
        EXPECT_EQ(ch2, c.ch2);
    }
}

TEST_F(Menu, TransitionEndsBlackAndDrawsInsideTheScreen)
{
    bar(0, 0, 319, 199, 9);
    // The picture takes 320 * 200 = 64,000 bytes; what lies behind it must come through cls()
    // unchanged.
    const std::vector<unsigned char> outside = [] {
        std::vector<unsigned char> bytes = window();
        return std::vector<unsigned char>(bytes.begin() + 64000, bytes.end());
    }();
    cls();
    EXPECT_EQ(picture(), std::vector<unsigned char>(64000, 0));
    const std::vector<unsigned char> after = window();
    EXPECT_EQ(std::vector<unsigned char>(after.begin() + 64000, after.end()), outside);
}

} // namespace
