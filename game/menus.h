#pragma once
// The key reader, the menu with its moving highlight and the screen-clearing transition.

// The texts of the menu about to be shown; every caller fills them before calling menu.
extern char sel[20][30];

// Waits for a key: its character upper-cased and 0, or 0 and the extended code.
void getkey(unsigned char* ch1, unsigned char* ch2);
// Shows sel[0] to sel[num - 1] under the title; returns the index chosen with Enter.
int menu(const char* title, int num);
// Clears the screen to black with rings and bars of random colours.
void cls();
