#include "hosts/headless/script.h"

#include <charconv>
#include <cstddef>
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

class Parser {
public:
    Script script;

    void parseline(int number, std::string line)
    {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        this->number = number;
        const std::vector<std::string> word = words(line);
        if (word.empty()) {
            return;
        }
        const std::string& name = word[0];
        if (name == "key") {
            parsekeys(word);
        } else if (name == "type") {
            parsetype(line);
        } else if (name == "wait") {
            parsewait(word);
        } else if (name == "shot") {
            parsefile(word, Command::Kind::shot);
        } else if (name == "dump") {
            parsefile(word, Command::Kind::dump);
        } else if (name == "state") {
            parsefile(word, Command::Kind::state);
        } else {
            fail("unknown command '" + name + "'");
        }
    }

private:
    int number = 0;

    void fail(const std::string& message) { script.errors.push_back({number, message}); }

    Command& add(Command::Kind kind)
    {
        script.commands.push_back({kind, number, {}, 0, {}});
        return script.commands.back();
    }

    void parsekeys(const std::vector<std::string>& word)
    {
        if (word.size() < 2) {
            fail("key needs at least one key name");
            return;
        }
        std::vector<Key> keys;
        for (std::size_t i = 1; i < word.size(); ++i) {
            Key key{};
            if (!pc::keynamed(word[i], key)) {
                fail("unknown key '" + word[i] + "'");
                return;
            }
            keys.push_back(key);
        }
        add(Command::Kind::keys).keys = std::move(keys);
    }

    // The text is the rest of the line after the one blank that follows the command, kept whole.
    void parsetype(const std::string& line)
    {
        std::size_t at = 0;
        while (blank(line[at])) {
            ++at;
        }
        at += 4;
        if (at + 1 >= line.size()) {
            fail("type needs text");
            return;
        }
        std::vector<Key> keys;
        for (std::size_t i = at + 1; i < line.size(); ++i) {
            if (!printable(line[i])) {
                fail("type takes printable ASCII characters only");
                return;
            }
            keys.push_back({static_cast<std::uint8_t>(line[i]), 0});
        }
        add(Command::Kind::keys).keys = std::move(keys);
    }

    void parsewait(const std::vector<std::string>& word)
    {
        if (word.size() != 2) {
            fail("wait needs one number of milliseconds");
            return;
        }
        const std::string& text = word[1];
        std::uint64_t milliseconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (end != text.data() + text.size()) {
            fail("wait needs a number of milliseconds, 0 or more, not '" + text + "'");
            return;
        }
        if (error == std::errc::result_out_of_range || milliseconds > longestwait) {
            fail("wait of '" + text + "' milliseconds is too long");
            return;
        }
        add(Command::Kind::wait).milliseconds = milliseconds;
    }

    void parsefile(const std::vector<std::string>& word, Command::Kind kind)
    {
        if (word.size() != 2) {
            fail(word[0] + " needs one file name");
            return;
        }
        add(kind).file = word[1];
    }
};

} // namespace

Script parsescript(const std::string& text)
{
    Parser parser;
    int number = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        parser.parseline(number, text.substr(start, end - start));
        start = end + 1;
        ++number;
    }
    return std::move(parser.script);
}

} // namespace headless
