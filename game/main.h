#pragma once

// The whole program: graphics mode, font, settings, clock, the main menu until "Exit", text mode.
// Returns the exit status, 0.
int gamemain();
