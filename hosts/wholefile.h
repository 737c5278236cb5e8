#pragma once
// Files the hosts write for the player (pictures, dumps, states): whole or not at all.

#include <cstdio>
#include <functional>
#include <string>

// Writes `path` through `write`, given the open file: into a temporary file beside it that takes
// the name only once all is written and closed, so that no half file is ever left. False, with
// nothing written, when `write` fails or the file cannot be made.
bool writewhole(const std::string& path, const std::function<bool(std::FILE*)>& write);
