#pragma once
// The game's state as JSON, for scripts that check what the picture alone cannot show.

#include <string>

namespace headless {

// Both player records, both maps (row 0 first, '#' filled), the effect globals, `slide`, and the
// game being played (`play`, see game/play.h), or null between games.
std::string statejson();

} // namespace headless
