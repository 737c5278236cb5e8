#pragma once
// What may be changed in TUMBLIX.SET and how it is said, for every program that changes it (the
// settings tool, the browser's settings dialog): the names of players, actions, games, options and
// values, the rules they follow and the words of their errors. Standard C++ only.

#include <functional>
#include <string>
#include <vector>

#include "game/settings.h"
#include "hosts/keys/keynames.h"

namespace setuprules {

inline constexpr int actions = 5;
extern const char* const actionnames[actions]; // left, right, turn, lower, drop

// What a change did to the records: what was set, and notes worth a word (a key that now acts
// twice).
struct Done {
    std::string said;
    std::vector<std::string> notes;
};

// A change, found sound or refused from its words alone, before any file is touched: `error` says
// why it was refused; otherwise `apply` makes it.
struct Change {
    std::string error;
    std::function<Done(setuptype records[2])> apply;
};

// Gives player `player` ("1" or "2") the key named `key` for `action`. Letters are kept as the
// capitals the game reads them as.
Change keychange(const std::string& player, const std::string& action, const std::string& key);
// Sets `option` of `game` ("1p" or "2p") to `value`.
Change optionchange(const std::string& game, const std::string& option, const std::string& value);

// What was typed, as a terminal can show it: anything but printable ASCII as \xNN, so that a name
// with control characters in it cannot work the terminal it is shown on.
std::string shown(const std::string& text);

// The key a table entry stands for in play: the stored one, or the player's default where the entry
// holds none (0, 0).
pc::KeyCode effectivekey(const setuptype records[2], int player, int action);
// The stored key in words, with what the game makes of it where that is not plain.
std::string keytext(const setuptype records[2], int player, int action);

// An option's value in the words optionchange takes ("on", "normal", "3"), or what the file holds
// where no word fits.
std::string optionword(const setuptype& record, const std::string& option);
// Every option, in the order they are shown; the last two are the two-player games' only.
extern const char* const optionnames[7];

// Both records in words, as the settings tool shows them.
std::string describe(const setuptype records[2]);

} // namespace setuprules
