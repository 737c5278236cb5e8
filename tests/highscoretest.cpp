// TUMBLIX.HI: ranking a score, inserting it, naming it and showing the table, byte for byte and
// pixel for pixel, and what the table does with files it did not write itself.

#include "game/highscore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/screenmodel.h"

namespace {

using Bytes = std::vector<unsigned char>;
using screenmodel::glyphcolour;
using screenmodel::Picture;
using screenmodel::same;

// A relative name: the file is looked for in the current directory.
constexpr const char* hi = "TUMBLIX.HI";

// One record: the name padded with zero bytes to four, the score little-endian, the level.
Bytes record(std::string name, std::int32_t score, std::int8_t level)
{
    // This pads a short name and would cut a long one; a name of four letters fills the field and
    // has no zero byte after it.
    name.resize(4, '\0');
    Bytes bytes(name.begin(), name.end());
    // Shifting the unsigned pattern gives a negative score its two's complement bytes: -2 becomes
    // FE FF FF FF. With the name and the level a record is nine bytes.
    const auto bits = static_cast<std::uint32_t>(score);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
    bytes.push_back(static_cast<unsigned char>(level));
    return bytes;
}

// Records follow each other with nothing between them, so ten of them make a file of 90 bytes.
Bytes join(const std::vector<Bytes>& records)
{
    Bytes bytes;
    for (const auto& r : records) {
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

// The smaller counts stand for the default rows left below the ones a test has put in.
Bytes defaults(int count = 10)
{
    return join(std::vector<Bytes>(static_cast<std::size_t>(count), record("TUM", 0, 0)));
}

// Ten records "AAA" 1000 level 1, "BBB" 900 level 2, ... "JJJ" 100 level 10.
std::vector<Bytes> ladder()
{
    std::vector<Bytes> records;
    for (int k = 1; k <= 10; ++k) {
        records.push_back(
            record(std::string(3, static_cast<char>('A' + k - 1)), 1100 - 100 * k, static_cast<std::int8_t>(k)));
    }
    return records;
}

// Counts from 0 and leaves out the end: part(ladder(), 0, 9) is "AAA" to "III", the nine rows that
// stay when the tenth drops out.
std::vector<Bytes> part(const std::vector<Bytes>& records, int from, int to)
{
    return {records.begin() + from, records.begin() + to};
}

// A row as it is shown, given apart from the file's bytes so that reading and drawing are both
// checked against it.
struct Row {
    std::string name;
    std::int32_t score;
    int level;
};

// The rows expected on the screen whenever the file gives none of its own.
std::vector<Row> defaultrows()
{
    return std::vector<Row>(10, Row{"TUM", 0, 0});
}

class HighScores : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        screenmodel::solidfont();
        screenmodel::scribble();
    }

    // The picture displayhighscore(x) must leave over the present window.
    static Picture table(int x, const std::vector<Row>& rows)
    {
        // The picture starts from the window as it is now, so a test has to build it before it
        // calls displayhighscore().
        Picture want(window());
        want.well(x, "HI SCORES");
        for (int r = 0; r < 10; ++r) {
            // Rows stand 12 pixels apart, from y 40 for rank 1 to y 148 for rank 10.
            const int y = 40 + 12 * r;
            // Rank 10 starts six pixels, one digit, further left, so that its last digit stands
            // under the single digits above it.
            want.number(r < 9 ? x + 7 : x + 1, y, r + 1);
            want.text(x + 13, y, ">");
            want.text(x + 20, y, rows[r].name);
            want.number(x + 45, y, rows[r].score);
            want.number(x + 90, y, rows[r].level);
        }
        return want;
    }
};

TEST_F(HighScores, MissingFileBecomesTheDefaultTable)
{
    // A score equal to one in the table ranks above it, so even 0 takes the first place among the
    // default zeros.
    EXPECT_EQ(checkhighscore(0), 1);

    // Spelled out byte by byte, so this check does not rest on record().
    const Bytes first = {'T', 'U', 'M', 0, 0, 0, 0, 0, 0};
    const Bytes bytes = readfile(hi);
    ASSERT_EQ(bytes.size(), 90u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(Bytes(bytes.begin() + 9 * k, bytes.begin() + 9 * k + 9), first) << "record " << k + 1;
    }
}

// --- Ranking

struct RankCase {
    // This also ends the test's name, where GoogleTest takes only letters, digits and underscores
    // and wants no name twice.
    const char* name;
    Bytes file;
    std::int32_t score;
    // The place from 1 to 10 that the score would take, or 0 when it does not enter the table.
    int rank;
};

// GoogleTest finds this by the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const RankCase& c, std::ostream* os)
{
    *os << c.name << ", score " << c.score;
}

class Rank : public HighScores, public ::testing::WithParamInterface<RankCase> {};

TEST_P(Rank, OfAScoreLeavesTheFileAlone)
{
    const RankCase& c = GetParam();
    writefile(hi, c.file);

    EXPECT_EQ(checkhighscore(c.score), c.rank);
    // Ranking only reads a file that is already there; insertscore() and writename() are the calls
    // that change it.
    EXPECT_EQ(readfile(hi), c.file);
}

// Scores from -10 down to -100. They need a signed comparison: -15 must fall between -10 and -20
// and so rank second.
std::vector<Bytes> negatives()
{
    std::vector<Bytes> records;
    for (int k = 1; k <= 10; ++k) {
        records.push_back(record("NEG", -10 * k, 1));
    }
    return records;
}

// The rank is one more than the number of scores strictly above the new one, and 0 when all ten
// are above. In the ladder 999 has only 1000 above it and ranks 2, 800 has two above it and ranks
// 3, and around the last row 101 and 100 rank 10 while 99 gets 0.
INSTANTIATE_TEST_SUITE_P(Tables, Rank,
                         ::testing::Values(RankCase{"DefaultZero", defaults(), 0, 1},
                                           RankCase{"DefaultHigh", defaults(), 123456, 1},
                                           RankCase{"DefaultNegative", defaults(), -1, 0},
                                           RankCase{"AboveTheBest", join(ladder()), 1001, 1},
                                           RankCase{"EqualToTheBest", join(ladder()), 1000, 1},
                                           RankCase{"JustBelowTheBest", join(ladder()), 999, 2},
                                           RankCase{"EqualToThird", join(ladder()), 800, 3},
                                           RankCase{"AboveTheTenth", join(ladder()), 101, 10},
                                           RankCase{"EqualToTheTenth", join(ladder()), 100, 10},
                                           RankCase{"BelowTheTenth", join(ladder()), 99, 0},
                                           RankCase{"NegativeBetween", join(negatives()), -15, 2},
                                           RankCase{"NegativeEqualToTheTenth", join(negatives()), -100, 10},
                                           RankCase{"NegativeBelowTheTenth", join(negatives()), -101, 0},
                                           RankCase{"ZeroAboveNegatives", join(negatives()), 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Inserting and naming

TEST_F(HighScores, InsertingAtOneMovesEveryoneDownAndDropsTheTenth)
{
    writefile(hi, join(ladder()));
    ASSERT_EQ(checkhighscore(5000), 1);

    // The level is passed counting from 0 and stored counting from 1, so 2 becomes 3 in the file.
    // The name is three blanks until writename() fills it in.
    insertscore(5000, 2, 1);

    std::vector<Bytes> want = {record("   ", 5000, 3)};
    for (const auto& r : part(ladder(), 0, 9)) {
        want.push_back(r);
    }
    EXPECT_EQ(readfile(hi), join(want));
}

// Only the last record is replaced: the tie puts "JJJ" out of the table, and there is no row below
// it to move.
TEST_F(HighScores, EqualToTheTenthTakesTheTenthPlaceAndNothingMoves)
{
    writefile(hi, join(ladder()));
    const int rank = checkhighscore(100);
    ASSERT_EQ(rank, 10);

    insertscore(100, 0, rank);

    std::vector<Bytes> want = part(ladder(), 0, 9);
    want.push_back(record("   ", 100, 1));
    EXPECT_EQ(readfile(hi), join(want));
}

TEST_F(HighScores, EqualToTheThirdGoesAboveIt)
{
    writefile(hi, join(ladder()));
    const int rank = checkhighscore(800);
    ASSERT_EQ(rank, 3);

    insertscore(800, 6, rank);

    // "AAA" and "BBB" stay, the new row comes third, and "CCC" to "III" each move down one place;
    // "JJJ" is lost.
    std::vector<Bytes> want = part(ladder(), 0, 2);
    want.push_back(record("   ", 800, 7));
    for (const auto& r : part(ladder(), 2, 9)) {
        want.push_back(r);
    }
    EXPECT_EQ(readfile(hi), join(want));
}

struct StoredCase {
    std::int32_t score;
    std::int8_t level;
    Bytes stored; // the record's bytes after its name
};

// The level is widened to int because a stream would print an int8_t as a character.
void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << "score " << c.score << ", level " << int{c.level};
}

class Stored : public HighScores, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(Stored, ScoreLittleEndianSignedAndLevelPlusOne)
{
    const auto& [score, level, stored] = GetParam();
    writefile(hi, defaults());

    insertscore(score, level, 1);

    const Bytes bytes = readfile(hi);
    ASSERT_EQ(bytes.size(), 90u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{' ', ' ', ' ', 0})) << "the blank name";
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 9), stored);
    // The row that was first has moved to second place, so nine default rows follow the new one.
    EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.end()), defaults(9));
}

// 0x12345678 shows the order of the bytes and -2 the sign. The last case is the edge of the
// level's range: 127 plus one is kept as the byte 0x80.
INSTANTIATE_TEST_SUITE_P(Values, Stored,
                         ::testing::Values(StoredCase{0, 0, {0, 0, 0, 0, 1}},
                                           StoredCase{0x12345678, 9, {0x78, 0x56, 0x34, 0x12, 10}},
                                           StoredCase{-2, 3, {0xFE, 0xFF, 0xFF, 0xFF, 4}},
                                           StoredCase{2147483647, 127, {0xFF, 0xFF, 0xFF, 0x7F, 0x80}}));

struct NameCase {
    int pos;
    // Nine bytes for each rank above it: rank 5 starts at 4 * 9 = 36 and rank 10 at 81.
    int offset; // of the name that changes
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << "rank " << c.pos;
}

class Name : public HighScores, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Name, WritesFourBytesAtItsRank)
{
    const auto [pos, offset] = GetParam();
    const Bytes before = join(ladder());
    writefile(hi, before);

    writename("XYZ", pos);

    Bytes want = before;
    // The fourth byte copied is the zero that ends the literal, so the whole name field is
    // replaced while score and level stay.
    std::copy_n("XYZ", 4, want.begin() + offset);
    EXPECT_EQ(readfile(hi), want);
}

// Ranks 0 and -3 write the first name, as rank 1 does. insertscore() differs here: it leaves the
// file alone for ranks below 1.
INSTANTIATE_TEST_SUITE_P(Ranks, Name,
                         ::testing::Values(NameCase{1, 0}, NameCase{2, 9}, NameCase{5, 36}, NameCase{10, 81},
                                           NameCase{0, 0}, NameCase{-3, 0}));

// --- Showing the table

class Display : public HighScores, public ::testing::WithParamInterface<int> {};

TEST_P(Display, DrawsEveryRowAtItsColumns)
{
    const int x = GetParam();
    // The rows cover scores of one to six digits, negative scores, an empty name and a level of
    // -1, which is stored as the byte FF and must be shown with its sign.
    writefile(hi, join({record("ACE", 123456, 10), record("BOB", 99999, 7), record("CY", 5000, 1), record("", 400, 3),
                        record("EVE", 300, -1), record("FAY", 200, 2), record("GUS", 100, 1), record("HAL", 0, 0),
                        record("IDA", -50, 1), record("JO", -7000, 12)}));
    const std::vector<Row> rows = {{"ACE", 123456, 10}, {"BOB", 99999, 7}, {"CY", 5000, 1}, {"", 400, 3},
                                   {"EVE", 300, -1},    {"FAY", 200, 2},   {"GUS", 100, 1}, {"HAL", 0, 0},
                                   {"IDA", -50, 1},     {"JO", -7000, 12}};
    Picture want = table(x, rows);

    displayhighscore(x);

    EXPECT_TRUE(same(window(), want));
}

INSTANTIATE_TEST_SUITE_P(Wells, Display, ::testing::Values(109, 15, 206));

TEST_F(HighScores, FromTheMenuWithoutAFileShowsTheDefaultTable)
{
    // No file exists yet, so the expected rows come from the defaults; showing the table must also
    // write them to the file, as the last check tells.
    Picture want = table(109, defaultrows());

    displayhighscore(109);

    EXPECT_TRUE(same(window(), want));
    EXPECT_EQ(readfile(hi), defaults());
}

TEST_F(HighScores, RankTenStandsOneCellFurtherLeft)
{
    writefile(hi, defaults());
    displayhighscore(109);

    // With the well at 109, rank 9 is at y 40 + 12 * 8 = 136 with its digit at x 116. Rank 10 is
    // at y 148 with its digits at x 110 and 116, and the pixel column left of them stays blank.
    EXPECT_EQ(shownpixel(116, 136), glyphcolour('9'));
    EXPECT_EQ(shownpixel(110, 148), glyphcolour('1'));
    EXPECT_EQ(shownpixel(116, 148), glyphcolour('0'));
    EXPECT_EQ(shownpixel(109, 148), 0);
}

TEST_F(HighScores, NewRowShowsABlankNameUntilItIsWritten)
{
    writefile(hi, join(ladder()));
    // The rank is worked out before the insertion starts: 850 lies below 900 and above 800, so it
    // is 3.
    insertscore(850, 0, checkhighscore(850));
    std::vector<Row> rows = {{"AAA", 1000, 1}, {"BBB", 900, 2}, {"   ", 850, 1}, {"CCC", 800, 3}, {"DDD", 700, 4},
                             {"EEE", 600, 5},  {"FFF", 500, 6}, {"GGG", 400, 7}, {"HHH", 300, 8}, {"III", 200, 9}};
    Picture blank = table(109, rows);
    displayhighscore(109);
    EXPECT_TRUE(same(window(), blank));

    // Asking again still gives 3, because 850 now ties with its own row; the name therefore goes
    // to the row just inserted.
    writename("KIM", checkhighscore(850));
    rows[2].name = "KIM";
    // Built over the window that already shows the blank name, so anything left over from the
    // first showing would count as a difference.
    Picture named = table(109, rows);
    displayhighscore(109);
    EXPECT_TRUE(same(window(), named));
}

// --- Files the table did not write itself

TEST_F(HighScores, ShortFileReadsAsTheDefaultTableUnderItsOwnBytes)
{
    // Only the first record is there; the nine that are missing read as "TUM" with score 0. That
    // is why 400 and 0 both rank second, 0 by its tie with the first missing row.
    writefile(hi, record("BOB", 500, 3));
    EXPECT_EQ(checkhighscore(600), 1);
    EXPECT_EQ(checkhighscore(500), 1);
    EXPECT_EQ(checkhighscore(400), 2);
    EXPECT_EQ(checkhighscore(0), 2);
    EXPECT_EQ(readfile(hi).size(), 9u) << "reading leaves it as it is";

    std::vector<Row> rows = defaultrows();
    rows[0] = {"BOB", 500, 3};
    Picture want = table(109, rows);
    displayhighscore(109);
    EXPECT_TRUE(same(window(), want));

    insertscore(400, 0, 2);
    // The first insertion fills the file up to all ten records.
    EXPECT_EQ(readfile(hi), join({record("BOB", 500, 3), record("   ", 400, 1), defaults(8)}));
}

TEST_F(HighScores, FileEndingInsideARecordKeepsTheBytesItHas)
{
    // The file is cut after the second record's name, 13 bytes in all. The name is kept, and the
    // score and level that are missing come from the default record as zeros.
    Bytes bytes = record("BOB", 500, 3);
    for (const char c : {'X', 'Y', 'Z', '\0'}) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    writefile(hi, bytes);

    insertscore(9000, 0, 1);

    EXPECT_EQ(readfile(hi), join({record("   ", 9000, 1), record("BOB", 500, 3), record("XYZ", 0, 0), defaults(7)}));
}

// An empty file is not treated as a missing one: reading leaves it empty, and only the insertion
// writes the table into it.
TEST_F(HighScores, EmptyFileReadsAsTheDefaultTableAndIsNotReplaced)
{
    writefile(hi, {});
    EXPECT_EQ(checkhighscore(0), 1);
    EXPECT_TRUE(readfile(hi).empty());

    insertscore(10, 1, 1);
    EXPECT_EQ(readfile(hi), join({record("   ", 10, 2), defaults(9)}));
}

TEST_F(HighScores, BytesBeyondTheTableAreIgnoredAndKept)
{
    // Read as an eleventh record this would be a row named "tail" with the score 0x7F7F0000.
    const Bytes tail = {'t', 'a', 'i', 'l', 0, 0, 0x7F, 0x7F, 0x7F, 9};
    Bytes bytes = join(ladder());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    writefile(hi, bytes);

    EXPECT_EQ(checkhighscore(99), 0);
    const std::vector<Row> rows = {{"AAA", 1000, 1}, {"BBB", 900, 2}, {"CCC", 800, 3}, {"DDD", 700, 4},
                                   {"EEE", 600, 5},  {"FFF", 500, 6}, {"GGG", 400, 7}, {"HHH", 300, 8},
                                   {"III", 200, 9},  {"JJJ", 100, 10}};
    Picture want = table(109, rows);
    displayhighscore(109);
    EXPECT_TRUE(same(window(), want));

    insertscore(5000, 0, 1);
    // Rank 11 would start at offset 90, the first byte of the tail, so it must change nothing.
    writename("NEW", 11);
    std::vector<Bytes> records = {record("   ", 5000, 1)};
    for (const auto& r : part(ladder(), 0, 9)) {
        records.push_back(r);
    }
    Bytes after = join(records);
    after.insert(after.end(), tail.begin(), tail.end());
    EXPECT_EQ(readfile(hi), after) << "the first 90 bytes rewritten, the rest left";
}

TEST_F(HighScores, NameWithoutZeroByteShowsFourCharactersAndNoMore)
{
    // The score's bytes after the name read "EFG" as characters.
    const std::int32_t efg = 'E' | 'F' << 8 | 'G' << 16;
    // The score is 0x474645, stored as 45 46 47 00, so a name read on to the next zero byte would
    // come out as "ABCDEFG".
    writefile(hi, join({record("ABCD", efg, 5), record("WXYZ", 10, 1), defaults(8)}));

    std::vector<Row> rows = defaultrows();
    rows[0] = {"ABCD", efg, 5};
    rows[1] = {"WXYZ", 10, 1};
    Picture want = table(109, rows);
    displayhighscore(109);
    EXPECT_TRUE(same(window(), want));
    // The name starts at x 129 and its four letters take six pixels each, so 153 is the first
    // column after it; the score starts at 154.
    for (int y = 40; y < 46; ++y) {
        EXPECT_EQ(shownpixel(153, y), 0) << "between the name and the score, y " << y;
    }

    // One more than the best score, so it belongs at rank 1 and both full-length names have to
    // move down.
    insertscore(efg + 1, 0, 1);
    EXPECT_EQ(readfile(hi),
              join({record("   ", efg + 1, 1), record("ABCD", efg, 5), record("WXYZ", 10, 1), defaults(7)}))
        << "four-byte names move whole and alone";
}

TEST_F(HighScores, RanksOutsideTheTableChangeNothing)
{
    const Bytes before = join(ladder());
    writefile(hi, before);

    for (const int pos : {0, -1, 11, 12}) {
        insertscore(4000, 3, pos);
        EXPECT_EQ(readfile(hi), before) << "insertscore at " << pos;
    }
    // Ranks 0 and below are left out here, since writename() takes them as the first row.
    for (const int pos : {11, 12, 100}) {
        writename("BAD", pos);
        EXPECT_EQ(readfile(hi), before) << "writename at " << pos;
    }
}

// Unlike checkhighscore(), these two do not make a missing file, so a rank has to be asked for
// first.
TEST_F(HighScores, WithoutAFileInsertingAndNamingCreateNone)
{
    insertscore(100, 0, 1);
    writename("NOB", 1);
    EXPECT_FALSE(exists(hi));
}

// A directory in the file's place cannot be read: no table to enter, and the default rows are shown.
TEST_F(HighScores, DirectoryInPlaceOfTheFileMeansNoTable)
{
    std::filesystem::create_directory(hi);

    // With a missing file 0 would rank first; here the answer 0 means that no score can enter,
    // however high.
    EXPECT_EQ(checkhighscore(0), 0);
    EXPECT_EQ(checkhighscore(-1), 0);
    insertscore(100, 0, 1);
    writename("DIR", 1);
    Picture want = table(109, defaultrows());
    displayhighscore(109);

    EXPECT_TRUE(same(window(), want));
    EXPECT_TRUE(std::filesystem::is_directory(hi));
    EXPECT_TRUE(std::filesystem::is_empty(hi));
}

TEST_F(HighScores, ReadOnlyFileIsLeftAlone)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    const Bytes before = join(ladder());
    writefile(hi, before);
    // The file can still be read, so the rank below is the true one and only the writing fails.
    chmod(hi, 0444);

    EXPECT_EQ(checkhighscore(5000), 1);
    insertscore(5000, 0, 1);
    writename("RO ", 1);

    EXPECT_EQ(readfile(hi), before);
}

TEST_F(HighScores, FileThatCannotBeCreatedMeansNoTable)
{
    // A link to a place that does not exist: neither reading nor creating gets through it.
    std::filesystem::create_symlink("missing/TUMBLIX.HI", hi);

    // The link exists but its target's directory does not, so the default table cannot be written
    // through it and even a high score gets 0.
    EXPECT_EQ(checkhighscore(5000), 0);
    EXPECT_EQ(checkhighscore(0), 0);
    insertscore(5000, 0, 1);
    writename("NOT", 1);
    Picture want = table(109, defaultrows());
    displayhighscore(109);

    EXPECT_TRUE(same(window(), want));
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(HighScores, UnwritableDirectoryMeansNoTable)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    const std::filesystem::path here = std::filesystem::current_path();
    // Reading and entering stay allowed, so the file is plainly missing and only its creation
    // fails.
    std::filesystem::permissions(here, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    const int rank = checkhighscore(5000);
    Picture want = table(109, defaultrows());
    displayhighscore(109);
    const bool created = exists(hi);
    // The results are collected first and checked only after this, when the directory can be
    // written again for clearing up.
    std::filesystem::permissions(here, std::filesystem::perms::owner_all);

    EXPECT_EQ(rank, 0);
    EXPECT_TRUE(same(window(), want));
    EXPECT_FALSE(created);
}

} // namespace
