// tumblix-setup for real: each command, each mistake, and the file byte for byte afterwards; then a
// game that plays with the keys it set.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gamescript.h"
#include "tests/headless.h"
#include "tests/json.h"
#include "tests/spawn.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// The same 34 bytes the game writes when it has no settings file: 17 for the one-player game and
// player 1's keys, then 17 for the two-player games and player 2's keys.
const Bytes defaults(defaultsettings.begin(), defaultsettings.end());

// Compared as a whole, so blanks and line order count. Levels are shown from 1 though stored from
// 0, and same pieces and shop appear only under the two-player games.
const char defaultlisting[] = R"(One-player game (1p):
  first level:  1
  lower:        on
  next:         on
  shape set:    normal
  speed:        normal
Player 1's keys:
  left:         Left
  right:        Right
  turn:         Up
  lower:        Down
  drop:         Enter

Two-player games (2p):
  first level:  1
  lower:        off
  next:         off
  shape set:    normal
  speed:        normal
  same pieces:  on
  shop:         on
Player 2's keys:
  left:         A
  right:        D
  turn:         S
  lower:        X
  drop:         Tab
)";

// A file that cannot be opened gives an empty vector, so a missing file fails a comparison with
// expected bytes instead of stopping the test.
Bytes readbytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writebytes(const fs::path& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the tool is started. Opening it this way also cuts off any longer old contents.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Splits at blanks only, with no quoting, so an argument cannot hold a blank. Tabs, carriage
// returns and other control characters stay inside their word, which the tests of mistakes rely
// on.
std::vector<std::string> split(const std::string& words)
{
    std::vector<std::string> list;
    std::string word;
    // The added blank ends the last word, so it is stored like the others; an empty text gives an
    // empty list.
    for (const char c : words + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            list.push_back(word);
            word.clear();
        }
    }
    return list;
}

// The tool on the files in `folder`.
Finished setuptool(const fs::path& folder, const std::vector<std::string>& arguments)
{
    // The option --here makes the tool use the folder it is started in, so it works on the test's
    // files. It goes before each test's own words, which is why adding --folder is a conflict.
    std::vector<std::string> words = {TUMBLIX_SETUP, "--here"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runprogram(words, folder);
}

// Gives each test a folder of its own and removes it afterwards, so a test starts without a
// settings file unless it writes one.
class SetupTool : public ::testing::Test {
protected:
    void SetUp() override { folder = makefolder("tumblix-setup"); }
    void TearDown() override { fs::remove_all(folder); }

    Finished run(const std::string& words) const { return setuptool(folder, split(words)); }
    fs::path file() const { return folder / "TUMBLIX.SET"; }
    // Nothing left behind but the file itself (and what the test made).
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

TEST_F(SetupTool, AloneWithoutAFileMakesTheDefaultsAndShowsThemInWords)
{
    const Finished shown = run("");
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_EQ(shown.output, defaultlisting);
    // The note goes to the error output, leaving the listing on standard output exact, and the
    // exit status is still 0.
    EXPECT_NE(shown.errors.find("made it with the game's defaults"), std::string::npos) << shown.errors;
    EXPECT_EQ(readbytes(file()), defaults);
    EXPECT_EQ(entries(), std::vector<std::string>{"TUMBLIX.SET"});

    // The file made by the first run is complete now, so the same listing comes without any note.
    const Finished again = run("");
    EXPECT_EQ(again.output, defaultlisting);
    EXPECT_EQ(again.errors, "") << "a whole file is read without a word";
}

TEST_F(SetupTool, EachCommandChangesItsBytesAndNothingElse)
{
    struct Case {
        const char* words;
        std::size_t offset;
        Bytes bytes;
        const char* said;
    };
    // A key pair's offset is 7 for player 1 or 24 for player 2, plus two for each action before
    // it: turn is third, so 7 + 2 * 2 = 11. Levels are stored one lower than typed, and speeds as
    // 3, 4 and 6. Unlike a script's key names, these are taken in any case, and letters are stored
    // as capitals.
    const Case cases[] = {
        {"key 1 left a", 7, {'A', 0}, "player 1 left: A\n"},
        {"key 1 right Z", 9, {'Z', 0}, "player 1 right: Z\n"},
        {"key 1 drop Space", 15, {' ', 0}, "player 1 drop: Space\n"},
        {"key 1 drop space", 15, {' ', 0}, "player 1 drop: Space\n"},
        {"key 1 turn F5", 11, {0, 0x3F}, "player 1 turn: F5\n"},
        {"key 1 turn f5", 11, {0, 0x3F}, "player 1 turn: F5\n"},
        {"key 1 turn up", 11, {0, 0x48}, "player 1 turn: Up\n"},
        {"key 1 lower PGDN", 13, {0, 0x51}, "player 1 lower: PgDn\n"},
        {"key 1 lower F12", 13, {0, 0x86}, "player 1 lower: F12\n"},
        {"key 2 left Left", 24, {0, 0x4B}, "player 2 left: Left\n"},
        {"key 2 turn 7", 28, {'7', 0}, "player 2 turn: 7\n"},
        {"key 2 drop Enter", 32, {13, 0}, "player 2 drop: Enter\n"},
        {"key 2 lower ;", 30, {';', 0}, "player 2 lower: ;\n"},
        {"set 1p level 10", 0, {9}, "1p level: 10\n"},
        {"set 2p level 4", 17, {3}, "2p level: 4\n"},
        {"set 1p lower off", 1, {0}, "1p lower: off\n"},
        {"set 2p lower on", 18, {1}, "2p lower: on\n"},
        {"set 1p next off", 2, {0}, "1p next: off\n"},
        {"set 2p next ON", 19, {1}, "2p next: on\n"},
        {"set 1p set extended", 3, {1}, "1p set: extended\n"},
        {"set 2p set Simplified", 20, {2}, "2p set: simplified\n"},
        {"set 1p speed fast", 4, {3}, "1p speed: fast\n"},
        {"set 2p speed slow", 21, {6}, "2p speed: slow\n"},
        {"set 2p same-pieces off", 22, {0}, "2p same-pieces: off\n"},
        {"set 2p shop off", 23, {0}, "2p shop: off\n"},
    };
    for (const Case& c : cases) {
        // Back to the defaults for each case, so a change cannot hide behind the one before it.
        writebytes(file(), defaults);
        const Finished done = run(c.words);
        EXPECT_EQ(done.status, 0) << c.words << ": " << done.errors;
        EXPECT_EQ(done.output, c.said) << c.words;
        // The expected file is the defaults with only this case's bytes replaced, so a stray write
        // anywhere else fails too.
        Bytes expected = defaults;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<long>(c.offset));
        EXPECT_EQ(readbytes(file()), expected) << c.words;
        EXPECT_EQ(entries(), std::vector<std::string>{"TUMBLIX.SET"}) << c.words;
    }
}

TEST_F(SetupTool, ChangesShowInTheListing)
{
    // The runs build on each other: the first has no file and starts from the defaults, and each
    // later one must keep what was set before.
    ASSERT_EQ(run("key 2 turn w").status, 0);
    ASSERT_EQ(run("set 1p set simplified").status, 0);
    ASSERT_EQ(run("set 2p level 7").status, 0);
    const std::string listing = run("").output;
    // The text searched for runs over several lines, which ties the value to its section: only the
    // one-player game's speed line is followed by Player 1's keys.
    EXPECT_NE(listing.find("  shape set:    simplified\n  speed:        normal\nPlayer 1's keys"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("Two-player games (2p):\n  first level:  7\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  turn:         W\n  lower:        X\n  drop:         Tab\n"), std::string::npos)
        << listing;
}

TEST_F(SetupTool, MistakesExitTwoWithOneLineAndLeaveTheFileAlone)
{
    struct Case {
        const char* words;
        const char* says; // part of the message
    };
    // Actions are matched in exact case, so Left is no action though it is a key. In the expected
    // messages a control byte appears as \x and two hex digits, and a typed backslash is doubled
    // so the two cannot be confused. The literals are split before 2J because a hex escape takes
    // in every hex digit after it, and the 2 would become part of it.
    const Case cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"--frobnicate", "unknown option --frobnicate"},
        {"--folder", "--folder needs a folder"},
        {"--folder elsewhere", "--here and --folder both say where the game's files are"},
        {"-x", "unknown option -x"},
        {"key", "key needs PLAYER ACTION KEY"},
        {"key 1 left", "key needs PLAYER ACTION KEY"},
        {"key 1 left a b", "key needs PLAYER ACTION KEY"},
        {"set 1p level", "set needs GAME OPTION VALUE"},
        {"key 3 left a", "no player '3'"},
        {"key 0 left a", "no player '0'"},
        {"key one left a", "no player 'one'"},
        {"key 1 jump a", "no action 'jump'"},
        {"key 1 Left a", "no action 'Left'"},
        {"key 1 left entr", "no key 'entr'"},
        {"key 1 left f0", "no key 'f0'"},
        {"key 1 left F13", "no key 'F13'"},
        {"key 1 left ab", "no key 'ab'"},
        {"set 3p level 1", "no game '3p'"},
        {"set 1p colour red", "no option 'colour'"},
        {"set 1p level 0", "level takes a level from 1 to 10, not '0'"},
        {"set 1p level 11", "level takes a level from 1 to 10, not '11'"},
        {"set 1p level -1", "level takes a level from 1 to 10, not '-1'"},
        {"set 1p level five", "level takes a level from 1 to 10, not 'five'"},
        {"set 2p set tiny", "set takes normal, extended or simplified, not 'tiny'"},
        {"set 2p set 1", "set takes normal, extended or simplified, not '1'"},
        {"set 1p speed 4", "speed takes fast, normal or slow, not '4'"},
        {"set 1p lower yes", "lower takes on or off, not 'yes'"},
        {"set 1p same-pieces on", "same-pieces is an option of the two-player games only"},
        {"set 1p shop off", "shop is an option of the two-player games only"},
        // What was typed is shown, but never as something that works the terminal.
        {"key 1 left \x1b[2J", "no key '\\x1b[2J'"},
        {"key 1 \x07\x7f left", "no action '\\x07\\x7f'"},
        {"set 1p level \x1b]0;t\x07", "level takes a level from 1 to 10, not '\\x1b]0;t\\x07'"},
        {"set 1p\r level 1", "no game '1p\\x0d'"},
        {"set 1p \xc2\x9b" "2J on", "no option '\\xc2\\x9b" "2J'"},
        {"fro\tb", "unknown command 'fro\\x09b'"},
        {"-\x1b", "unknown option -\\x1b"},
        {"key 1 left a\\b", "no key 'a\\\\b'"},
    };
    // Differs from the defaults in both records, so a tool that wrote the defaults back after a
    // mistake would be noticed.
    Bytes changed = defaults;
    changed[0] = 5;
    changed[17 + 7] = 'Q';
    for (const Case& c : cases) {
        writebytes(file(), changed);
        const Finished done = run(c.words);
        EXPECT_EQ(done.status, 2) << c.words;
        EXPECT_EQ(done.output, "") << c.words;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the tool's name.
        EXPECT_EQ(done.errors.rfind("tumblix-setup: ", 0), 0u) << c.words << ": " << done.errors;
        EXPECT_NE(done.errors.find(c.says), std::string::npos) << c.words << ": " << done.errors;
        const auto lines = std::count(done.errors.begin(), done.errors.end(), '\n');
        // A wrong command or count adds the usage line.
        EXPECT_LE(lines, 2) << c.words << ": " << done.errors;
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        EXPECT_TRUE(std::all_of(done.errors.begin(), done.errors.end(),
                                [](char b) { return b == '\n' || (b >= 0x20 && b < 0x7F); }))
            << c.words << ": " << done.errors;
        EXPECT_EQ(readbytes(file()), changed) << c.words;
        // Found before the file is touched: none is made for a command that cannot be done.
        fs::remove(file());
        // The same mistake without a file: the status stays 2 and the folder stays empty, so no
        // defaults are made on the way to the error.
        EXPECT_EQ(run(c.words).status, 2) << c.words;
        EXPECT_TRUE(entries().empty()) << c.words;
    }
}

// Changes made at the same moment are made one after the other, each on what the one before left:
// every one of them is kept.
TEST_F(SetupTool, ChangesMadeAtOnceAreAllKept)
{
    // Each change touches different bytes, so the result is the same in whichever order the runs
    // get their turn. If two runs read the same old file, the later write would undo the earlier
    // one.
    const char* const changes[] = {"set 1p level 5", "set 2p speed slow", "key 1 left a", "set 2p shop off"};
    Bytes expected = defaults;
    expected[0] = 4;
    expected[17 + 4] = 6;
    expected[7] = 'A';
    expected[8] = 0;
    expected[17 + 6] = 0;
    // Whether runs overlap depends on how the system schedules them, so one trial would prove
    // little.
    for (int trial = 0; trial < 25; ++trial) {
        writebytes(file(), defaults);
        std::vector<pid_t> runs;
        // All four are started before any is waited for; waiting inside this loop would run them
        // one by one.
        for (const char* words : changes) {
            std::vector<std::string> arguments = split(words);
            arguments.insert(arguments.begin(), {TUMBLIX_SETUP, "--here"});
            // Each run gets an error file named after its place in the list, so their outputs do
            // not mix.
            runs.push_back(spawn(arguments, {}, folder, folder / ("errors" + std::to_string(runs.size())), 30));
        }
        for (const pid_t child : runs) {
            int status = 0;
            // Collects every child, so none is still writing when the file is compared or
            // rewritten for the next trial.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
        }
        ASSERT_EQ(readbytes(file()), expected) << "trial " << trial;
        // The error files lie in the same folder as the settings and are cleared before the next
        // trial.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            fs::remove(folder / ("errors" + std::to_string(i)));
        }
    }
}

// A run killed while it wrote leaves its new file beside the settings; the next run clears it,
// and only what can be such a file.
TEST_F(SetupTool, WhatAKilledRunLeftIsCleared)
{
    writebytes(file(), defaults);
    // Such a file's name is a dot, the settings file's name, another dot and six letters or
    // digits; these two fit and must go.
    for (const char* name : {".TUMBLIX.SET.Ab12Cd", ".TUMBLIX.SET.zzzzzz"}) {
        writebytes(folder / name, {1, 2, 3});
    }
    // Each misses in one way: an ending of four letters, no leading dot, or another file's name.
    // All three must stay.
    for (const char* name : {".TUMBLIX.SET.mine", "TUMBLIX.SET.Ab12Cd", ".TUMBLIX.HI.Ab12Cd"}) {
        writebytes(folder / name, {4, 5, 6});
    }
    // This name fits the pattern, since "folder" has six letters, but it is a directory and must
    // be kept.
    fs::create_directory(folder / ".TUMBLIX.SET.folder");
    const Finished shown = run("");
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_EQ(entries(), (std::vector<std::string>{".TUMBLIX.HI.Ab12Cd", ".TUMBLIX.SET.folder", ".TUMBLIX.SET.mine",
                                                   "TUMBLIX.SET", "TUMBLIX.SET.Ab12Cd"}));
    EXPECT_EQ(readbytes(file()), defaults);
}

TEST_F(SetupTool, ShortFileIsReadAsTheGameReadsItAndWrittenWhole)
{
    // Ends right after player 1's left key, so his other four keys and the whole second record are
    // not in the file.
    const Bytes shortfile = {0x04, 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 'J', 0x00};
    writebytes(file(), shortfile);
    const Finished shown = run("");
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.errors.find("holds 9 of its 34 bytes"), std::string::npos) << shown.errors;
    EXPECT_NE(shown.output.find("  first level:  5\n  lower:        off\n  next:         on\n  shape set:    extended\n"
                                "  speed:        slow\n"),
              std::string::npos)
        << shown.output;
    // A missing pair reads as 0,0, and the listing names the default key the game falls back on
    // for it.
    EXPECT_NE(shown.output.find("  left:         J\n  right:        0,0 (none stored: the game uses Right)\n"),
              std::string::npos)
        << shown.output;
    EXPECT_EQ(readbytes(file()), shortfile) << "only showing never writes";

    const Finished set = run("set 2p speed fast");
    EXPECT_EQ(set.status, 0) << set.errors;
    EXPECT_NE(set.errors.find("now holds exactly its 34 bytes"), std::string::npos) << set.errors;
    // What was missing is written as zeros, not as defaults, because that is how the game reads a
    // short file. Only the speed at 17 + 4 = 21 differs.
    Bytes expected(34, 0);
    std::copy(shortfile.begin(), shortfile.end(), expected.begin());
    expected[17 + 4] = 3;
    EXPECT_EQ(readbytes(file()), expected);

    // A change to a file of 37 bytes keeps the first 34 and drops the three beyond them.
    Bytes longer = defaults;
    longer.insert(longer.end(), {1, 2, 3});
    writebytes(file(), longer);
    const Finished cut = run("set 1p level 2");
    EXPECT_EQ(cut.status, 0) << cut.errors;
    EXPECT_NE(cut.errors.find("longer than its 34 bytes"), std::string::npos) << cut.errors;
    Bytes two = defaults;
    two[0] = 1;
    EXPECT_EQ(readbytes(file()), two);
}

TEST_F(SetupTool, DamagedValuesAreShownAsTheyAre)
{
    // Values the tool itself would refuse to set must still be listed, with the stored number, so
    // that the user can see what is wrong in the file.
    Bytes damaged = defaults;
    damaged[0] = 12;  // a first level past the tables
    damaged[3] = 7;   // no such shape set
    damaged[4] = 5;   // no such speed
    damaged[7] = 'q'; // a small letter the game never reads
    damaged[8] = 0;
    damaged[17 + 5] = 9;   // any non-zero is on
    damaged[17 + 9] = 200; // past ASCII
    writebytes(file(), damaged);
    const Finished shown = run("");
    EXPECT_EQ(shown.status, 0);
    // A valid level is shown one higher than stored, but the 12 appears as it is, next to the
    // level the game really starts at. The pair at 17 + 9 is player 2's right key; with its zero
    // second byte it has no name and shows as 200,0.
    for (const char* line :
         {"  first level:  12 stored (not a level: the game starts at level 1)\n",
          "  shape set:    7 (not one the game knows)\n", "  speed:        5 (not one the game knows)\n",
          "  left:         q (never pressed: the game reads letters as capitals)\n", "  same pieces:  on\n",
          "  right:        200,0\n"}) {
        EXPECT_NE(shown.output.find(line), std::string::npos) << line << shown.output;
    }
}

TEST_F(SetupTool, DuplicateKeysAreSetWithANote)
{
    writebytes(file(), defaults);
    // A key already in use is accepted: the status is 0 and the note only tells. Each player has a
    // separate table, so a clash within one differs from a clash between the two.
    const Finished same = run("key 1 turn Enter");
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.errors.find("Enter is also player 1's drop key"), std::string::npos) << same.errors;
    // Works on the file the first change left, where Right is still player 1's right key.
    const Finished other = run("key 2 left Right");
    EXPECT_EQ(other.status, 0);
    EXPECT_NE(other.errors.find("Right is also player 1's right key; in two-player games it acts for both"),
              std::string::npos)
        << other.errors;
}

TEST_F(SetupTool, WritingKeepsPermissionsAndWritesThroughALink)
{
    writebytes(file(), defaults);
    // Not what a new file normally gets, so the check below notices when a replaced settings file
    // does not take over the old one's permissions.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(run("set 1p level 3").status, 0);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The settings kept elsewhere, the game's name a link to them: the link stays, the file changes.
    fs::remove(file());
    fs::create_directory(folder / "kept");
    writebytes(folder / "kept" / "mine.set", defaults);
    // A relative target is resolved from the folder the link is in, so this points into kept
    // wherever the tool was started.
    fs::create_symlink("kept/mine.set", file());
    ASSERT_EQ(run("key 1 drop Tab").status, 0);
    EXPECT_TRUE(fs::is_symlink(file()));
    Bytes tab = defaults;
    // Offset 15 is the first byte of player 1's drop pair; the second is already 0, as Tab needs.
    tab[15] = 9;
    EXPECT_EQ(readbytes(folder / "kept" / "mine.set"), tab);
    // The new file may not be left beside the link either. Capitals sort before small letters, so
    // TUMBLIX.SET comes first.
    EXPECT_EQ(entries(), (std::vector<std::string>{"TUMBLIX.SET", "kept"}));

    // A link to a file not there yet: made where it points, as the game would.
    fs::remove(folder / "kept" / "mine.set");
    // Showing alone is enough to make the missing file, and it must appear at the target with the
    // link in place.
    ASSERT_EQ(run("").status, 0);
    EXPECT_EQ(readbytes(folder / "kept" / "mine.set"), defaults);
    // Exactly one entry, so no half-made file stays in the target's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "kept"), fs::directory_iterator()), 1);
}

TEST_F(SetupTool, AFileThatCannotBeReadIsAnErrorAndStaysAsItIs)
{
    // A directory under the settings file's name exists but cannot be read as a file, whatever
    // rights the user running the test has.
    fs::create_directory(file());
    const Finished shown = run("");
    // Status 1 stands for trouble with the file, apart from the 2 that mistakes in the command
    // give.
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.errors.find("cannot read TUMBLIX.SET"), std::string::npos) << shown.errors;
    // A change needs the old bytes first, so it fails the same way and must not put a new file in
    // the directory's place.
    EXPECT_EQ(run("set 1p level 2").status, 1);
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(SetupTool, HelpAndVersion)
{
    const Finished help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"key PLAYER ACTION KEY", "set GAME OPTION VALUE", "TUMBLIX.SET", "--here", "--folder DIR",
                             ".local/share/tumblix", "same-pieces", "F1 to F12"}) {
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    }
    // The short form must give exactly the same text, so checking the parts once covers both.
    EXPECT_EQ(run("-h").output, help.output);
    const Finished version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Only the beginning is compared, so the test does not need changing with each version number.
    EXPECT_EQ(version.output.rfind("tumblix-setup ", 0), 0u) << version.output;
    EXPECT_FALSE(fs::exists(file())) << "neither touches the settings";
}

TEST(SetupToolAndGame, TheGamePlaysWithTheKeysTheToolSet)
{
    HeadlessRun run;
    for (const char* words : {"key 1 left j", "key 1 right l", "key 1 turn Space"}) {
        // The tool runs in the folder the game will use, and before the game starts, so the game
        // finds the keys in its settings file.
        ASSERT_EQ(setuptool(run.directory(), split(words)).status, 0) << words;
    }
    // Each state file is a snapshot after one group of keys, with a wait between so that the game
    // has handled them. The small j and l reach keys the tool stored as J and L, because the game
    // reads letters as capitals.
    const HeadlessResult result = run.run("key Enter\nwait 400\nkey j j j\nwait 200\nstate left.json\n"
                                          "key Left Left\nwait 200\nstate arrows.json\n"
                                          "key l l l l l\nwait 200\nstate right.json\n"
                                          "key Space\nwait 100\nstate turned.json\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    // Entry 0 of both arrays belongs to player 1, whose keys were changed.
    const auto px = [&](const char* name) { return parsejson(run.text(name))["play"]["px"][0].number; };
    const auto dir = [&](const char* name) { return parsejson(run.text(name))["play"]["dir"][0].number; };
    EXPECT_EQ(px("left.json"), 1) << "three presses of j take the piece from column 4 to 1";
    EXPECT_EQ(px("arrows.json"), 1) << "Left is no longer player 1's key";
    // Five presses of l move the piece from column 1 to 1 + 5 = 6.
    EXPECT_EQ(px("right.json"), 6);
    // Still unturned before Space is pressed, so the 1 below can only come from that key.
    EXPECT_EQ(dir("right.json"), 0);
    EXPECT_EQ(dir("turned.json"), 1) << "Space turns the piece";
}

} // namespace
