#pragma once
// The names of keys, as scripts and the settings tool write them: Enter, Up, F5, a, ... Each stands
// for the code the PC's keyboard buffer gives for that key.

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

struct KeyCode {
    std::uint8_t character; // 0 for a key without one
    std::uint8_t code;      // its extended code then, otherwise 0

    bool operator==(const KeyCode&) const = default;
};

// The key `name` names: false for a name it does not know. Names are matched exactly, or, with
// `anycase`, those longer than one character in any case ("pgup" for PgUp, "f5" for F5).
bool keynamed(std::string_view name, KeyCode& key, bool anycase = false);

// The name of `key`: the one keynamed takes back, or, for a code no name stands for, its two
// numbers as "0,0".
std::string keyname(KeyCode key);

// Every name, for messages: "Enter Escape Tab ... F1 to F12, or one printable character".
extern const char keynamelist[];

} // namespace pc
