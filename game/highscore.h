#pragma once
// The ten best results in TUMBLIX.HI: ten records of a 4-byte name, a little-endian 32-bit score
// and a level counted from 1. Every call opens the file, does its work and closes it again.

#include <cstdint>

// The rank, 1 to 10, that score would take, or 0; creates the default table when there is none.
int checkhighscore(std::int32_t score);
// Inserts score at rank pos with a blank name; level is counted from 0 and stored plus 1.
void insertscore(std::int32_t score, std::int8_t level, int pos);
// Writes the 4 bytes at name as the name of rank pos.
void writename(const char* name, int pos);
// The table in a well frame titled "HI SCORES" at well position x.
void displayhighscore(int x);
