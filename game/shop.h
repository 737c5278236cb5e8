#pragma once
// The shop between two levels of the kill game: both players at once spend their Bucks on help for
// themselves and trouble for the opponent, and what they keep earns interest.

// x[i] is the left edge of player i's well, where their shop is drawn; (dlx[i], dly[i]) is the corner
// of their status panel, whose Bucks the shop keeps up to date. Returns once both have chosen "DONE".
void shop(int* x, int* dlx, int* dly);
