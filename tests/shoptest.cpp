// The shop between the levels of the kill game, driven with keys queued for both players: what each
// list offers, the two cursors, what a purchase costs and changes, and the interest at the end.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "13h/13h.h"
#include "game/play.h"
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
    // what the cursor adds to the colours of the line it is on. The cells' bottom row is not read:
    // the cursor of the line below covers it too.
    static std::string textat(const std::vector<unsigned char>& w, int x, int y, int shift)
    {
        std::string text;
        for (int cx = x; cx + 5 < 320; cx += 6) {
            const unsigned char first = w[static_cast<std::size_t>(320 * y + cx)];
            for (int row = 0; row < 5; ++row) {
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
    // Values no purchase makes, from a settings file, move as the rules for "any other value" say.
    Purchase{"LowerSpeedFrom5", 0, 2, 4, {0, 0, 0, 5}, plain, {0, 0, 0, 6}, plain, 0},
    Purchase{"LowerSpeedFromNegative", 1, 2, 4, {0, 0, 0, -1}, plain, {0, 0, 0, 6}, plain, 0},
    Purchase{"SimplifySetFromNegative", 0, 3, 5, {0, 0, -2, 4}, plain, {0, 0, 2, 4}, plain, 0},
    Purchase{"RaiseSpeedFrom5", 0, 4, 5, plain, {0, 0, 0, 5}, plain, {0, 0, 0, 3}, 0},
    Purchase{"RaiseSpeedFrom127", 1, 4, 5, plain, {0, 0, 0, 127}, plain, {0, 0, 0, 3}, 0},
    Purchase{"ExtendSetFrom9", 0, 5, 6, plain, {0, 0, 9, 4}, plain, {0, 0, 1, 4}, 0},
    // "DONE" is no purchase.
    Purchase{"Done", 0, 6, 50, plain, plain, plain, plain, 50}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// --- The ladders: one grade per purchase, and no offer past the end

struct Rung {
    int value;        // of the field after this purchase
    const char* text; // the line under "CURRENT:" of the player whose field it is
    bool listed;      // the offer is still in the buyer's list
};

struct Ladder {
    const char* name;
    int buyer;
    bool against; // the field is the opponent's
    int field;    // 2 speed, 3 set, as on the "CURRENT:" lines
    int start;
    int slot;
    const char* offer;
    std::vector<Rung> rungs;
};

void PrintTo(const Ladder& c, std::ostream* os)
{
    *os << c.name;
}

class Ladders : public Shop, public ::testing::WithParamInterface<Ladder> {};

TEST_P(Ladders, OneGradeAPurchaseUntilTheEnd)
{
    const Ladder& c = GetParam();
    const int owner = c.against ? 1 - c.buyer : c.buyer;
    std::int8_t& field = c.field == 2 ? player[owner].speed : player[owner].set;
    field = static_cast<std::int8_t>(c.start);
    player[c.buyer].bucks = 100;

    // Each purchase in a shop of its own, as from level to level.
    for (const Rung& rung : c.rungs) {
        SCOPED_TRACE(rung.text);
        screenmodel::scribble();
        for (int i = 0; i < c.slot; ++i) {
            keys({c.buyer == 0 ? down1 : lower2});
        }
        keys({c.buyer == 0 ? enter1 : tab2});

        ASSERT_FALSE(run());

        EXPECT_EQ(field, rung.value);
        EXPECT_EQ(view(owner).status[static_cast<std::size_t>(c.field)], rung.text);
        const View buyer = view(c.buyer);
        const Lines& list = c.against ? buyer.opponent : buyer.own;
        EXPECT_EQ(std::count(list.begin(), list.end(), c.offer), rung.listed ? 1 : 0);
        // The cursor keeps its slot: on the offer while it is listed, else on what followed it.
        EXPECT_EQ(buyer.cursor == c.offer, rung.listed);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, Ladders, ::testing::Values(
    Ladder{"LowerSpeedFromFast", 0, false, 2, 3, 2, "Lower Speed:$4",
           {{4, "Speed: Normal", true}, {6, "Speed: Slow", false}}},
    Ladder{"SimplifySetFromExtended", 1, false, 3, 1, 3, "Simplify Set:$5",
           {{0, "Set: Normal", true}, {2, "Set: Simplified", false}}},
    Ladder{"RaiseSpeedFromSlow", 1, true, 2, 6, 4, "Raise Speed:$5",
           {{4, "Speed: Normal", true}, {3, "Speed: Fast", false}}},
    Ladder{"ExtendSetFromSimplified", 0, true, 3, 2, 5, "Extend Set:$6",
           {{0, "Set: Normal", true}, {1, "Set: Extended", false}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Shop, FullListsAndAListOfOnlyDone)
{
    // Player 1 has everything and player 2 nothing: player 1 can buy nothing more.
    player[0] = record({1, 1, 2, 6}, 50);
    player[1] = record({0, 0, 1, 3}, 50);
    keys({up1, down1, right1});

    ASSERT_FALSE(run());

    const View full = view(1);
    EXPECT_EQ(full.status, (Lines{"Next: Disabled", "Lower: Disabled", "Speed: Fast", "Set: Extended"}));
    EXPECT_EQ(full.own, (Lines{"Enable Next:$2", "Enable Lower:$3", "Lower Speed:$4", "Simplify Set:$5"}));
    EXPECT_EQ(full.opponent, (Lines{"Disable Next:$3", "Disable Lower:$4", "Raise Speed:$5", "Extend Set:$6"}));
    const View empty = view(0);
    EXPECT_EQ(empty.status, (Lines{"Next: Enabled", "Lower: Enabled", "Speed: Slow", "Set: Simplified"}));
    EXPECT_TRUE(empty.own.empty());
    EXPECT_TRUE(empty.opponent.empty());
    EXPECT_EQ(empty.cursor, "DONE");

    // "DONE" is slot 0, so Enter there ends player 1's shopping at once.
    keys({enter1});
    for (int i = 0; i < 10; ++i) {
        keys({lower2});
    }
    keys({tab2});
    EXPECT_TRUE(run());
    EXPECT_EQ(player[0].bucks, 67);
    EXPECT_EQ(player[1].bucks, 67);
}

// A settings file can hold any byte for the options. The shop names what it knows and shows
// the rest as numbers, inside the well, and offers what the listing rules say.
TEST_F(Shop, SettingsOutsideTheLaddersShowAsNumbers)
{
    struct Case {
        int lower, next, set, speed;
        Lines status, own, opponent;
    };
    const Case cases[] = {
        {0,
         0,
         9,
         5,
         {"Next: Disabled", "Lower: Disabled", "Speed: 5", "Set: 9"},
         {"Enable Next:$2", "Enable Lower:$3", "Lower Speed:$4"},
         {"Raise Speed:$5", "Extend Set:$6"}},
        {0,
         0,
         -2,
         -1,
         {"Next: Disabled", "Lower: Disabled", "Speed: -1", "Set: -2"},
         {"Enable Next:$2", "Enable Lower:$3", "Lower Speed:$4", "Simplify Set:$5"},
         {"Extend Set:$6"}},
        {-3,
         5,
         127,
         127,
         {"Next: 5", "Lower: -3", "Speed: 127", "Set: 127"},
         {},
         {"Disable Next:$3", "Disable Lower:$4", "Raise Speed:$5", "Extend Set:$6"}},
        {-128,
         -128,
         -128,
         -128,
         {"Next: -128", "Lower: -128", "Speed: -128", "Set: -128"},
         {"Lower Speed:$4", "Simplify Set:$5"},
         {"Disable Next:$3", "Disable Lower:$4", "Extend Set:$6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status[2] + ", " + c.status[3]);
        std::vector<unsigned char> file = readfile("TUMBLIX.SET");
        ASSERT_EQ(file.size(), 34u);
        file[17 + 1] = static_cast<unsigned char>(c.lower);
        file[17 + 2] = static_cast<unsigned char>(c.next);
        file[17 + 3] = static_cast<unsigned char>(c.set);
        file[17 + 4] = static_cast<unsigned char>(c.speed);
        writefile("TUMBLIX.SET", file);
        loadsetup();
        initplayer(1);
        initplayer(2);
        screenmodel::scribble();
        const std::vector<unsigned char> before = window();

        ASSERT_FALSE(run());

        for (int i = 0; i < 2; ++i) {
            const View v = view(i);
            EXPECT_EQ(v.status, c.status);
            EXPECT_EQ(v.own, c.own);
            EXPECT_EQ(v.opponent, c.opponent);
        }
        // Nothing is drawn beyond the two wells and the two Bucks numbers.
        const std::vector<unsigned char> after = window();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                bool drawn = false;
                for (int i = 0; i < 2; ++i) {
                    drawn = drawn || (x >= wellx[i] - 3 && x <= wellx[i] + 101 && y >= 2);
                    drawn = drawn ||
                            (x >= panelx[i] + 35 && x <= panelx[i] + 52 && y >= panely[i] + 86 && y <= panely[i] + 91);
                }
                if (!drawn) {
                    ASSERT_EQ(after[static_cast<std::size_t>(320 * y + x)],
                              before[static_cast<std::size_t>(320 * y + x)])
                        << "(" << x << ", " << y << ")";
                }
            }
        }
        // The status lines end inside the frame. (Only "Disable Lower:$4", sixteen characters, reaches
        // the inner frame line further down.)
        for (int i = 0; i < 2; ++i) {
            for (int y = 6; y < 60; ++y) {
                EXPECT_EQ(after[static_cast<std::size_t>(320 * y + wellx[i] + 100)], 15) << "frame at y " << y;
            }
        }
    }
}

// --- The cursors

TEST_F(Shop, CursorsMoveWithEachPlayersOwnKeysAndStopAtTheEnds)
{
    struct Case {
        std::vector<Key> presses;
        const char* cursor1;
        const char* cursor2;
    };
    const Key strangers[] = {{'Q', 0}, {27, 0}, {' ', 0}, {0, 0x47}, {'W', 0}};
    const Case cases[] = {
        {{}, "Enable Next:$2", "Enable Next:$2"},
        {{up1, left1, turn2, left2}, "Enable Next:$2", "Enable Next:$2"},
        {{down1}, "Enable Lower:$3", "Enable Next:$2"},
        {{right1, right1}, "Lower Speed:$4", "Enable Next:$2"},
        {{lower2, right2, lower2, lower2}, "Enable Next:$2", "Raise Speed:$5"},
        {{down1, down1, down1, down1, down1, down1}, "DONE", "Enable Next:$2"},
        {{down1, down1, down1, down1, down1, down1, down1, down1, down1}, "DONE", "Enable Next:$2"},
        {{down1, down1, down1, down1, down1, down1, down1, up1}, "Extend Set:$6", "Enable Next:$2"},
        {{lower2, lower2, lower2, lower2, lower2, turn2, left2}, "Enable Next:$2", "Simplify Set:$5"},
        {{down1, lower2, down1, lower2, up1}, "Enable Lower:$3", "Lower Speed:$4"},
        {{strangers[0], strangers[1], strangers[2], strangers[3], strangers[4]}, "Enable Next:$2", "Enable Next:$2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.presses.size()) + " keys to " + c.cursor1 + " and " + c.cursor2);
        screenmodel::scribble();
        for (const Key& key : c.presses) {
            press(key.character, key.code);
        }

        ASSERT_FALSE(run());

        EXPECT_EQ(view(0).cursor, c.cursor1);
        EXPECT_EQ(view(1).cursor, c.cursor2);
    }
}

// A purchase that adds entries to the opponent's list keeps the opponent's cursor on its entry.
TEST_F(Shop, OpponentsCursorStaysOnItsEntry)
{
    struct Case {
        const char* name;
        Options player2;
        int moves2;           // player 2 walks this far down first
        int slot1;            // then player 1 buys this
        const char* cursor2;  // player 2's cursor before and after
        const char* cursor1;  // player 1's cursor after, on the same slot as before
        std::size_t entries2; // player 2's list after, "DONE" not counted
    };
    const Case cases[] = {
        // "Disable Next" puts "Enable Next" at the top of player 2's list.
        {"DisableNext", {0, 1, 0, 4}, 1, 4, "Lower Speed:$4", "Raise Speed:$5", 6},
        // Player 1's own "Enable Next" gives player 2 "Disable Next" above "Raise Speed".
        {"EnableNext", {0, 0, 0, 4}, 4, 0, "Raise Speed:$5", "Enable Lower:$3", 7},
        {"DoneMovesDown", {0, 0, 0, 4}, 9, 0, "DONE", "Enable Lower:$3", 7},
        // "Raise Speed" on a slow player 2 gives them "Lower Speed" again, above their cursor.
        {"RaiseSpeed", {0, 0, 0, 6}, 2, 4, "Simplify Set:$5", "Raise Speed:$5", 6},
        // "Extend Set" on a simplified player 2 gives them "Simplify Set" again.
        {"ExtendSet", {0, 0, 2, 4}, 3, 5, "Raise Speed:$5", "Extend Set:$6", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screenmodel::scribble();
        player[0] = record(plain, 50);
        player[1] = record(c.player2, 50);
        for (int i = 0; i < c.moves2; ++i) {
            keys({lower2});
        }
        ASSERT_FALSE(run());
        ASSERT_EQ(view(1).cursor, c.cursor2);

        for (int i = 0; i < c.moves2; ++i) {
            keys({lower2});
        }
        for (int i = 0; i < c.slot1; ++i) {
            keys({down1});
        }
        keys({enter1});
        ASSERT_FALSE(run());

        EXPECT_LT(player[0].bucks, 50) << "player 1 bought";
        const View after = view(1);
        EXPECT_EQ(after.cursor, c.cursor2);
        EXPECT_EQ(after.own.size() + after.opponent.size(), c.entries2);
        EXPECT_EQ(view(0).cursor, c.cursor1);
    }
}

TEST_F(Shop, DonePlayerStaysOnDoneWhileTheOtherShops)
{
    player[0] = record(plain, 20);
    player[1] = record({1, 1, 0, 4}, 20);
    // Player 2 is done; player 1 then takes away their next piece and their lower key.
    for (int i = 0; i < 10; ++i) {
        keys({lower2});
    }
    keys({tab2, down1, down1, down1, down1, enter1, enter1});
    // From then on player 2's keys do nothing, while player 1's still move their cursor.
    for (int i = 0; i < 10; ++i) {
        keys({turn2});
    }
    keys({tab2, tab2, up1});

    ASSERT_FALSE(run());

    EXPECT_EQ(player[1].next, 0);
    EXPECT_EQ(player[1].lower, 0);
    EXPECT_EQ(player[0].bucks, 13);
    const View done = view(1);
    EXPECT_EQ(done.own, (Lines{"Enable Next:$2", "Enable Lower:$3", "Lower Speed:$4", "Simplify Set:$5"}));
    EXPECT_EQ(done.cursor, "DONE");
    EXPECT_EQ(view(0).cursor, "Simplify Set:$5");
    EXPECT_EQ(player[1].bucks, 20) << "player 2's keys bought nothing";

    // The game's record holds the lists and cursors the wells show, for a host to see.
    const shoptype& state = play.shop;
    EXPECT_EQ(state.open, 1);
    EXPECT_EQ(state.done[0], 0);
    EXPECT_EQ(state.done[1], 1);
    EXPECT_EQ(state.lim1[1], 4);
    EXPECT_EQ(state.lim2[1], 2) << "Raise Speed and Extend Set";
    EXPECT_EQ(state.choice[1], 6) << "on DONE";
    EXPECT_EQ(state.choice[0], 3);
    EXPECT_EQ(state.code[0][3], 3) << "Simplify Set, where player 1's cursor is";
    EXPECT_EQ(state.code[0][4], 100) << "player 2's next is already off";
}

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
        EXPECT_EQ(play.shop.open, 0) << "and its record is closed";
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
