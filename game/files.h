#pragma once
// Opening the game's files, and creating them with their defaults.

#include <cstddef>
#include <cstdio>

// Opens `name` as std::fopen does with `mode` ("rb", "r+b" or "wb"), but only a regular file: a
// named pipe, socket, device or directory under the name opens as nothing, at once, like a file
// that cannot be read. Opening never waits, not even for the other end of a pipe.
std::FILE* opengamefile(const char* name, const char* mode);

// Creates `name` holding `size` bytes, whole or not at all: the bytes go to a temporary file that
// takes the name only once they are all written, so a full disk or a crash never leaves a short
// file behind to be read as settings or scores. Something already there under the name is left
// alone, except a link, through which the file is written as it stands.
void createfile(const char* name, const void* bytes, std::size_t size);
