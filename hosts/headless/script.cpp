/*
 * Turns script text into packed commands and back. ScriptReader cuts the stream into lines and
 * gives each to a Parser, which fills a command or an error lent by the caller; readscript packs
 * the commands into a Program and collects the errors. Program::Cursor later unpacks the bytes in
 * the same order, so add and Cursor::next must agree on the layout of every kind. The words of a
 * line are views into it, valid only until the next line is read.
 */
#include "hosts/headless/script.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

namespace headless {

namespace {

// Far beyond any useful run, and small enough that the deadline in nanoseconds cannot overflow.
constexpr std::uint64_t longestwait = 1'000'000'000'000;

// Bytes above 127 are refused whether char is signed or not: they are either negative or beyond
// '~'.
bool printable(char c)
{
    return c >= ' ' && c <= '~';
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The words of a line up to its comment, into `result`.
void words(std::string_view line, std::vector<std::string_view>& result)
{
    result.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && blank(line[at])) {
            ++at;
        }
        // A '#' opens a comment only where a word would start, so `shot a#b` names the file a#b.
        if (at == line.size() || line[at] == '#') {
            return;
        }
        std::size_t end = at;
        while (end < line.size() && !blank(line[end])) {
            ++end;
        }
        result.push_back(line.substr(at, end - at));
        at = end;
    }
}

// Parses one line into a command or an error.
class Parser {
public:
    using Read = ScriptReader::Read;

    // `word` is room for the words of the line, kept from line to line.
    Parser(int number, Command& command, ScriptError& error, std::vector<std::string_view>& word)
        : number(number), command(command), error(error), word(word)
    {}

    // command for a command, error for a malformed line, end for a line with nothing to do.
    Read parseline(std::string_view line)
    {
        // Lines ending in CR LF still carry the CR here, which would otherwise stick to the last
        // word or be refused as typed text.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        words(line, word);
        // Here `end` means only an empty line or a comment; ScriptReader::next then goes on to the
        // next line.
        if (word.empty()) {
            return Read::end;
        }
        const std::string_view name = word[0];
        if (name == "key") {
            return parsekeys();
        }
        if (name == "type") {
            // Takes the whole line, not the words, because blanks and '#' are part of the text to
            // type.
            return parsetype(line);
        }
        if (name == "wait") {
            return parsewait();
        }
        if (name == "shot") {
            return parsefile(Command::Kind::shot);
        }
        if (name == "dump") {
            return parsefile(Command::Kind::dump);
        }
        if (name == "state") {
            return parsefile(Command::Kind::state);
        }
        return fail("unknown command '" + std::string(name) + "'");
    }

private:
    int number;
    Command& command;
    ScriptError& error;
    std::vector<std::string_view>& word;

    Read fail(const std::string& message)
    {
        error = {number, message};
        return Read::error;
    }

    // The command, emptied; its key list and file name keep their room for the next lines.
    Command& make(Command::Kind kind)
    {
        command.kind = kind;
        command.line = number;
        command.keys.clear();
        command.milliseconds = 0;
        command.file.clear();
        return command;
    }

    Read parsekeys()
    {
        if (word.size() < 2) {
            return fail("key needs at least one key name");
        }
        std::vector<Key>& keys = make(Command::Kind::keys).keys;
        for (std::size_t i = 1; i < word.size(); ++i) {
            Key key{};
            if (!pc::keynamed(word[i], key)) {
                // Keys found before the unknown one stay in the command, so a command is to be
                // used only when Read::command is returned.
                return fail("unknown key '" + std::string(word[i]) + "'");
            }
            keys.push_back(key);
        }
        return Read::command;
    }

    // The text is the rest of the line after the one blank that follows the command, kept whole.
    Read parsetype(std::string_view line)
    {
        std::size_t at = 0;
        // Needs no bounds check: the first word is already known to be `type`, so a character that
        // is not blank comes first.
        while (blank(line[at])) {
            ++at;
        }
        // Past the four letters of `type`. In `type x`, `at` becomes 4 and the text starts at 5;
        // `type` followed by a single blank has no text and fails.
        at += 4;
        if (at + 1 >= line.size()) {
            return fail("type needs text");
        }
        std::vector<Key>& keys = make(Command::Kind::keys).keys;
        for (std::size_t i = at + 1; i < line.size(); ++i) {
            if (!printable(line[i])) {
                return fail("type takes printable ASCII characters only");
            }
            keys.push_back({static_cast<std::uint8_t>(line[i]), 0});
        }
        return Read::command;
    }

    Read parsewait()
    {
        if (word.size() != 2) {
            return fail("wait needs one number of milliseconds");
        }
        const std::string_view text = word[1];
        std::uint64_t milliseconds = 0;
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        // from_chars takes no sign for an unsigned number, so `-1` stops at its first character
        // and `12ms` at the m. A number too large for 64 bits is still read to its last digit,
        // passes this test and is caught by the next.
        if (end != text.data() + text.size()) {
            return fail("wait needs a number of milliseconds, 0 or more, not '" + std::string(text) + "'");
        }
        if (problem == std::errc::result_out_of_range || milliseconds > longestwait) {
            return fail("wait of '" + std::string(text) + "' milliseconds is too long");
        }
        make(Command::Kind::wait).milliseconds = milliseconds;
        return Read::command;
    }

    Read parsefile(Command::Kind kind)
    {
        // Names are split at blanks, so a file name cannot contain any.
        if (word.size() != 2) {
            return fail(std::string(word[0]) + " needs one file name");
        }
        make(kind).file = word[1];
        return Read::command;
    }
};

} // namespace

bool ScriptReader::nextline()
{
    line.clear();
    for (;;) {
        if (at == filled) {
            // The last, short block makes read fail too, yet its bytes count; only a read that
            // brought nothing ends the script.
            if (!in.read(block.data(), static_cast<std::streamsize>(block.size())) && in.gcount() == 0) {
                return !line.empty(); // the last line may have no newline
            }
            at = 0;
            filled = static_cast<std::size_t>(in.gcount());
        }
        const char* const start = block.data() + at;
        const void* const newline = std::memchr(start, '\n', filled - at);
        if (newline != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            line.append(start, length);
            at += length + 1;
            return true;
        }
        // The line runs on into the next block: with 6 of its 10 characters at the block's end,
        // these are kept and the other 4 appended after the refill.
        line.append(start, filled - at);
        at = filled;
    }
}

ScriptReader::Read ScriptReader::next(Command& command, ScriptError& error)
{
    while (nextline()) {
        // Blank and comment lines are counted too, so that the numbers in messages match the
        // script.
        ++number;
        const Read read = Parser(number, command, error, words).parseline(line);
        if (read != Read::end) {
            return read;
        }
    }
    return Read::end;
}

void Program::number(std::uint64_t value)
{
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
    while (value >= 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void Program::add(const Command& command)
{
    bytes.push_back(static_cast<std::uint8_t>(command.kind));
    number(static_cast<std::uint64_t>(command.line - lastline));
    lastline = command.line;
    switch (command.kind) {
    case Command::Kind::keys:
        number(command.keys.size());
        for (const Key& key : command.keys) {
            bytes.push_back(key.character);
            bytes.push_back(key.code);
        }
        break;
    case Command::Kind::wait:
        number(command.milliseconds);
        break;
    case Command::Kind::shot:
    case Command::Kind::dump:
    case Command::Kind::state:
        // A file named again and again is kept once.
        if (files.empty() || files.back() != command.file) {
            // Only the last name is compared: a, a, b, a keeps three names.
            files.push_back(command.file);
        }
        number(files.size() - 1);
        break;
    }
}

std::uint64_t Program::Cursor::number()
{
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        // Trusts the bytes to be add's, with no check for their end. 0xAC 0x02 gives 44 + (2 << 7)
        // = 300.
        const std::uint8_t byte = program->bytes[at++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}

bool Program::Cursor::next(Command& command)
{
    // Looked at only between commands, as add writes each one whole.
    if (at == program->bytes.size()) {
        return false;
    }
    command.kind = static_cast<Command::Kind>(program->bytes[at++]);
    line += static_cast<int>(number());
    command.line = line;
    // Every field is emptied, as the reused command may still hold those of another kind.
    command.keys.clear();
    command.milliseconds = 0;
    command.file.clear();
    switch (command.kind) {
    case Command::Kind::keys:
        for (std::uint64_t count = number(); count > 0; --count, at += 2) {
            command.keys.push_back({program->bytes[at], program->bytes[at + 1]});
        }
        break;
    case Command::Kind::wait:
        command.milliseconds = number();
        break;
    case Command::Kind::shot:
    case Command::Kind::dump:
    case Command::Kind::state:
        command.file = program->files[number()];
        break;
    }
    return true;
}

bool readscript(std::istream& in, Program& program, std::vector<ScriptError>& errors)
{
    ScriptReader reader(in);
    Command command;
    ScriptError error;
    for (;;) {
        switch (reader.next(command, error)) {
        case ScriptReader::Read::command:
            program.add(command);
            break;
        case ScriptReader::Read::error:
            // A malformed line does not stop the reading, and the good lines are still added, so
            // the caller must look at `errors` before running the program. The moved-from error is
            // filled afresh by the next failure.
            errors.push_back(std::move(error));
            break;
        case ScriptReader::Read::end:
            return !reader.failed();
        }
    }
}

Script parsescript(const std::string& text)
{
    std::istringstream in(text);
    Program program;
    Script script;
    readscript(in, program, script.errors);
    Program::Cursor cursor(program);
    // Unpacks what was just packed, so the commands listed here are those a run would see.
    for (Command command; cursor.next(command);) {
        script.commands.push_back(command);
    }
    return script;
}

} // namespace headless
