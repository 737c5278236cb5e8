#pragma once
// Where the programs keep the game's files. The game and its settings tool keep them in one place
// for each user, $XDG_DATA_HOME/tumblix, unless told to use the working folder or another one; the
// headless runner, a tool for scripts, uses the working folder unless told.

#include <filesystem>
#include <string>

namespace home {

struct Folder {
    enum class Kind { home, here, given };
    Kind kind = Kind::home;
    std::filesystem::path given; // the folder, for Kind::given
};

// $XDG_DATA_HOME/tumblix, or ~/.local/share/tumblix when XDG_DATA_HOME is not an absolute path;
// empty when there is no home folder to find.
std::filesystem::path homefolder();

// Makes `folder` the working folder. The player's own folder is made when missing, with the
// folders on the way, for the player alone; it must be theirs, and one open to others is made
// theirs alone (`program` says so on stderr). A given folder is made when missing. False, with
// `error` (one line), when the folder cannot be had.
bool enter(const Folder& folder, const char* program, std::string& error);

} // namespace home
