#pragma once
// The window program's command line: every option in one table, which the help is made from.

#include <optional>
#include <string>

#include "hosts/cpu/computer.h"
#include "hosts/files/gamefolder.h"
#include "hosts/net/hosting.h"
#include "hosts/net/joining.h"
#include "hosts/window/presenter.h"

namespace window {

struct Options {
    home::Folder folder;         // where the game's files are
    const char* where = nullptr; // the option that chose it, if one did
    bool keys = false;           // set the keys instead of playing
    cpu::Options computer;
    bool computerchosen = false;
    std::string record; // a replay of the run is written here
    std::string replay; // the replay shown instead of a game
    Video video = Video::automatic;
    // Network play: hosting a game, or joining one as its guest or a watcher.
    bool hosting = false;
    net::HostOptions host;
    bool hostchosen = false; // --bind or --watchers
    bool joining = false;
    net::JoinOptions join;
};

// Reads the command line into `options`. When the program is to end at once (after --help or
// --version, status 0, or a mistake, said on one line of stderr, status 2) returns its status.
std::optional<int> parseoptions(int argc, char** argv, Options& options);

} // namespace window
