#pragma once
// A browser's key, as its keydown event names it, turned into what the PC's keyboard gives for it:
// the same character or extended code as the window program gives for the same key.

#include <cstdint>
#include <string_view>

namespace web {

struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t code = 0; // the extended code of a key without a character

    bool operator==(const PcKey&) const = default;
};

// `key` is the event's `key` value ("a", "Enter", "ArrowUp", "F5"); `control` is whether Ctrl or
// Meta is held as a command key, which keeps the printable characters from the game. A key the
// game has no code for gives {0, 0}.
PcKey pckey(std::string_view key, bool control);

} // namespace web
