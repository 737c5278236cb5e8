#pragma once
// The game's state as JSON, for scripts that check what the picture alone cannot show.

#include <string>

namespace headless {

// Both player records, both maps (row 0 first, '#' filled), the effect globals and `slide`.
std::string statejson();

} // namespace headless
