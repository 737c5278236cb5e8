// The shop between the levels of the kill game, driven with keys queued for both players: what each
// list offers, the two cursors, what a purchase costs and changes, and the interest at the end.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "13h/13h.h"
#include "game/settings.h"
#include "game/shop.h"
#include "game/tumblix.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "tests/fixture.h"
#include "tests/screenmodel.h"

namespace {

using screenmodel::glyphcolour;
using screenmodel::Picture;
using screenmodel::same;
using Lines = std::vector<std::string>;

// Where the two-player game has its wells and panels: player 1 on the right, player 2 on the left.
int wellx[2] = {206, 15};
int panelx[2] = {127, 127};
int panely[2] = {5, 106};

struct Key {
    std::uint8_t character, code;
};
// Player 1's default keys, then player 2's.
constexpr Key up1{0, 0x48}, down1{0, 0x50}, left1{0, 0x4B}, right1{0, 0x4D}, enter1{13, 0};
constexpr Key turn2{'S', 0}, lower2{'X', 0}, left2{'A', 0}, right2{'D', 0}, tab2{9, 0};

//                                       score lv rows bucks max lower next set speed
constexpr playertype twoplayerdefaults = {0, 0, 10, 0, 19, 0, 0, 0, 4};

// What a player's shop screen shows, read back from the picture.
struct View {
    Lines status;   // under "CURRENT:"
    Lines own;      // under "YOU:"
    Lines opponent; // under "OPPONENT:"
    std::string cursor;
    std::string bucks; // in the status panel
};

class Shop : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        screenmodel::solidfont();
        screenmodel::scribble();
        loadsetup();
        player[0] = twoplayerdefaults;
        player[1] = twoplayerdefaults;
    }

    void keys(std::initializer_list<Key> list)
    {
        for (const Key& key : list) {
            press(key.character, key.code);
        }
    }
    // Both players walk down to "DONE" and choose it; no list is longer than nine entries.
    void finish()
    {
        for (int i = 0; i < 10; ++i) {
            keys({down1, lower2});
        }
        keys({enter1, tab2});
    }

    // Runs the shop on the queued keys: true when it has returned, false when it waits for more.
    static bool run()
    {
        try {
            shop(wellx, panelx, panely);
            return true;
        } catch (const pc::HostStop&) {
            return false;
        }
    }

    // The text of the cells from (x, y) on, up to the first cell that holds no glyph. `shift` is
    // what the cursor adds to the colours of the line it is on.
    static std::string textat(const std::vector<unsigned char>& w, int x, int y, int shift)
    {
        std::string text;
        for (int cx = x; cx + 5 < 320; cx += 6) {
            const unsigned char first = w[static_cast<std::size_t>(320 * y + cx)];
            for (int row = 0; row < 6; ++row) {
                for (int column = 0; column < 6; ++column) {
                    if (w[static_cast<std::size_t>(320 * (y + row) + cx + column)] != first) {
                        return text;
                    }
                }
            }
            const int glyph = static_cast<unsigned char>(first - shift) - 1;
            if (glyph < 0 || glyph >= glyphs) {
                return text;
            }
            text += static_cast<char>(glyph + 32);
        }
        return text;
    }

    static View view(int i)
    {
        const std::vector<unsigned char> w = window();
        const int x = wellx[i];
        View v;
        auto line = [&](int y) {
            // The cursor's band starts at x + 1, where nothing else is drawn.
            const bool highlighted = w[static_cast<std::size_t>(320 * y + x + 1)] == 25;
            const std::string text = textat(w, x + 5, y, highlighted ? 25 : 0);
            if (highlighted) {
                EXPECT_TRUE(v.cursor.empty()) << "two cursors in one list";
                v.cursor = text;
            }
            return text;
        };
        for (int y = 16; y <= 34; y += 6) {
            v.status.push_back(line(y));
        }
        for (int y = 66; y <= 84; y += 6) {
            if (std::string text = line(y); !text.empty()) {
                v.own.push_back(text);
            }
        }
        for (int y = 116; y <= 134; y += 6) {
            if (std::string text = line(y); !text.empty()) {
                v.opponent.push_back(text);
            }
        }
        EXPECT_EQ(line(160), "DONE");
        v.bucks = textat(w, panelx[i] + 35, panely[i] + 86, 0);
        return v;
    }
};

// The whole picture of the first shop of a game with the default two-player settings.
TEST_F(Shop, FirstShopOfTheDefaultGame)
{
    player[0].bucks = 7;
    player[1].bucks = 12;
    Picture want(window());
    for (int i = 0; i < 2; ++i) {
        const int x = wellx[i];
        want.well(x, "Shopping");
        want.fill(panelx[i] + 35, panely[i] + 86, panelx[i] + 52, panely[i] + 91, 0);
        want.number(panelx[i] + 35, panely[i] + 86, player[i].bucks);
        want.text(x + 2, 10, "CURRENT:");
        want.text(x + 5, 16, "Next: Disabled");
        want.text(x + 5, 22, "Lower: Disabled");
        want.text(x + 5, 28, "Speed: Normal");
        want.text(x + 5, 34, "Set: Normal");
        want.text(x + 2, 60, "YOU:");
        want.text(x + 5, 66, "Enable Next:$2");
        want.text(x + 5, 72, "Enable Lower:$3");
        want.text(x + 5, 78, "Lower Speed:$4");
        want.text(x + 5, 84, "Simplify Set:$5");
        want.text(x + 2, 110, "OPPONENT:");
        want.text(x + 5, 116, "Raise Speed:$5");
        want.text(x + 5, 122, "Extend Set:$6");
        want.text(x + 5, 160, "DONE");
        // Both cursors on the first entry.
        for (int y = 65; y <= 71; ++y) {
            for (int cx = x + 1; cx <= x + 97; ++cx) {
                want.at(cx, y) = static_cast<unsigned char>(want.at(cx, y) + 25);
            }
        }
    }

    EXPECT_FALSE(run());

    EXPECT_TRUE(same(window(), want));
}

// The fields a purchase can change.
struct Options {
    int lower, next, set, speed;
};

playertype record(Options o, int bucks)
{
    playertype r = twoplayerdefaults;
    r.lower = static_cast<std::int8_t>(o.lower);
    r.next = static_cast<std::int8_t>(o.next);
    r.set = static_cast<std::int8_t>(o.set);
    r.speed = static_cast<std::int8_t>(o.speed);
    r.bucks = static_cast<std::int8_t>(bucks);
    return r;
}

void expectoptions(const playertype& r, Options o, const std::string& who)
{
    EXPECT_EQ(r.lower, o.lower) << who << " lower";
    EXPECT_EQ(r.next, o.next) << who << " next";
    EXPECT_EQ(r.set, o.set) << who << " set";
    EXPECT_EQ(r.speed, o.speed) << who << " speed";
}

constexpr Options plain{0, 0, 0, 4};

// One choice of an offer by `buyer`, `slot` entries down the buyer's list.
struct Purchase {
    const char* name;
    int buyer;
    int slot;
    int bucks;
    Options own, opponent;
    Options ownafter, opafter;
    int bucksafter;
};

void PrintTo(const Purchase& c, std::ostream* os)
{
    *os << c.name;
}

class Buying : public Shop, public ::testing::WithParamInterface<Purchase> {};

TEST_P(Buying, ChangesTheRecordsOnlyWhenAffordable)
{
    const Purchase& c = GetParam();
    const int other = 1 - c.buyer;
    player[c.buyer] = record(c.own, c.bucks);
    player[other] = record(c.opponent, 9);
    for (int i = 0; i < c.slot; ++i) {
        keys({c.buyer == 0 ? down1 : lower2});
    }
    keys({c.buyer == 0 ? enter1 : tab2});

    ASSERT_FALSE(run());

    expectoptions(player[c.buyer], c.ownafter, "buyer");
    expectoptions(player[other], c.opafter, "opponent");
    EXPECT_EQ(player[c.buyer].bucks, c.bucksafter);
    EXPECT_EQ(player[other].bucks, 9);
    // The panels show what is left; the old number is wiped first.
    EXPECT_EQ(view(c.buyer).bucks, std::to_string(c.bucksafter));
    EXPECT_EQ(view(other).bucks, "9");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Offers, Buying, ::testing::Values(
    //       name                        buyer slot bucks own        opponent     own after     opponent after  left
    Purchase{"EnableNextForExactlyItsPrice", 0, 0, 2, plain, plain, {0, 1, 0, 4}, plain, 0},
    Purchase{"EnableLowerFromTen", 0, 1, 10, plain, plain, {1, 0, 0, 4}, plain, 7},
    Purchase{"EnableLowerOneShort", 0, 1, 2, plain, plain, plain, plain, 2},
    Purchase{"LowerSpeedForPlayer2", 1, 2, 4, plain, plain, {0, 0, 0, 6}, plain, 0},
    Purchase{"SimplifySetOneShort", 1, 3, 4, plain, plain, plain, plain, 4},
    Purchase{"NothingWithoutBucks", 0, 4, 0, plain, plain, plain, plain, 0},
    Purchase{"DisableNext", 0, 4, 3, plain, {0, 1, 0, 4}, plain, plain, 0},
    Purchase{"DisableLowerByPlayer2", 1, 4, 20, plain, {1, 0, 0, 4}, plain, plain, 16},
    Purchase{"DisableLowerOneShort", 1, 4, 3, plain, {1, 0, 0, 4}, plain, {1, 0, 0, 4}, 3},
    Purchase{"RaiseSpeed", 0, 4, 5, plain, plain, plain, {0, 0, 0, 3}, 0},
    Purchase{"ExtendSet", 1, 5, 6, plain, plain, plain, {0, 0, 1, 4}, 0},
    Purchase{"ExtendSetOneShort", 0, 5, 5, plain, plain, plain, plain, 5},
    // "DONE" is no purchase.
    Purchase{"Done", 0, 6, 50, plain, plain, plain, plain, 50}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- Interest on what is left once both are done

TEST_F(Shop, InterestAfterBothAreDone)
{
    struct Case {
        int before1, before2;
        int after1, after2;
    };
    // Beyond 95 the product no longer fits the signed byte: it stays at 127.
    const Case cases[] = {{7, 0, 9, 0},       {5, 10, 6, 13},       {3, 1, 4, 1},
                          {95, 96, 127, 127}, {127, 100, 127, 127}, {2, 50, 2, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Bucks " + std::to_string(c.before1) + " and " + std::to_string(c.before2));
        player[0].bucks = static_cast<std::int8_t>(c.before1);
        player[1].bucks = static_cast<std::int8_t>(c.before2);
        finish();
        press('Q');

        ASSERT_TRUE(run());

        EXPECT_EQ(player[0].bucks, c.after1);
        EXPECT_EQ(player[1].bucks, c.after2);
        EXPECT_TRUE(pc::keypending()) << "the shop ends with the key that makes the second player done";
        while (pc::keypending()) {
            pc::getch();
        }
    }
}

TEST_F(Shop, NoInterestWhileOnePlayerIsStillShopping)
{
    player[0].bucks = 10;
    player[1].bucks = 10;
    for (int i = 0; i < 10; ++i) {
        keys({down1});
    }
    keys({enter1});

    ASSERT_FALSE(run());

    EXPECT_EQ(player[0].bucks, 10);
    EXPECT_EQ(player[1].bucks, 10);
    EXPECT_EQ(view(0).cursor, "DONE");
}

} // namespace
