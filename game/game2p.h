#pragma once

// One game for two players side by side, mode 1 the race and 2 the kill game, until Escape or, in
// the kill game, until both players are through the end of their games. Both records must have
// been prepared with initplayer(1) and initplayer(2).
void game2p(int mode);
