#pragma once
// The window program's command line: every option in one table, which the help is made from.

#include <optional>
#include <string>

#include "hosts/cpu/computer.h"

namespace sdl {

struct Options {
    bool desktop = false; // play in the per-user data folder, as the desktop entry starts the game
    cpu::Options computer;
    bool computerchosen = false;
    std::string record; // a replay of the run is written here
    std::string replay; // the replay shown instead of a game
};

// Reads the command line into `options`. When the program is to end at once (after --help or
// --version, status 0, or a mistake, said on one line of stderr, status 2) returns its status.
std::optional<int> parseoptions(int argc, char** argv, Options& options);

} // namespace sdl
