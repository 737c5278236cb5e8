#pragma once
// The pieces of a two-player game. With the setting idshape on, both players get the same
// sequence: whoever is ahead draws and records it in play.shapehis, whoever is behind takes the
// recorded pieces, adapted to its own shape set. With it off, each player draws its own.

// Player i's first two pieces, play.pc[i] and play.nextpc[i]; player 0 first, then player 1.
void firstpieces(int i);
// After both players' first pieces: the third piece drawn in advance, both places at 1.
void startsequence();
// After a landing of player i, once play.pc[i] has taken play.nextpc[i]: the new play.nextpc[i].
void nextpiece(int i);
