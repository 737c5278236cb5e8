#pragma once
// Writing a file so that it is always either as it was or whole and new.

#include <cstddef>
#include <string>

// Replaces the file `name` with `size` bytes: they go to a new file in the same folder, which then
// takes the name, so a crash or a full disk never leaves a broken file. The file keeps its
// permissions; a link is followed, and the file it points to is the one replaced. False, with
// `error` saying why and the old file untouched, when it cannot.
bool replacefile(const std::string& name, const void* bytes, std::size_t size, std::string& error);
