#pragma once
// The headless host's script: one command a line, read in full before the game starts so that a
// mistake is reported at once rather than minutes of game time later.

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/keynames.h"

namespace headless {

using Key = pc::KeyCode;

struct Command {
    enum class Kind { keys, wait, shot, dump, state };

    Kind kind;
    int line;
    std::vector<Key> keys;          // keys: from `key` and `type`
    std::uint64_t milliseconds = 0; // wait
    std::string file;               // shot, dump, state
};

struct ScriptError {
    int line;
    std::string message;
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors; // every malformed line, in order; the script runs only when empty
};

Script parsescript(const std::string& text);

} // namespace headless
