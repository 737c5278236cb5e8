#pragma once
// Runs the game on a virtual clock along a script.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "hosts/cpu/computer.h"

namespace net {
class Hosting;
}

namespace replay {
class Recorder;
}

namespace headless {

struct Command;
class Program;

struct RunOptions {
    std::int64_t calendar = 0; // seconds since 1970 at the start
    // Game time in milliseconds after which the run ends as if the script had ended there.
    std::uint64_t stopafter = std::numeric_limits<std::uint64_t>::max();
    // When not empty, every picture and state goes to this one file, whatever the script names.
    std::string everyfile;
    // The folder that the names of the script's pictures and states are from; the working folder
    // when empty.
    std::filesystem::path outputs;
    // Players the computer plays, seeded from the calendar time as the game's own generator is.
    cpu::Options computer;
    // When set, the run is recorded into it.
    replay::Recorder* recorder = nullptr;
    // When set, the run hosts a networked game through it, on the real clock.
    net::Hosting* hosting = nullptr;
};

// Runs the game along `script`, reporting problems on stderr as `name`:LINE: .... Returns the exit
// status: 0 at the script's end, 1 if a picture or state could not be written, the game's own
// status when it ends by itself.
int runscript(const Program& script, const std::string& name, const RunOptions& options = {});

// A shot, dump or state command's picture or state, written to `file` whole or not at all. False,
// with errno saying why, when it cannot be.
bool capture(const Command& command, const std::string& file);

} // namespace headless
