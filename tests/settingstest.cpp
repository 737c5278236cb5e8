// TUMBLIX.SET, player records made from it, and keys turned into commands.

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "game/settings.h"
#include "game/tumblix.h"
#include "tests/disklimit.h"
#include "tests/fixture.h"

namespace {

// Two records of 17 bytes: five single-byte settings, two bytes that matter for two-player games,
// then five key pairs for left, right, turn, lower and drop. The second record starts at offset
// 17, which is why tests write 17 + n for its bytes.
const std::vector<unsigned char> defaultfile = {
    0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x4B, 0x00, 0x4D, 0x00, 0x48, 0x00, 0x50, 0x0D, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x41, 0x00, 0x44, 0x00, 0x53, 0x00, 0x58, 0x00, 0x09, 0x00,
};

class Settings : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        // The settings are global and outlive a test, so they are cleared to make sure that what a
        // test finds was put there by its own loadsetup.
        std::memset(setup, 0, sizeof setup);
    }
    static std::vector<unsigned char> memory()
    {
        // Views the records as raw bytes, so memory can be compared with the file's contents
        // directly; this holds only while the records have no padding and add up to 34 bytes.
        const auto* bytes = reinterpret_cast<const unsigned char*>(setup);
        return {bytes, bytes + sizeof setup};
    }
};

TEST_F(Settings, MissingFileIsCreatedWithTheDefaults)
{
    loadsetup();
    EXPECT_EQ(readfile("TUMBLIX.SET"), defaultfile);
    EXPECT_EQ(memory(), defaultfile);
}

TEST_F(Settings, ExistingFileIsReadAndLeftAlone)
{
    // Changes one byte in each record, so that neither the defaults nor a mix-up of the two
    // records can pass.
    std::vector<unsigned char> bytes = defaultfile;
    bytes[0] = 3;
    bytes[17 + 3] = 2;
    writefile("TUMBLIX.SET", bytes);
    loadsetup();
    EXPECT_EQ(setup[0].flevel, 3);
    EXPECT_EQ(setup[1].set, 2);
    EXPECT_EQ(readfile("TUMBLIX.SET"), bytes);
}

TEST_F(Settings, ShortFileFillsAsFarAsItGoesAndLongFileIsCut)
{
    // Nine bytes end after player 1's left key, so the other 25 bytes are expected to be zero, not
    // the defaults.
    writefile("TUMBLIX.SET", {5, 1, 1, 0, 4, 0, 0, 0, 0x4B});
    loadsetup();
    std::vector<unsigned char> expected(34, 0);
    // The temporary vector lives until the end of this statement, so its iterator stays valid for
    // the whole copy.
    std::copy_n(std::vector<unsigned char>{5, 1, 1, 0, 4, 0, 0, 0, 0x4B}.begin(), 9, expected.begin());
    EXPECT_EQ(memory(), expected);
    EXPECT_EQ(readfile("TUMBLIX.SET").size(), 9u) << "an existing file is never rewritten";

    std::vector<unsigned char> longer = defaultfile;
    longer.insert(longer.end(), {0xEE, 0xEE, 0xEE});
    writefile("TUMBLIX.SET", longer);
    loadsetup();
    EXPECT_EQ(memory(), defaultfile);
}

TEST_F(Settings, UnreadableSettingsGiveTheDefaults)
{
    ASSERT_EQ(mkdir("TUMBLIX.SET", 0755), 0) << "a directory in the file's place cannot be read";
    loadsetup();
    EXPECT_EQ(memory(), defaultfile);
}

TEST_F(Settings, FailedCreationLeavesNoShortFile)
{
    {
        // The limit ends with this block, so the second loadsetup below can write all 34 bytes.
        const DiskLimit full(10); // the defaults' 34 bytes do not fit
        loadsetup();
    }
    EXPECT_EQ(memory(), defaultfile) << "the game plays with the defaults all the same";
    EXPECT_FALSE(exists("TUMBLIX.SET")) << "a later run tries again instead of reading a short file";
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "and nothing is left of the attempt";
    loadsetup();
    EXPECT_EQ(readfile("TUMBLIX.SET"), defaultfile);
}

TEST_F(Settings, KeysBecomeCommandsOfTheirPlayer)
{
    loadsetup();
    struct Case {
        unsigned char ch1, ch2;
        int player;
        char command;
    };
    // Both bytes of a pair must match in order: (0, 75) is Left, while (75, 0) is nothing. Letters
    // match only as stored, so 'a' does not stand for the 'A' in the table, and one player's keys
    // mean nothing for the other.
    const Case cases[] = {
        {0, 75, 0, comleft}, {0, 77, 0, comright}, {0, 72, 0, comturn}, {0, 80, 0, comlower},
        {13, 0, 0, comdrop}, {0, 75, 1, comnone},  {65, 0, 1, comleft}, {68, 0, 1, comright},
        {83, 0, 1, comturn}, {88, 0, 1, comlower}, {9, 0, 1, comdrop},  {0, 0, 0, comnone},
        {0, 0, 1, comnone},  {65, 0, 0, comnone},  {75, 0, 0, comnone}, {'a', 0, 1, comnone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getcom(c.ch1, c.ch2, c.player), c.command)
            << int(c.ch1) << "," << int(c.ch2) << " player " << c.player;
    }
}

TEST_F(Settings, FirstMatchWinsAndUnassignedEntriesKeepTheDefaultKey)
{
    loadsetup();
    // Lower now holds the same key as left; left comes earlier in the table, so it wins.
    setup[0].key[3][0] = 0;
    setup[0].key[3][1] = 75; // left twice
    EXPECT_EQ(getcom(0, 75, 0), comleft);
    setup[1].key[0][0] = 0x85; // F11 is a byte above 127
    setup[1].key[0][1] = 0;
    EXPECT_EQ(getcom(0x85, 0, 1), comleft);

    // Entries (0, 0), as a short file leaves them: never a command without a key, but the
    // player's own default key, unless the table gives that key to another command. An entry
    // with a key of its own (lower, on Left above) has no default besides.
    setup[0].key[1][0] = setup[0].key[1][1] = 0; // right
    setup[0].key[2][0] = setup[0].key[2][1] = 0; // turn, whose Up arrow is now the drop key
    setup[0].key[4][0] = 0;
    setup[0].key[4][1] = 72;
    std::memset(setup[1].key, 0, sizeof setup[1].key);
    struct Case {
        unsigned char ch1, ch2;
        int player;
        char command;
    };
    // Up gives drop because a stored key comes before turn's default. Down gives nothing, since
    // lower has a key of its own, and Enter gives nothing, since drop moved to Up.
    const Case cases[] = {
        {0, 0, 0, comnone},  {0, 0, 1, comnone},  {0, 77, 0, comright}, {0, 72, 0, comdrop},
        {13, 0, 0, comnone}, {65, 0, 1, comleft}, {9, 0, 1, comdrop},   {88, 0, 1, comlower},
        {0, 75, 1, comnone}, {13, 0, 1, comnone}, {65, 0, 0, comnone},  {0, 80, 0, comnone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getcom(c.ch1, c.ch2, c.player), c.command)
            << int(c.ch1) << "," << int(c.ch2) << " player " << c.player;
    }
}

TEST_F(Settings, PlayersArePreparedFromTheirSettings)
{
    loadsetup();
    // Leftovers of an earlier game, such as the score of 999, so a field that initplayer forgets
    // keeps a wrong value and shows.
    player[0] = player[1] = playertype{999, 5, 1, 7, 12, 0, 0, 2, 6};
    bgscore[0] = bgscore[1] = 500;
    initplayer(0);
    const playertype one = player[0];
    EXPECT_EQ(one.score, 0);
    EXPECT_EQ(one.level, 0);
    EXPECT_EQ(one.rows, 10);
    EXPECT_EQ(one.bucks, 0);
    EXPECT_EQ(one.max, 19);
    EXPECT_EQ(one.lower, 1);
    EXPECT_EQ(one.next, 1);
    EXPECT_EQ(one.set, 0);
    EXPECT_EQ(one.speed, 4);
    EXPECT_EQ(bgscore[0], 0);
    EXPECT_EQ(bgscore[1], 500) << "the other record is left alone";
    EXPECT_EQ(player[1].score, 999);

    setup[1].flevel = 3;
    initplayer(1);
    // Calls 1 and 2 fill both players from the second record, where call 0 used the first. The
    // rows follow the level: 10 + 5 * 3 = 25 at level 3.
    initplayer(2);
    for (const playertype& two : player) {
        EXPECT_EQ(two.level, 3);
        EXPECT_EQ(two.rows, 25);
        EXPECT_EQ(two.lower, 0);
        EXPECT_EQ(two.next, 0);
        EXPECT_EQ(two.speed, 4);
    }
    EXPECT_EQ(bgscore[1], 0);

    // Numbers outside 0 to 2 must do nothing, so the score set here survives both calls.
    player[0].score = 77;
    initplayer(-1);
    initplayer(3);
    EXPECT_EQ(player[0].score, 77);
}

TEST_F(Settings, FirstLevelOutsideTheTablesStartsAtTheFirstLevel)
{
    loadsetup();
    // Levels are stored from 0 to 9, so 10 is the first one past the end; the negative values
    // check the lower side too.
    for (std::int8_t flevel : {10, 12, 127, -1, -128}) {
        setup[0].flevel = flevel;
        initplayer(0);
        EXPECT_EQ(player[0].level, 0) << int(flevel);
        EXPECT_EQ(player[0].rows, 10) << int(flevel);
    }
    // The last valid level is kept, with 10 + 5 * 9 = 55 rows.
    setup[0].flevel = 9;
    initplayer(0);
    EXPECT_EQ(player[0].level, 9);
    EXPECT_EQ(player[0].rows, 55);
}

} // namespace
