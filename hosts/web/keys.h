#pragma once
// A browser's key, as its keydown event names it, turned into what the PC's keyboard gives for it:
// the same character or extended code as the window program gives for the same key.

#include <string_view>

#include "hosts/keys/keynames.h"

namespace web {

// `key` is the event's `key` value ("a", "Enter", "ArrowUp", "F5"); `control` is whether Ctrl or
// Meta is held as a command key, which keeps the printable characters from the game. A key the
// game has no code for gives {0, 0}.
pc::KeyCode pckey(std::string_view key, bool control);

} // namespace web
