#pragma once
// The game being played: one record that the game loops keep their state in, and the pieces of a
// playing turn that the one-player and the two-player loops share.
//
// Hosts may read `play` whenever the game gives them control (a key test or read, a wait); the game
// itself never calls a host in the middle of changing it. Index 0 is player 1 (the one-player
// game's player, or the right-hand well), index 1 player 2 (the left-hand well).
//
// mode      -1 when no game is running, and then nothing else in the record means anything;
//           0 the one-player game, 1 the two-player race, 2 the two-player kill game. It is set
//           once the opening transition has run and the first pieces are drawn, and goes back to
//           -1 as the game returns to the main menu.
// In the one-player game only index 0 is used; everything of index 1 stays 0, and so do tshape,
// olevel and chigh.
//
// pc        shape of the falling piece, 0 to 12 (the order of the table in tumblix.cpp)
// nextpc    shape of the piece that comes after it, shown in the panel when the player's `next`
//           option is on
// px, py    well cell (column 0 to 9 from the left, row 0 to 18 from the top) of the piece grid's
//           top-left cell; the grid is setdir(pc, dir)
// dir       orientation 0 to 3, each a quarter turn anticlockwise from the shape as tabled
// opx, opy, odir  where and how the piece is drawn. Whenever a host has control they equal px, py
//           and dir: the picture shows exactly the piece described.
// cpiece    the grid of the falling piece, normally in orientation dir
// lw, dp    1 when a lower command came in this pass; 1 from a drop command until the piece lands
// start     clock time (getclock) of the piece's last fall step; after the end of the player's
//           two-player game, the time the game ended
// dead      0 while the player plays. After the end of the player's game, the step the player is
//           at: 1 just ended, 2 the last picture for a second, 3 "GAME OVER", 4 the table check,
//           5 the name entry, 6 the name written, 7 the table shown, 10 finished (the race restarts
//           the player in the same pass, so 10 is seen only in the kill game, waiting for the other
//           player). The one-player game goes through 2, 3, 5 and 7 only, and returns from 3 or 7.
//           While dead is not 0, pc, px, py and dir still describe the player's last piece.
// tshape    two-player games: the player's place in the shared piece sequence, the index in
//           shapehis of its next piece; both start at 1 and, with the setting idshape on, move on
//           by one at each of the player's landings. They only grow during a game; entry k of the
//           sequence is kept in shapehis[k % shapehistory].
// olevel    kill game: the level both players play at, which opens the shop when passed
// chigh     two-player games: the player's rank in the high-score table, from step 4 on
// above     two-player games: how many entries of the same score the other player has put above
//           the player's own entry since it was inserted and before its name is written
// earned    two-player games: all the points row clearing has given the player's present game,
//           counted into the score or still pending; the pending count is only 16 bits wide
// shop      kill game: the shop between levels as both wells show it; open is 1 while it runs, and
//           everything in it is 0 at other times. code[i][k] is the slot of offer k in player i's
//           list (100 when it is not listed); the list holds lim1[i] offers for the player, then
//           lim2[i] against the opponent, then "DONE" at slot lim1[i] + lim2[i]. choice[i] is the
//           slot under player i's cursor, done[i] 1 once the player has chosen "DONE".

#include <cstdint>

#include "game/pieces.h"

inline constexpr int shapehistory = 4000;
inline constexpr int shopitems = 8;
inline constexpr std::int8_t shopunlisted = 100; // the slot of an offer not in a player's list

struct shoptype {
    std::int8_t open;
    std::int8_t code[2][shopitems];
    std::int8_t lim1[2];
    std::int8_t lim2[2];
    std::int8_t choice[2];
    std::int8_t done[2];
};

struct playtype {
    std::int8_t mode;
    std::int8_t pc[2];
    std::int8_t nextpc[2];
    int px[2];
    int py[2];
    std::int8_t dir[2];
    int opx[2];
    int opy[2];
    std::int8_t odir[2];
    piecetype cpiece[2];
    std::int8_t lw[2];
    std::int8_t dp[2];
    std::uint32_t start[2];
    std::int8_t dead[2];
    std::int32_t tshape[2];
    std::int8_t olevel;
    std::int8_t chigh[2];
    std::int8_t above[2];
    std::int32_t earned[2];
    std::int8_t shapehis[shapehistory];
    shoptype shop;
};

extern playtype play;

// Sets the whole record to 0 and mode to -1: no game runs. The loops clear it as they start, fill
// it, and set mode once the first pieces are drawn; they clear it again as they return.
void clearplay();

// The pass's key: the next one waiting, or (0, 0) when none is; never waits.
void readkey(unsigned char& ch1, unsigned char& ch2);
// A playing turn's command for player i: turn, move, ask to lower (if `lower` allows it) or drop.
void command(int i, char com, bool lower);
// Whether player i's piece is due to fall a row: lowered, dropped, or its interval is over.
bool falldue(int i);
// Whether player i's piece has moved or turned since it was drawn.
bool piecemoved(int i);
// Wipes player i's piece where it is drawn and draws it where it is; (bkx, bky) is the well's origin.
void redrawpiece(int i, int bkx, int bky);
// Writes player i's piece into its map: its cells on the screen become landed cells.
void lockpiece(int i);
// Puts player i's piece pc at the top of the well, column 4, unturned, and draws it.
void newpiece(int i, int bkx, int bky);
