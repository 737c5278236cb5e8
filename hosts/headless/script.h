#pragma once
// The headless host's script: one command a line, read in full before the game starts so that a
// mistake is reported at once rather than minutes of game time later.

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct Key {
    std::uint8_t character;
    std::uint8_t code;

    bool operator==(const Key&) const = default;
};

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

// The key a script names: Enter, F5, a, ...; false for a name it does not know.
bool keynamed(const std::string& name, Key& key);

} // namespace headless
