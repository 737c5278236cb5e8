#include "hosts/headless/script.h"

#include <charconv>
#include <cstddef>
#include <sstream>
#include <utility>

namespace headless {

namespace {

// Far beyond any useful run, and small enough that the deadline in nanoseconds cannot overflow.
constexpr std::uint64_t longestwait = 1'000'000'000'000;

bool printable(char c)
{
    return c >= ' ' && c <= '~';
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The words of a line up to its comment.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && blank(line[at])) {
            ++at;
        }
        if (at == line.size() || line[at] == '#') {
            return result;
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

    Parser(int number, Command& command, ScriptError& error) : number(number), command(command), error(error) {}

    // command for a command, error for a malformed line, end for a line with nothing to do.
    Read parseline(std::string line)
    {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> word = words(line);
        if (word.empty()) {
            return Read::end;
        }
        const std::string& name = word[0];
        if (name == "key") {
            return parsekeys(word);
        }
        if (name == "type") {
            return parsetype(line);
        }
        if (name == "wait") {
            return parsewait(word);
        }
        if (name == "shot") {
            return parsefile(word, Command::Kind::shot);
        }
        if (name == "dump") {
            return parsefile(word, Command::Kind::dump);
        }
        if (name == "state") {
            return parsefile(word, Command::Kind::state);
        }
        return fail("unknown command '" + name + "'");
    }

private:
    int number;
    Command& command;
    ScriptError& error;

    Read fail(const std::string& message)
    {
        error = {number, message};
        return Read::error;
    }

    Command& make(Command::Kind kind)
    {
        command = {kind, number, {}, 0, {}};
        return command;
    }

    Read parsekeys(const std::vector<std::string>& word)
    {
        if (word.size() < 2) {
            return fail("key needs at least one key name");
        }
        std::vector<Key> keys;
        for (std::size_t i = 1; i < word.size(); ++i) {
            Key key{};
            if (!pc::keynamed(word[i], key)) {
                return fail("unknown key '" + word[i] + "'");
            }
            keys.push_back(key);
        }
        make(Command::Kind::keys).keys = std::move(keys);
        return Read::command;
    }

    // The text is the rest of the line after the one blank that follows the command, kept whole.
    Read parsetype(const std::string& line)
    {
        std::size_t at = 0;
        while (blank(line[at])) {
            ++at;
        }
        at += 4;
        if (at + 1 >= line.size()) {
            return fail("type needs text");
        }
        std::vector<Key> keys;
        for (std::size_t i = at + 1; i < line.size(); ++i) {
            if (!printable(line[i])) {
                return fail("type takes printable ASCII characters only");
            }
            keys.push_back({static_cast<std::uint8_t>(line[i]), 0});
        }
        make(Command::Kind::keys).keys = std::move(keys);
        return Read::command;
    }

    Read parsewait(const std::vector<std::string>& word)
    {
        if (word.size() != 2) {
            return fail("wait needs one number of milliseconds");
        }
        const std::string& text = word[1];
        std::uint64_t milliseconds = 0;
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (end != text.data() + text.size()) {
            return fail("wait needs a number of milliseconds, 0 or more, not '" + text + "'");
        }
        if (problem == std::errc::result_out_of_range || milliseconds > longestwait) {
            return fail("wait of '" + text + "' milliseconds is too long");
        }
        make(Command::Kind::wait).milliseconds = milliseconds;
        return Read::command;
    }

    Read parsefile(const std::vector<std::string>& word, Command::Kind kind)
    {
        if (word.size() != 2) {
            return fail(word[0] + " needs one file name");
        }
        make(kind).file = word[1];
        return Read::command;
    }
};

} // namespace

ScriptReader::Read ScriptReader::next(Command& command, ScriptError& error)
{
    std::string line;
    while (std::getline(in, line)) {
        ++number;
        const Read read = Parser(number, command, error).parseline(std::move(line));
        if (read != Read::end) {
            return read;
        }
    }
    return Read::end;
}

Script parsescript(const std::string& text)
{
    std::istringstream in(text);
    ScriptReader reader(in);
    Script script;
    Command command;
    ScriptError error;
    for (;;) {
        switch (reader.next(command, error)) {
        case ScriptReader::Read::command:
            script.commands.push_back(std::move(command));
            break;
        case ScriptReader::Read::error:
            script.errors.push_back(std::move(error));
            break;
        case ScriptReader::Read::end:
            return script;
        }
    }
}

} // namespace headless
