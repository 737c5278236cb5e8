#pragma once
// The settings in TUMBLIX.SET, the setup menu, preparing player records and reading player keys.

#include <cstddef>
#include <cstdint>

struct setuptype {
    std::int8_t flevel; // first level, 0 to 9
    std::int8_t lower;
    std::int8_t next;
    std::int8_t set;
    std::int8_t speed;
    std::int8_t idshape;     // two-player games: both get the same pieces
    std::int8_t buy;         // two-player kill game: the shop opens between levels
    unsigned char key[5][2]; // key code of each command
};
static_assert(sizeof(setuptype) == 17);

// setup[0]: the one-player game and player 1's keys; setup[1]: the two-player games and player 2's.
extern setuptype setup[2];

// What a new TUMBLIX.SET holds.
extern const setuptype setupdefaults[2];

enum class setupread { read, missing, unreadable };
// Reads a settings file into `records` as the game does at start-up: from the first byte on, as far
// as the file goes, each byte it lacks keeping what it held; if reading fails part way, the
// defaults. `length` is how many bytes it had, at most the 34 the records take.
setupread readsetup(const char* name, setuptype records[2], std::size_t& length);

enum : char { comleft = 0, comright = 1, comturn = 2, comlower = 3, comdrop = 4, comnone = 100 };

void loadsetup();
void setsetup();
void setkeys(int p);
// 0 the one-player game's player; 1 or 2 player 1 or 2 of a two-player game.
void initplayer(int p);
// The command that key code (ch1, ch2) is in player's table (0 or 1), or comnone.
char getcom(unsigned char ch1, unsigned char ch2, int player);
// The same in `table`, whose entries without a key stand for those of `defaults`.
char tablecom(const setuptype& table, const setuptype& defaults, unsigned char ch1, unsigned char ch2);
