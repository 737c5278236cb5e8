#pragma once
// Creating the game's files with their defaults.

#include <cstddef>

// Creates `name` holding `size` bytes, whole or not at all: the bytes go to a new file of its own
// that takes the name only once they are all written, so a full disk or a crash never leaves a
// short file behind to be read as settings or scores, and nothing planted beside the name is
// written through. Something already there under the name is left alone, except a link to
// nothing, where the file is made as the link names it.
void createfile(const char* name, const void* bytes, std::size_t size);
