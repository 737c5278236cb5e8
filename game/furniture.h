#pragma once
// What stands around a well: its frame, the status panel, and the effects the game loops step once
// a pass: the score counter, the screen shake, the blinking "GAME OVER" and the name entry.

#include "game/tumblix.h"

// Clears and frames the well whose cells start at x; a title breaks the top of the frame.
void drawbk(int x, const char* title);
// The panel with its top-left corner at (x, y); with a title it also shows the Bucks.
void displayleft(int x, int y, playertype player, int nextpc, const char* title);
// Counts 10 of player p's pending points into the score and shows it at (x, y).
void dobgscore(int x, int y, int p);
void dobgshake();
// One step of the banner over player p's well at x.
void dobgover(int x, int p);
// One step of player p's name entry at (x, y) with this pass's key; 1 once the third letter is in.
char dobgname(int x, int y, int p, unsigned char ch1, unsigned char ch2);
