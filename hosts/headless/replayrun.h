#pragma once
// Replays a recorded run on the headless runner, as fast as the game goes, with an optional
// script whose waits, pictures and states go along the run's clock, and an optional GIF.

#include <cstdint>
#include <istream>
#include <limits>
#include <string>

namespace headless {

struct ReplayOptions {
    std::string replay;     // the replay file
    std::string keep;       // a new folder to replay in and leave behind; a temporary one if empty
    std::string gif;        // the GIF to write, if any
    std::uint64_t from = 0; // milliseconds into the run
    std::uint64_t to = std::numeric_limits<std::uint64_t>::max();
    int scale = 1;
};

// Returns the exit status: 0 when every checkpoint matched (or all there is of a recording cut
// short did), 1 when one did not or the replay cannot be read or a file written, 2 at a malformed
// script line. `script` may be null.
int replayrun(std::istream* script, const std::string& name, const ReplayOptions& options);

} // namespace headless
