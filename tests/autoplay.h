#pragma once
// A one-player game worked out ahead of the run: the pieces the game will deal for a seed, a well
// that turns, fits, locks and clears as the game's does, and a simple player that picks a place for
// every piece and names the keys that put it there. Scripts made from it play whole games.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace autoplay {

// Rows from the top, as the runner's state has them: '#' a filled cell, '.' an empty one.
using Well = std::array<std::string, 19>;
Well emptywell();

// A shape in one orientation, packed into its top-left corner: rows from the top.
using Grid = std::vector<std::string>;

// Shape `shape` (0 to 6) turned `dir` quarter turns anticlockwise.
Grid grid(int shape, int dir);

bool fits(const Well& well, const Grid& piece, int x, int y);
// The well with the piece's cells filled in.
Well with(Well well, const Grid& piece, int x, int y);
// Removes the full rows and returns how many there were.
int clearrows(Well& well);

// The game's random generator.
class Generator {
public:
    explicit Generator(std::uint16_t seed) : state(seed) {}
    int next();
    void skip(int count);

private:
    std::uint32_t state;
};

// What one piece did.
struct Step {
    int shape = 0;
    int dir = 0;
    int x = 0;
    int y = 0;                     // where it locked
    std::vector<std::string> keys; // the keys that played it, one read per pass
    int cleared = 0;
    bool over = false; // it could not leave the top row: the game is over
};

// The one-player game with the normal shape set, from the moment the game starts.
class OnePlayer {
public:
    OnePlayer(std::uint16_t seed, int level);

    // Turns and moves the piece where it appears, lowers it with one Down per row, and locks it
    // with one Down more. Each key resets the fall timer or comes within the first passes of the
    // piece, so a piece never falls by itself.
    Step lower();
    // Drops the piece straight from where it appears, with Enter.
    Step drop();

    int current() const { return piece; }
    const Well& well() const { return cells; }
    int level() const { return lv; }
    int rows() const { return left; }
    long score() const { return points; }

private:
    Step lock(int dir, int x, std::vector<std::string> keys);
    double rate(int dir, int x) const;

    Generator random;
    Well cells;
    int piece;
    int nextpiece;
    int lv;
    int left;
    long points = 0;
};

// The row at which `piece` comes to rest when it falls from (x, 0), as far as it fits.
int restrow(const Well& well, const Grid& piece, int x);

} // namespace autoplay
