#pragma once

// One game for one player in the middle well, with player 1's keys, until it is over or Escape.
// player[0] must have been prepared with initplayer(0).
void game1p();
