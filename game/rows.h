#pragma once
// Removing full rows from a well, in the map and in the picture together, and what a clear earns.

// mode 0 one player, 1 race, 2 kill (rows travel between the wells as garbage).
void checkrows(int p, int bkx, int bky, int bkx2, int bky2, int mode);
// Moves the pixels of the rectangle down by num inside it; the top num rows become black.
void scrolldown(int x1, int y1, int x2, int y2, int num);
// Moves them up by num; the bottom num rows become white.
void scrollup(int x1, int y1, int x2, int y2, int num);
