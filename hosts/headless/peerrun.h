#pragma once
// A networked peer on the headless runner: the host's game replayed as its stream comes, in a
// temporary folder seeded with the host's files, with a script whose waits count the game's time
// as the stream brings it. A guest's script types the guest's own keys (player 1's in its own
// TUMBLIX.SET), which go to the host as commands for player 2; so do the computer's with --cpu 2.

#include <string>

#include "hosts/cpu/computer.h"
#include "hosts/headless/script.h"
#include "hosts/net/joining.h"

namespace headless {

struct PeerOptions {
    net::JoinOptions join;
    std::string record; // the peer's own recording of the run, if not empty
    cpu::Options computer;
};

// Returns the exit status: 0 when the run ended as it should (the host left, the script ended, or
// the guest pressed Escape) with every checkpoint matched; 1 when the host refused the peer,
// could not be reached, sent a damaged stream, the game differed from the host's, or a file could
// not be written; 2 at a malformed script line. `script` may be null.
int peerrun(const Program* script, const std::string& name, const PeerOptions& options);

} // namespace headless
