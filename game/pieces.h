#pragma once
// Falling pieces: a shape in one of four orientations as a 4 x 4 grid, fitting it into a well,
// drawing it and choosing the next shape.

// One orientation of a piece, [row][column], packed into the top-left corner.
using piecetype = unsigned char[4][4];

// Shape p in orientation dir: 0 as drawn in the table, each step a quarter turn anticlockwise.
void setdir(int p, int dir, piecetype cpiece);
// 1 when the grid at well position (x, y) lies inside player p's usable well on empty cells.
char checkfit(int x, int y, const piecetype cpiece, int p);
// Draws the grid's cells with its top-left corner at pixel (x, y); colour 0 erases it.
void drawpiece(int x, int y, unsigned char c, const piecetype cpiece);
void drawsquare(int x, int y, unsigned char c);
// A random shape of the set: 0 Normal, 1 Extended, 2 Simplified.
char selectpiece(int set);
