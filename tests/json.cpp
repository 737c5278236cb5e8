/*
 * Reads JSON text into a tree of Json values by recursive descent and finds members in it by name.
 * A Reader goes through the text once with a single position: value() reads one value and calls
 * itself for whatever lies inside. An object keeps names and values in two parallel lists, so the
 * index of a name is also the index of its value.
 */
#include "tests/json.h"

#include <cctype>
#include <stdexcept>

// The first member of that name is returned, as a reference into this value that lasts only as
// long as it does. An array has no names, so asking it for a member throws as well.
const Json& Json::operator[](const std::string& name) const
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return items[i];
        }
    }
    throw std::runtime_error("no member " + name);
}

bool Json::has(const std::string& name) const
{
    for (const std::string& n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text(text) {}

    Json value()
    {
        Json result;
        const char c = peek();
        if (c == '{') {
            ++at;
            while (peek() != '}') {
                // The name is read as a value like any other, and only its text is kept.
                result.names.push_back(value().text);
                expect(':');
                result.items.push_back(value());
                if (peek() == ',') {
                    ++at;
                }
            }
            ++at;
        } else if (c == '[') {
            ++at;
            while (peek() != ']') {
                result.items.push_back(value());
                if (peek() == ',') {
                    ++at;
                }
            }
            ++at;
        } else if (c == '"') {
            ++at;
            while (text.at(at) != '"') {
                if (text[at] == '\\') {
                    ++at;
                    if (text.at(at) == 'u') {
                        // Four hex digits follow the u: 0041 gives 65, the letter A. The position
                        // moves to the last digit, and the step shared by all characters goes past
                        // it.
                        result.text += static_cast<char>(std::stoi(text.substr(at + 1, 4), nullptr, 16));
                        at += 4;
                    } else {
                        result.text += text[at];
                    }
                } else {
                    result.text += text[at];
                }
                ++at;
            }
            ++at;
        } else if (text.compare(at, 4, "null") == 0) {
            result.null = true;
            at += 4;
        } else {
            std::size_t used = 0;
            // stoll() reports how many characters it used: for "-15," that is 3, which leaves the
            // position on the comma. It throws when no number stands here.
            result.number = std::stoll(text.substr(at), &used);
            at += used;
        }
        return result;
    }

private:
    // Skips white space and looks at the next character without taking it. Throwing at the end of
    // the text is what stops the loops in value() when a bracket is never closed.
    char peek()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        if (at == text.size()) {
            throw std::runtime_error("the state ends early");
        }
        return text[at];
    }
    void expect(char c)
    {
        if (peek() != c) {
            throw std::runtime_error(std::string("expected ") + c + " in the state");
        }
        ++at;
    }

    // Only a reference, so the text must outlive the Reader; in parsejson() the Reader is gone
    // before the call returns.
    const std::string& text;
    std::size_t at = 0;
};

} // namespace

Json parsejson(const std::string& text)
{
    return Reader(text).value();
}
