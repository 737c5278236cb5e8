#pragma once
// The headless host's script: one command a line. It is read a line at a time, as the run reaches
// it, so that a script of days of game time costs no more memory than its longest line; the runner
// reads it through once before the game starts so that a mistake is reported at once rather than
// hours of game time later.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/keynames.h"

namespace headless {

using Key = pc::KeyCode;

struct Command {
    enum class Kind { keys, wait, shot, dump, state };

    Kind kind = Kind::wait;
    int line = 0;
    std::vector<Key> keys;          // keys: from `key` and `type`
    std::uint64_t milliseconds = 0; // wait
    std::string file;               // shot, dump, state
};

struct ScriptError {
    int line;
    std::string message;
};

// The commands of a script, one at a time, from its first line on.
class ScriptReader {
public:
    enum class Read { command, error, end };

    explicit ScriptReader(std::istream& in) : in(in) {}

    // The next command, passing over blank lines and comments; or the next malformed line, which
    // is then passed over; or the end of the script.
    Read next(Command& command, ScriptError& error);
    // The end came from a failure to read, not from the end of the script.
    bool failed() const { return in.bad(); }

private:
    std::istream& in;
    int number = 0;
    // Kept from line to line, so that reading a line needs no memory of its own.
    std::string line;
    std::vector<std::string_view> words;
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors; // every malformed line, in order
};

// A whole script at once.
Script parsescript(const std::string& text);

} // namespace headless
