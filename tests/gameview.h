#pragma once
// What a game played through the runner shows: both players' sides of its state file, and the
// wells in its pictures.

#include <string>
#include <vector>

#include "tests/autoplay.h"
#include "tests/headless.h"

using autoplay::Well;
using Picture = std::vector<unsigned char>;

// A player's side of the state: the player record, the pending score and name entry, the map and,
// while a game is played, the player's entries of the game's record.
struct Side {
    long long score = 0;
    long long level = 0;
    long long rows = 0;
    long long bucks = 0;
    long long max = 0;
    long long bgscore = 0;
    long long bgover = 0;
    std::string bgname;
    long long bgpos = 0;
    Well well;
    long long pc = 0;
    long long nextpc = 0;
    long long px = 0;
    long long py = 0;
    long long dir = 0;
    long long dead = 0;
    long long tshape = 0;
};

struct State {
    bool ingame = false;
    long long mode = -1;
    Side side[2];
};

State readstate(const HeadlessRun& run, const std::string& file);

unsigned char at(const Picture& picture, int x, int y);

// The colour of the dot in the middle of cell (x, y) of the well whose cells start at column `wellx`.
unsigned char cellcolour(const Picture& picture, int wellx, int x, int y);

// The well as the picture shows it.
Well pictured(const Picture& picture, int wellx);

// The cells of `well` that `other` does not fill.
Well without(Well well, const Well& other);

// What the picture shows that the map does not hold: the falling piece.
Well falling(const Picture& picture, int wellx, const Well& map);

// The well holding only `shape` turned `dir` times with its top-left cell at (x, y).
Well placed(int shape, int dir, int x, int y);

// The well on lines of its own, for a failure's message.
std::string show(const Well& well);
