#pragma once
// TUMBLIX.SET in the working folder, read and written by the programs that change it: the settings
// tool and the keys screen. Each reading, and each read-change-write, holds an exclusive lock on the
// file's folder, so that two changes made at once are both kept; the game itself only ever reads
// the file, and finds it whole at any time.

#include <functional>

#include "game/settings.h"

namespace settings {

// Reads the file as the game would, making it with the game's defaults first when it is missing.
// `whole`: the file holds exactly its 34 bytes. What is worth a word (a file made, short or long) is
// said on stderr as `program`: ...; false, said so too, when the file cannot be read or made.
bool load(setuptype records[2], bool& whole, const char* program);

// Reads the file as load() does, lets `change` change the records, and writes them back whole.
// False when the file cannot be read or written; what `change` throws leaves the file as it was.
bool change(const char* program, const std::function<void(setuptype records[2])>& change);

} // namespace settings
