#pragma once
// The per-user folder the game plays in when started from the desktop, so that its files do not
// land in whatever folder the desktop starts programs in (the home folder, mostly).

#include <string>

namespace sdl {

// Makes $XDG_DATA_HOME/tumblix (~/.local/share/tumblix without it) when missing, makes it the
// working directory, and puts the installed font there when it has none. False, with `error`
// saying why, when the folder cannot be had.
bool enterdatafolder(std::string& error);

} // namespace sdl
