#pragma once
// Replays a recorded run on the headless runner, as fast as the game goes, with an optional
// script whose waits, pictures and states go along the run's clock, and an optional GIF.

#include <cstdint>
#include <limits>
#include <string>

namespace headless {

class Program;

struct ReplayOptions {
    std::string replay;     // the replay file
    std::string keep;       // a new folder to replay in and leave behind; a temporary one if empty
    std::string gif;        // the GIF to write, if any
    std::uint64_t from = 0; // milliseconds into the run
    std::uint64_t to = std::numeric_limits<std::uint64_t>::max();
    int scale = 1;
};

// Returns the exit status: 0 when the recording was whole and every checkpoint matched, its end
// included; 3 when it was cut short without its end and every checkpoint up to the cut matched; 1
// when one did not, or the file is damaged, has bytes after its end or cannot be read, or a file
// cannot be written. `script` (its keys are not for a replay) may be null.
int replayrun(const Program* script, const std::string& name, const ReplayOptions& options);

} // namespace headless
