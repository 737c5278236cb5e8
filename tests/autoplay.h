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

// The names of one player's keys for the script.
struct Keys {
    std::string left, right, turn, lower, drop;
};
extern const Keys player1; // the arrows and Enter
extern const Keys player2; // A, D, S, X and Tab

// Where a piece should go, turned where it appears and moved along the top row.
struct Placement {
    int dir = -1; // -1: nowhere
    int x = 0;
    // The turns, the moves, one lower a row down to where it rests and one more that locks it.
    std::vector<std::string> keys(const Well& cells, int piece, const Keys& k) const;
};

// The best place for `piece` in a well whose rows from `max` on are garbage.
Placement choose(const Well& cells, int piece, int max = 19);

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

// The two-player games with the normal shape set for both players, from the moment the game
// starts: both wells, the shared sequence of pieces (or each player's own draws), the kill rules'
// garbage rows, levels and points. The pieces are played one at a time, each while the other
// player's waits where it is, so that the order of the landings and of the random draws is known.
// The shop is not played here.
class TwoPlayer {
public:
    TwoPlayer(std::uint16_t seed, int level, bool kill, bool shared = true);

    // Plays player p's piece to its best place and locks it, one lower a row.
    Step lower(int p);
    // Drops player p's piece straight from where it appears.
    Step drop(int p);
    // Where lower(p) would lock the piece, and how many rows that would clear; nothing changes.
    Step peek(int p) const;
    // Takes player p's piece to where lower(p) would lock it, without locking it: it stays falling
    // there, and the next lower(p) or drop(p) must not be played.
    Step rest(int p);
    // A race player whose game is over starts again, with two fresh pieces.
    void restart(int p);
    // After the kill game's shop: both players at the level after `level`, in empty wells, their
    // pieces at the top.
    void nextlevel(int level);

    int current(int p) const { return piece[p]; }
    int next(int p) const { return nextpiece[p]; }
    const Well& well(int p) const { return cells[p]; }
    int max(int p) const { return usable[p]; }
    int level(int p) const { return lv[p]; }
    int rows(int p) const { return left[p]; }
    long score(int p) const { return points[p]; }
    int bucks(int p) const { return money[p]; }
    long position(int p) const { return tshape[p]; }
    // Where player p's falling piece is: after rest(p) where it rests (or was lifted to), else the top.
    int x(int p) const { return px[p]; }
    int y(int p) const { return py[p]; }
    int dir(int p) const { return pdir[p]; }

private:
    Step lock(int p, int dir, int x, std::vector<std::string> keys);
    int clear(int p);
    int draw();

    Generator random;
    bool kill;
    bool shared;
    int first; // the level a game starts at
    Well cells[2];
    int usable[2] = {19, 19};
    int piece[2];
    int nextpiece[2];
    int lv[2];
    int left[2];
    long points[2] = {0, 0};
    int money[2] = {0, 0};
    long tshape[2] = {1, 1};
    std::vector<int> shapehis;
    int px[2] = {4, 4};
    int py[2] = {0, 0};
    int pdir[2] = {0, 0};
};

// The row at which `piece` comes to rest when it falls from (x, 0), as far as it fits.
int restrow(const Well& well, const Grid& piece, int x);

} // namespace autoplay
