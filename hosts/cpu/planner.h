#pragma once
// How a computer player places a piece: a model of a well and of the game's rules for turning,
// moving, falling and clearing, the places a piece can reach from where it is, and how good each
// of them leaves the well.

#include <array>
#include <cstdint>
#include <vector>

namespace cpu {

inline constexpr int columns = 10;
inline constexpr int depth = 19;
inline constexpr std::uint16_t fullrow = (1u << columns) - 1;

// A well as its player sees it: row[y] has bit x set where cell (x, y) is filled. Rows from `max`
// down are garbage, as solid as the floor.
struct Board {
    std::array<std::uint16_t, depth> row{};
    int max = depth;

    bool operator==(const Board&) const = default;
};

// Where a piece is: the well cell of its grid's top-left corner, and its orientation 0 to 3.
struct Spot {
    int x = 0;
    int y = 0;
    int dir = 0;

    bool operator==(const Spot&) const = default;
};

// Whether shape `shape` (0 to 12) in orientation `dir` fits at (x, y), as the game's checkfit.
bool fits(const Board& board, int shape, int dir, int x, int y);
// The row at which the piece comes to rest falling straight down from `from`.
int restrow(const Board& board, int shape, Spot from);

struct Cleared {
    int rows = 0; // full rows taken away
    int sent = 0; // of those, rows that pushed garbage into the opponent's well
};
// Writes the piece into the board and clears full rows as the game does. Under the kill rules a
// cleared row first takes away one of the player's garbage rows; with none left it is sent.
Cleared lock(Board& board, int shape, Spot at, bool kill);

// What a player's keys do to a falling piece.
enum class Move : std::uint8_t { turn, left, right };

// The moves the player's key table allows (a command without a key of its own cannot be made).
struct Moves {
    bool turn = true;
    bool left = true;
    bool right = true;
};

// The turns and moves, each fitting where it is made, that take the piece from `from` to
// orientation `dir` in column `x` in the same row; the fewest there are. False when none do.
bool route(const Board& board, int shape, Spot from, int dir, int x, Moves moves, std::vector<Move>& path);

// What a well is worth after a piece has come to rest: each weight times its count. bench/tune
// found them by playing games in this model many thousands of times: a search, from every weight
// at 1 or -1, for those that clear the most rows before the well fills, scaled so the largest is
// 10 and rounded to two figures; then the weight of rows sent that wins the most kill games.
struct Weights {
    double landing = -3.6;           // height of the piece's middle over the floor where it lands
    double rows = 4.3;               // rows the piece cleared
    double rowtransitions = -3.3;    // changes between filled and open along each row, walls filled
    double columntransitions = -9.2; // and down each column, the floor filled
    double holes = -10;              // open cells with a filled one somewhere above
    double wells = -2.8;             // runs open above between filled sides: 1 + 2 + ... + depth
    double sent = 1;                 // rows it pushed into the opponent's well, in the kill game
    double top = -2.2;               // filled cells in the top rows, where the next piece appears
};

struct Situation {
    Board board;
    int shape = 0;
    Spot at;           // where the piece is now
    int next = -1;     // the next piece, when the player can see it
    bool kill = false; // cleared rows attack the opponent
    Moves moves;
    Weights weights;
};

struct Placement {
    Spot rest; // where it comes to rest
    double value = 0;
};

// A placement that ends the game: the piece cannot leave the top row.
inline constexpr double fatal = -1e9;

// Every place the piece can reach from where it is and then drop to, best first. With the next
// piece known, each place is valued by the best place that leaves for the next piece.
std::vector<Placement> placements(const Situation& situation);

// How good a board is after a piece has come to rest at `rest` and cleared rows: low, even, closed.
double rate(const Board& after, int shape, Spot rest, Cleared cleared, const Weights& weights = {});

} // namespace cpu
