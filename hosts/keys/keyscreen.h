#pragma once
// Setting the players' keys by pressing them, on the emulated PC's screen in the game's own font
// and colours: each player is asked for each command's key in turn, a key that another command
// has been given already is refused, and TUMBLIX.SET in the working folder is written as the
// settings tool writes it. Escape leaves without writing. A host must be attached.

namespace keys {

// Returns the exit status: 0 when the keys were written or Escape left, 1 when the settings could
// not be read or written (said on stderr as `program`: ...).
int definekeys(const char* program);

} // namespace keys
