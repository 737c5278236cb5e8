#pragma once
// The headless host's script: one command a line. It is read once, before the game starts, so that
// a mistake is reported at once rather than hours of game time later, into a compact form of a few
// bytes a command that the run then goes through: a script of days of game time takes a few MB.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/keys/keynames.h"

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
    // The next line into `line`, without its newline; false at the end.
    bool nextline();

    std::istream& in;
    int number = 0;
    // The script is read a block at a time and cut into lines here.
    std::vector<char> block = std::vector<char>(65536);
    std::size_t at = 0;
    std::size_t filled = 0;
    // Kept from line to line, so that reading a line needs no memory of its own.
    std::string line;
    std::vector<std::string_view> words;
};

// The commands of a script, packed: a byte for the kind, the line as the step from the previous
// command's, then the keys, the milliseconds or the file's number as variable-length numbers.
class Program {
public:
    void add(const Command& command);

    // Goes through the commands in order.
    class Cursor {
    public:
        explicit Cursor(const Program& program) : program(&program) {}
        // The next command into `command` (whose room is reused); false at the end.
        bool next(Command& command);

    private:
        std::uint64_t number();

        const Program* program;
        std::size_t at = 0;
        int line = 0;
    };

private:
    void number(std::uint64_t value);

    std::vector<std::uint8_t> bytes;
    std::vector<std::string> files;
    int lastline = 0;
};

// Reads `in` through into `program`, every malformed line into `errors` in order; false when the
// script could not be read to its end.
bool readscript(std::istream& in, Program& program, std::vector<ScriptError>& errors);

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors; // every malformed line, in order
};

// A whole script at once.
Script parsescript(const std::string& text);

} // namespace headless
