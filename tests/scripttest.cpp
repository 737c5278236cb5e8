/*
 * Feeds script texts to parsescript and compares the commands and errors it returns, value for
 * value. One call reads a whole text, and its result holds commands and errors side by side, each
 * with the number of the line it came from. The tests that index the commands therefore first
 * check that there are no errors and that the count is right. The key names scripts use are tested
 * on their own through pc::keynamed and pc::keyname, which must undo each other for the names
 * tried here. The last two tests cover size and carrying on after a bad line.
 */
#include <gtest/gtest.h>

#include <string>

#include "hosts/headless/script.h"
#include "pc/keyboard.h"

namespace {

using headless::Command;
using headless::Key;
using headless::parsescript;

TEST(Script, ReadsEveryCommandWithItsLine)
{
    const headless::Script script = parsescript("# a comment line\n"
                                                "\n"
                                                "key Enter Up a\n"
                                                "   wait 250   # settle\n"
                                                "type Hi there\n"
                                                "shot out/menu.png\n"
                                                "dump d.raw\r\n"
                                                "state s.json\n"
                                                "wait 0\n"
                                                "\n\n\n"
                                                "wait 1000000000000\n"
                                                "state s.json\n"
                                                "state s.json\n"
                                                "shot out/menu.png\n");
    ASSERT_TRUE(script.errors.empty());
    // A wrong count has to stop the test here, because the checks below index up to commands[10].
    ASSERT_EQ(script.commands.size(), 11u);

    // A type line has no kind of its own: like key it becomes Kind::keys, so entries 0 and 2 look
    // alike here.
    const std::vector<Command::Kind> kinds = {Command::Kind::keys,  Command::Kind::wait, Command::Kind::keys,
                                              Command::Kind::shot,  Command::Kind::dump, Command::Kind::state,
                                              Command::Kind::wait,  Command::Kind::wait, Command::Kind::state,
                                              Command::Kind::state, Command::Kind::shot};
    const std::vector<int> lines = {3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(script.commands[i].kind, kinds[i]) << "command " << i;
        EXPECT_EQ(script.commands[i].line, lines[i]) << "command " << i;
    }
    // A key is a pair: a character code with 0 after it, or 0 followed by the code of a key that
    // has no character, such as Up.
    EXPECT_EQ(script.commands[0].keys, (std::vector<Key>{{13, 0}, {0, pc::key::up}, {'a', 0}}));
    EXPECT_EQ(script.commands[1].milliseconds, 250u);
    EXPECT_EQ(script.commands[2].keys,
              (std::vector<Key>{{'H', 0}, {'i', 0}, {' ', 0}, {'t', 0}, {'h', 0}, {'e', 0}, {'r', 0}, {'e', 0}}));
    EXPECT_EQ(script.commands[3].file, "out/menu.png");
    EXPECT_EQ(script.commands[4].file, "d.raw");
    EXPECT_EQ(script.commands[5].file, "s.json");
    EXPECT_EQ(script.commands[6].milliseconds, 0u);
    EXPECT_EQ(script.commands[7].milliseconds, 1'000'000'000'000u) << "the longest wait";
    EXPECT_EQ(script.commands[8].file, "s.json");
    EXPECT_EQ(script.commands[9].file, "s.json");
    EXPECT_EQ(script.commands[10].file, "out/menu.png");
}

TEST(Script, TypeKeepsTheRestOfItsLineWhole)
{
    // Only the one blank after the command is a separator; '#' and further blanks are text.
    const headless::Script script = parsescript("type  a#1 \n");
    ASSERT_TRUE(script.errors.empty());
    ASSERT_EQ(script.commands.size(), 1u);
    // The first of the two blanks is dropped and the second becomes a key, which with the trailing
    // blank makes five keys.
    EXPECT_EQ(script.commands[0].keys, (std::vector<Key>{{' ', 0}, {'a', 0}, {'#', 0}, {'1', 0}, {' ', 0}}));
}

TEST(Script, NamesEveryKeyAndEachNameComesBack)
{
    // F1 to F10 run on from 0x3B, so F9 is 0x3B + 8 = 0x43, but F11 and F12 jump to 0x85 and 0x86.
    // A lone "F" must be the letter, not the start of a function key's name.
    const struct {
        const char* name;
        Key key;
    } cases[] = {
        {"Enter", {13, 0}}, {"Escape", {27, 0}}, {"Tab", {9, 0}},     {"Space", {32, 0}},   {"Backspace", {8, 0}},
        {"Up", {0, 0x48}},  {"Down", {0, 0x50}}, {"Left", {0, 0x4B}}, {"Right", {0, 0x4D}}, {"Home", {0, 0x47}},
        {"End", {0, 0x4F}}, {"PgUp", {0, 0x49}}, {"PgDn", {0, 0x51}}, {"Ins", {0, 0x52}},   {"Del", {0, 0x53}},
        {"F1", {0, 0x3B}},  {"F2", {0, 0x3C}},   {"F9", {0, 0x43}},   {"F10", {0, 0x44}},   {"F11", {0, 0x85}},
        {"F12", {0, 0x86}}, {"a", {'a', 0}},     {"A", {'A', 0}},     {"7", {'7', 0}},      {";", {';', 0}},
        {"~", {'~', 0}},    {"F", {'F', 0}},
    };
    for (const auto& c : cases) {
        // Starts from zero for each name, so a code left from the name before cannot pass for this
        // one's.
        Key key{};
        ASSERT_TRUE(pc::keynamed(c.name, key)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(pc::keyname(key), c.name) << "the settings tool shows keys by these names";
    }
    // Codes no name stands for are shown as their two numbers.
    EXPECT_EQ(pc::keyname({0, 0}), "0,0");
    EXPECT_EQ(pc::keyname({200, 0}), "200,0");
    // 0x3A is 58, one below F1's 0x3B, so it catches a range of function keys that starts too
    // early.
    EXPECT_EQ(pc::keyname({0, 0x3A}), "0,58");
    // Names match in their exact case and whole: a leading zero, a trailing letter or a number
    // past F12 makes them unknown. DEL is one character too, but not a printable one.
    for (const char* unknown : {"enter", "ESCAPE", "F0", "F13", "F01", "F1x", "ab", "Pgup", "\x7f", ""}) {
        Key key{};
        EXPECT_FALSE(pc::keynamed(unknown, key)) << unknown;
    }
}

TEST(Script, ReportsMalformedLinesByNumber)
{
    // The limits are tried from just outside: 1000000000001 is one more than the longest wait
    // accepted above, and "type " has its separator but no text after it. A comment is cut off
    // before words are counted, so "key # only a comment" has no key name.
    const struct {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"jump 3", 1, "unknown command 'jump'"},
        {"Key Enter", 1, "unknown command 'Key'"},
        {"wait 10\nkey Return", 2, "unknown key 'Return'"},
        {"key", 1, "key needs at least one key name"},
        {"key # only a comment", 1, "key needs at least one key name"},
        {"\n\n\ntype", 4, "type needs text"},
        {"type ", 1, "type needs text"},
        {"type caf\xc3\xa9", 1, "type takes printable ASCII characters only"},
        {"type a\tb", 1, "type takes printable ASCII characters only"},
        {"wait", 1, "wait needs one number of milliseconds"},
        {"wait 1 2", 1, "wait needs one number of milliseconds"},
        {"wait -5", 1, "wait needs a number of milliseconds, 0 or more, not '-5'"},
        {"wait 1.5", 1, "wait needs a number of milliseconds, 0 or more, not '1.5'"},
        {"wait soon", 1, "wait needs a number of milliseconds, 0 or more, not 'soon'"},
        {"wait 99999999999999999999999", 1, "wait of '99999999999999999999999' milliseconds is too long"},
        {"wait 1000000000001", 1, "wait of '1000000000001' milliseconds is too long"},
        {"shot", 1, "shot needs one file name"},
        {"dump a.raw b.raw", 1, "dump needs one file name"},
        {"# fine\nstate   # no name", 2, "state needs one file name"},
    };
    for (const auto& c : cases) {
        const headless::Script script = parsescript(c.text);
        // One bad line gives exactly one error, and the good lines around it, such as "wait 10",
        // give none.
        ASSERT_EQ(script.errors.size(), 1u) << c.text;
        EXPECT_EQ(script.errors[0].line, c.line) << c.text;
        EXPECT_EQ(script.errors[0].message, c.message) << c.text;
    }
}

TEST(Script, LongScriptsReadWholeWhateverTheirLinesLengths)
{
    // Far more than the reader takes in at once, with lines of every length ending anywhere in what
    // it takes, one longer than all of it, and a last line without its newline.
    std::string text;
    int lines = 0;
    for (int i = 0; i < 40000; ++i) {
        // Zero to six trailing blanks vary the line lengths; they must not count as a second word
        // for wait.
        text += "wait " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), ' ') + "\n";
        ++lines;
        if (i == 20000) {
            text += "type " + std::string(200000, 'x') + "\n";
            ++lines;
        }
    }
    text += "key Enter";
    ++lines;
    const headless::Script script = parsescript(text);
    ASSERT_TRUE(script.errors.empty());
    ASSERT_EQ(script.commands.size(), 40002u);
    for (int i = 0; i < 40000; ++i) {
        // The type line follows wait 20000 and takes index 20001, so later waits sit one further
        // on: wait 20001 is commands[20002].
        const Command& wait = script.commands[static_cast<std::size_t>(i + (i > 20000 ? 1 : 0))];
        ASSERT_EQ(wait.milliseconds, static_cast<std::uint64_t>(i)) << "wait " << i;
    }
    EXPECT_EQ(script.commands[20001].keys, std::vector<Key>(200000, Key{'x', 0}));
    EXPECT_EQ(script.commands[20001].line, 20002);
    EXPECT_EQ(script.commands.back().keys, (std::vector<Key>{{13, 0}}));
    EXPECT_EQ(script.commands.back().line, lines);
}

TEST(Script, ReportsEveryMalformedLine)
{
    // A bad line does not end the reading: the third line is still reported after a good second
    // one.
    const headless::Script script = parsescript("wait x\nkey Enter\nfly\n");
    ASSERT_EQ(script.errors.size(), 2u);
    EXPECT_EQ(script.errors[0].line, 1);
    EXPECT_EQ(script.errors[1].line, 3);
}

} // namespace
