// The pieces of a two-player game: the same sequence for both players whoever lands first, adapted
// to differing shape sets, independent draws without the setting, and a race far longer than the
// record of the sequence.

#include <cstdint>
#include <string>
#include <vector>

#include "game/pieces.h"
#include "game/play.h"
#include "game/sequence.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "pc/pc.h"
#include "tests/fixture.h"

namespace {

class Sequence : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        clearplay();
    }
    void TearDown() override
    {
        clearplay();
        PcTest::TearDown();
    }

    // Starts a game's pieces as the game does, with the given sets.
    static void start(bool idshape, int set0, int set1)
    {
        setup[1].idshape = idshape ? 1 : 0;
        player[0].set = static_cast<std::int8_t>(set0);
        player[1].set = static_cast<std::int8_t>(set1);
        firstpieces(0);
        firstpieces(1);
        startsequence();
    }

    // A landing of player i: the next piece falls, a new next piece is chosen.
    static int land(int i)
    {
        play.pc[i] = play.nextpc[i];
        nextpiece(i);
        return play.nextpc[i];
    }
};

bool inset(int shape, int set)
{
    switch (set) {
    case 1:
        return shape >= 0 && shape <= 9;
    case 2:
        return (shape >= 0 && shape <= 6) || (shape >= 10 && shape <= 12);
    default:
        return shape >= 0 && shape <= 6;
    }
}

// Who lands, in turn: `count` landings of one player, then of the other, and so on.
struct Order {
    const char* what;
    std::vector<std::pair<int, int>> runs; // (player, landings)
};

TEST_F(Sequence, BothPlayersGetTheSamePiecesWhoeverLandsFirst)
{
    const Order orders[] = {
        {"in turn, player 1 first", {{0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}}},
        {"in turn, player 2 first", {{1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}}},
        {"player 1 far ahead, then player 2 overtakes", {{0, 40}, {1, 70}, {0, 30}}},
        {"the lead changing by one", {{0, 2}, {1, 3}, {0, 2}, {1, 1}, {0, 3}, {1, 2}}},
        // Past the record's length, both players ahead by nearly its length in turn.
        {"a race of 24,000 landings", {{0, 3998}, {1, 7996}, {0, 7996}, {1, 3998}}},
    };
    for (const int set : {0, 1, 2}) {
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(order.what) + ", set " + std::to_string(set));
            pc::srand(1234);
            clearplay();
            start(true, set, set);
            std::vector<int> seen[2];
            for (int i = 0; i < 2; ++i) {
                seen[i] = {play.pc[i], play.nextpc[i]};
            }
            for (const auto& [i, count] : order.runs) {
                for (int n = 0; n < count; ++n) {
                    seen[i].push_back(land(i));
                    ASSERT_TRUE(inset(seen[i].back(), set)) << seen[i].back();
                }
            }
            const std::size_t common = std::min(seen[0].size(), seen[1].size());
            ASSERT_GT(common, 2u);
            for (std::size_t k = 0; k < common; ++k) {
                ASSERT_EQ(seen[0][k], seen[1][k]) << "piece " << k;
            }
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(play.tshape[i], static_cast<std::int32_t>(seen[i].size() - 1));
                // Entry k of the sequence stays in the record at k modulo its length.
                EXPECT_EQ(play.shapehis[play.tshape[i] % shapehistory], play.nextpc[i]);
            }
        }
    }
}

// A player behind the other takes the recorded piece, adapted to its own set.
TEST_F(Sequence, PlayerBehindAdaptsTheRecordedPieceToItsSet)
{
    struct Case {
        const char* what;
        int own;
        int other;
        int recorded;
        int seed;   // for the cases that draw
        int wanted; // -1: a fresh piece of the own set, drawn with the seed
    };
    const Case cases[] = {
        {"extended behind simplified", 1, 2, 11, 0, 8},
        {"extended behind simplified, a shared shape", 1, 2, 4, 0, 4},
        {"simplified behind extended", 2, 1, 7, 0, 10},
        {"simplified behind extended, the 3 x 3 block", 2, 1, 9, 0, 12},
        // A piece the player drew in advance itself before a shop changed the sets: moved on by
        // three as any other, but past the last shape the simplified set's own stays.
        {"simplified behind extended, its own single cell", 2, 1, 12, 0, 12},
        {"extended behind simplified, its own plus", 1, 2, 7, 0, 4},
        {"normal behind extended", 0, 1, 9, 5, -1},
        {"normal behind simplified", 0, 2, 10, 5, -1},
        {"normal behind extended, a normal shape", 0, 1, 3, 5, 3},
        {"normal behind normal", 0, 0, 5, 5, 5},
        {"extended behind extended", 1, 1, 9, 5, 9},
        // A set no shop offers, from a settings file, plays as normal and never leaves the shapes.
        {"set 9 behind simplified", 9, 2, 12, 5, 12},
        {"set 9 behind extended", 9, 1, 8, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearplay();
        setup[1].idshape = 1;
        player[1].set = static_cast<std::int8_t>(c.own);
        player[0].set = static_cast<std::int8_t>(c.other);
        play.tshape[0] = 8;
        play.tshape[1] = 3;
        play.shapehis[4] = static_cast<std::int8_t>(c.recorded);
        pc::srand(static_cast<std::uint16_t>(c.seed));
        const int fresh = selectpiece(c.own);
        const int after = pc::rand();
        pc::srand(static_cast<std::uint16_t>(c.seed));
        const int before = pc::rand();
        pc::srand(static_cast<std::uint16_t>(c.seed));

        nextpiece(1);
        EXPECT_EQ(play.nextpc[1], c.wanted < 0 ? fresh : c.wanted);
        EXPECT_EQ(play.tshape[1], 4);
        EXPECT_EQ(play.tshape[0], 8) << "the other player's place stays";
        EXPECT_EQ(pc::rand(), c.wanted < 0 ? after : before) << "drawn only when the piece is replaced";
    }
}

// Every recorded shape for a player behind, of every set behind every other, against the rules as
// they are written: (1) a normal player behind another set's player gets a fresh normal shape for
// one of the extra shapes; (2) a player with extra shapes behind a normal one draws, and keeps
// the draw when it is an extra shape, else takes the recorded one; (3) between the two sets with
// extra shapes, an extra shape moves three down for the extended set and three up for the
// simplified one, except where that would leave the shapes, when it stays; (4) else it is kept.
TEST_F(Sequence, EveryRecordedShapeOfEverySetPairFollowsTheRules)
{
    for (int own = 0; own < 3; ++own) {
        for (int other = 0; other < 3; ++other) {
            for (int recorded = 0; recorded <= 12; ++recorded) {
                SCOPED_TRACE("set " + std::to_string(own) + " behind set " + std::to_string(other) + ", shape " +
                             std::to_string(recorded));
                clearplay();
                setup[1].idshape = 1;
                player[1].set = static_cast<std::int8_t>(own);
                player[0].set = static_cast<std::int8_t>(other);
                play.tshape[0] = 8;
                play.tshape[1] = 3;
                play.shapehis[4] = static_cast<std::int8_t>(recorded);
                const std::uint16_t seed = static_cast<std::uint16_t>(own * 100 + other * 20 + recorded);
                pc::srand(seed);
                const int draw = selectpiece(own);
                int wanted = recorded;
                if (own == 0 && other != 0 && recorded > 6) {
                    wanted = draw;
                } else if (own != 0 && other == 0) {
                    wanted = draw <= 6 ? recorded : draw;
                } else if (own != 0 && other != 0 && own != other && recorded > 6) {
                    wanted = own == 1 ? recorded - 3 : recorded + 3 <= 12 ? recorded + 3 : recorded;
                }
                pc::srand(seed);
                nextpiece(1);
                EXPECT_EQ(play.nextpc[1], wanted);
            }
        }
    }
}

// A player with extra shapes behind a normal player draws a piece of its own set: one of the extra
// shapes it keeps, one of the normal shapes gives way to the recorded piece.
TEST_F(Sequence, PlayerWithExtraShapesBehindANormalPlayerMixesInItsOwnDraws)
{
    for (const int own : {1, 2}) {
        bool kept = false;
        bool shared = false;
        for (int seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE("set " + std::to_string(own) + ", seed " + std::to_string(seed));
            clearplay();
            setup[1].idshape = 1;
            player[1].set = static_cast<std::int8_t>(own);
            player[0].set = 0;
            play.tshape[0] = 8;
            play.tshape[1] = 3;
            play.shapehis[4] = 2;
            pc::srand(static_cast<std::uint16_t>(seed));
            const int drawn = selectpiece(own);
            pc::srand(static_cast<std::uint16_t>(seed));
            nextpiece(1);
            EXPECT_EQ(play.nextpc[1], drawn > 6 ? drawn : 2);
            kept = kept || drawn > 6;
            shared = shared || drawn <= 6;
        }
        EXPECT_TRUE(kept && shared) << "both outcomes seen for set " << own;
    }
}

// The leading player takes the recorded piece as it is and draws the one after it from its set.
TEST_F(Sequence, LeadingPlayerTakesTheRecordedPieceAndDrawsTheNext)
{
    clearplay();
    setup[1].idshape = 1;
    player[0].set = 0;
    player[1].set = 2;
    play.tshape[0] = 6;
    play.tshape[1] = 6;
    play.shapehis[7] = 9; // drawn in advance by an extended player
    pc::srand(77);
    const int drawn = selectpiece(0);
    pc::srand(77);
    nextpiece(0);
    EXPECT_EQ(play.nextpc[0], 9) << "not adapted";
    EXPECT_EQ(play.tshape[0], 7);
    EXPECT_EQ(play.shapehis[8], drawn);
}

// Without the setting each player draws its own pieces from its own set; the first pieces of
// both players and every later one are plain draws in the order the game makes them.
TEST_F(Sequence, WithoutTheSettingEveryPieceIsAnOwnDraw)
{
    pc::srand(4321);
    std::vector<int> draws;
    for (const int set : {0, 0, 1, 1, 0, 1, 0, 1, 1, 0}) {
        draws.push_back(selectpiece(set));
    }
    pc::srand(4321);
    start(false, 0, 1);
    EXPECT_EQ(std::vector<int>({play.pc[0], play.nextpc[0], play.pc[1], play.nextpc[1]}),
              std::vector<int>(draws.begin(), draws.begin() + 4));
    // draws[4] is the piece the sequence draws in advance, used only with the setting.
    std::vector<int> landed;
    for (const int i : {1, 0, 1, 1, 0}) {
        landed.push_back(land(i));
    }
    EXPECT_EQ(landed, std::vector<int>(draws.begin() + 5, draws.end()));
    EXPECT_EQ(play.tshape[0], 1) << "the sequence does not move";
    EXPECT_EQ(play.tshape[1], 1);
}

// With the setting both players start with player 1's first two pieces; player 2's own draws are
// made and thrown away, and the third piece is drawn in advance from player 1's set.
TEST_F(Sequence, WithTheSettingBothStartWithPlayerOnesPieces)
{
    pc::srand(99);
    std::vector<int> draws;
    for (const int set : {1, 1, 2, 2, 1}) {
        draws.push_back(selectpiece(set));
    }
    pc::srand(99);
    start(true, 1, 2);
    EXPECT_EQ(std::vector<int>({play.pc[0], play.nextpc[0], play.pc[1], play.nextpc[1]}),
              std::vector<int>({draws[0], draws[1], draws[0], draws[1]}));
    EXPECT_EQ(std::vector<int>({play.shapehis[0], play.shapehis[1], play.shapehis[2]}),
              std::vector<int>({draws[0], draws[1], draws[4]}));
    EXPECT_EQ(play.tshape[0], 1);
    EXPECT_EQ(play.tshape[1], 1);
}

} // namespace
