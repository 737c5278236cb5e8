#pragma once
// The 320 x 200 256-colour screen: pixels, lines, boxes, hardware panning, the 6 x 6 font and text.

#include <cstdint>

// --- Drawing; every offset is (320 y + x) modulo 65,536 of the video window.

void setmode(unsigned char mode);
void putpixel(int x, int y, unsigned char c);
unsigned char getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2, unsigned char c);
void rectangle(int x1, int y1, int x2, int y2, unsigned char c);
void bar(int x1, int y1, int x2, int y2, unsigned char c);
// Adds c, modulo 256, to the colour of every pixel of the area.
void invbar(int x1, int y1, int x2, int y2, unsigned char c);
// Moves the shown picture xscroll pixels right and yscroll rows down, through the display start.
void scroll(int xscroll, int yscroll);
// Whether anyone may see the drawing as it goes, rather than only what it leaves: a host that
// counts the changed pixels or paces the drawing.
bool drawingwatched();

// The window byte at which the shown picture starts.
extern std::uint16_t slide;

// --- Font and text

// One glyph: a palette index per pixel, indexed [row][column] as the font file holds them.
using alphatype = unsigned char[6][6];
inline constexpr int glyphs = 91; // the characters 32 to 122
extern alphatype alpha[glyphs];

// Reads ALPHA.SET from the working directory, or takes the built-in font when there is none.
void loadalpha();
void drawalpha(int x, int y, signed char num);
void outtextxy(int x, int y, const char* text);
// The decimal text of num; str must hold 12 bytes.
void cstr(std::int32_t num, char* str);
void outintxy(int x, int y, std::int32_t num);
void centre(const char* text, int y);
