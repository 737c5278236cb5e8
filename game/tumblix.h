#pragma once
// The game's shared state: the constant tables, the two player records, the two wells' maps and
// the globals that carry the animated effects.

#include <cstdint>

// --- Tables

inline constexpr int shapes = 13;
extern const unsigned char piece[shapes][4][4]; // base shapes, [row][column], packed top left
extern const unsigned char lx[shapes];          // width of each base shape in cells
extern const unsigned char ly[shapes];          // height
extern const unsigned char col[shapes];         // palette index of its cells
extern const std::int8_t rows[10];              // rows to clear on each level
extern const double limit[10];                  // fall interval of each level, in 10 ms at speed 4
extern const std::int8_t cost[8];               // the shop's prices

// --- Players and wells

struct playertype {
    std::int32_t score;
    std::int8_t level; // shown plus 1
    std::int8_t rows;  // rows still to clear on this level
    std::int8_t bucks;
    std::int8_t max; // usable height: rows max to 18 are garbage
    std::int8_t lower;
    std::int8_t next;
    std::int8_t set;
    std::int8_t speed; // fall interval factor in quarters
};

extern playertype player[2];

// Geometry of a well: cell (x, y) is the 10 x 10 block at (bkx + 10x, bky + 10y).
inline constexpr int wellwidth = 10;
inline constexpr int wellheight = 19;
inline constexpr int cellsize = 10;

// map[p][x][y]: 0 empty, anything else filled. Colours of landed cells live only in the picture.
extern unsigned char map[2][wellwidth][wellheight];

// --- Effects

extern std::int16_t bgscore[2]; // points earned but not yet counted into the score
extern int bgshakex;            // present displacement of the shown picture
extern int bgshakey;
extern int bgshakeamp;          // shake steps still to come
extern std::uint32_t bgover[2]; // clock time at which the "GAME OVER" blink cycle started
extern char bgname[2][4];       // the name being entered
extern char bgalpha[2];         // the letter offered
extern char bgpos[2];           // position being edited; 3 when the name is complete
