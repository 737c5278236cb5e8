#pragma once
// Runs the game on a virtual clock along a script, reading the script as the run reaches it.

#include <cstdint>
#include <istream>
#include <limits>
#include <string>

#include "hosts/cpu/computer.h"

namespace replay {
class Recorder;
}

namespace headless {

struct Command;

struct RunOptions {
    std::int64_t calendar = 0; // seconds since 1970 at the start
    // Game time in milliseconds after which the run ends as if the script had ended there.
    std::uint64_t stopafter = std::numeric_limits<std::uint64_t>::max();
    // When not empty, every picture and state goes to this one file, whatever the script names.
    std::string everyfile;
    // Players the computer plays, seeded from the calendar time as the game's own generator is.
    cpu::Options computer;
    // When set, the run is recorded into it.
    replay::Recorder* recorder = nullptr;
};

// Runs the game along `script`, reporting problems on stderr as `name`:LINE: .... Returns the exit
// status: 0 at the script's end, 1 if a picture or state could not be written, the game's own
// status when it ends by itself, 2 at a malformed line (the script has changed since it was read).
int runscript(std::istream& script, const std::string& name, const RunOptions& options = {});

// A shot, dump or state command's picture or state, written to `file` whole or not at all.
bool capture(const Command& command, const std::string& file);

} // namespace headless
