#pragma once
// The emulated PC that the game talks to: the video window and mode, I/O ports for the VGA and the
// interval timer, the BIOS tick count, the keyboard buffer, the calendar clock and the C library's
// random generator. Hosts attach to it to give it time, keys and a screen.

#include <cstdint>

namespace pc {

class Host;
class Recorder;

inline constexpr unsigned windowsize = 65536; // the video window at segment A000
inline constexpr unsigned screenwidth = 320;
inline constexpr unsigned screenheight = 200;
inline constexpr unsigned picturesize = screenwidth * screenheight;

// --- The game's side

// The video BIOS mode set: 0x13 clears the window and resets display start and panning; 3 is text.
void setvideomode(unsigned char mode);
// peek and poke, a byte of the video window, are inline below.

void outportb(unsigned port, unsigned char value);
unsigned char inportb(unsigned port);
// Interrupts off and on: nothing interrupts the emulated PC, and the tick count is brought up to
// date when the game reads the timer, so these do nothing.
inline void disable() {}
inline void enable() {}
// The BIOS's 32-bit count of timer ticks since midnight (0040:006C). It is brought up to date when
// the timer is latched, read live or programmed: each of those reads the host's clock once.
const volatile std::uint32_t* tickcountaddress();
// The host's time where asking for it is only a look at a clock that moves when the host moves it
// (a virtual clock) and no one hears of the reading (no recording, no paced drawing); clockmoving
// otherwise. For as long as it stays the same, every reading of the timer reads the same.
inline constexpr std::uint64_t clockmoving = ~std::uint64_t{0};
// The clock stilltime() looks at; null where it gives clockmoving. Inline, as the game reads the
// timer several times a pass.
extern const std::uint64_t* stillclock;
inline std::uint64_t stilltime()
{
    return stillclock != nullptr ? *stillclock : clockmoving;
}

// The keyboard as the C library's kbhit and getch see it: a key without a character reads as 0
// and then its extended code.
int kbhit();
int getch();
// Gives the processor away for up to `microseconds`, for the waits that poll the clock.
void idle(std::uint32_t microseconds);
// The game's menus say while they read keys: they understand only the arrows and Enter, which a
// host whose input is no keyboard (a gamepad) sends then.
void menukeys(bool reading);

// Seconds since 1970.
std::int64_t time();
void srand(std::uint16_t seed);
int rand();

// --- The hosts' side

void attach(Host* host);
// The machine as it is switched on, with `host` attached: text mode, a black window, nothing in the
// key buffer, the generator unseeded.
void poweron(Host* host);
unsigned char videomode();
// The picture as shown: 64,000 palette indices, row by row, from the display start.
void shown(unsigned char picture[picturesize]);
// Grows whenever the shown picture may have changed (a pixel, the display start, the mode).
std::uint64_t changes();
// Puts a key into the BIOS buffer; false when the buffer is full.
bool presskey(std::uint8_t character, std::uint8_t code);
bool keybufferfull();
// Whether the game would find a key to read.
bool keypending();
// The keyboard observations the game has begun: each call of kbhit and getch is one.
std::uint64_t observations();
// Hands every input the game takes to `recorder` from now on; nullptr stops that.
void record(Recorder* recorder);
// Whether the game is in one of its menus, reading keys.
bool inmenu();
// After `pixels` changed pixels without the host having had control, the host's drawing() is
// called; 0 turns that off.
void pacedrawing(unsigned pixels);
// Whether changed pixels are counted for changes(); on at power-on. A host that neither reads
// changes() nor paces the drawing turns it off, and the drawing then writes its bytes without
// looking at what was there. Pacing counts whatever this says.
void countchanges(bool on);

// --- Inline, as every pixel the game draws or reads goes through them

// The video window, zeroed by the mode set; only peek and poke touch it.
extern unsigned char videowindow[windowsize];
// What changes() returns, and the count of it at which the host is next asked to pace the drawing.
extern std::uint64_t videochanges;
extern std::uint64_t videopace;
inline constexpr std::uint64_t nopace = ~std::uint64_t{0};
// Whether pixels are counted: countchanges() or pacing.
extern bool videocounting;
void pacedue();

inline unsigned char peek(unsigned offset)
{
    return videowindow[offset % windowsize];
}

// Most drawing repaints pixels with the colour they already have; those are no change at all.
inline void poke(unsigned offset, unsigned char value)
{
    unsigned char& byte = videowindow[offset % windowsize];
    if (!videocounting) {
        byte = value;
    } else if (byte != value) {
        byte = value;
        if (++videochanges >= videopace) {
            pacedue();
        }
    }
}

// A block of pokes: `height` rows of `width` from `offset` on, rows a screen width apart, row by
// row and each from the left, the poke at (x, y) writing colour(x, y, the byte there). The same
// bytes in the same order as that many pokes, and the host asked to pace at the same one of them,
// but counted once for the block. A block that may reach the pacing point, or wraps round the end
// of the window, goes a poke at a time.
template <typename Colour> inline void pokeblock(unsigned offset, unsigned width, unsigned height, Colour colour)
{
    const std::uint64_t count = std::uint64_t{width} * height;
    if (count == 0) {
        return;
    }
    const unsigned start = offset % windowsize;
    const std::uint64_t last = start + std::uint64_t{height - 1} * screenwidth + (width - 1);
    unsigned char* row = videowindow + start;
    if (!videocounting && last < windowsize) {
#pragma GCC unroll 4
        for (unsigned y = 0; y < height; ++y, row += screenwidth) {
            for (unsigned x = 0; x < width; ++x) {
                row[x] = colour(x, y, row[x]);
            }
        }
        return;
    }
    if (videochanges + count >= videopace || last >= windowsize) {
        for (unsigned y = 0; y < height; ++y, offset += screenwidth) {
            for (unsigned x = 0; x < width; ++x) {
                poke(offset + x, colour(x, y, peek(offset + x)));
            }
        }
        return;
    }
    unsigned changed = 0;
    for (unsigned y = 0; y < height; ++y, row += screenwidth) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char value = colour(x, y, row[x]);
            changed += row[x] != value ? 1 : 0;
            row[x] = value;
        }
    }
    videochanges += changed;
}

// pokeblock of one colour; rows this wide and wider are written a word at a time.
inline constexpr unsigned wordrow = 4;
void fillwords(unsigned offset, unsigned width, unsigned height, unsigned char value);

inline void fill(unsigned offset, unsigned width, unsigned height, unsigned char value)
{
    if (width >= wordrow) {
        fillwords(offset, width, height, value);
    } else {
        pokeblock(offset, width, height, [value](unsigned, unsigned, unsigned char) { return value; });
    }
}

// The outline of a block, `width` by `height` (both 1 or more): its first and last rows and the
// first and last bytes of the rows between, all set to `value`, with the changes counted once. The
// same bytes and the same count as drawing its four sides one after another, when the host cannot
// be asked to pace on the way. False, with nothing drawn, when it might be, or when the block wraps
// round the end of the window: then the caller draws the sides itself.
bool frame(unsigned offset, unsigned width, unsigned height, unsigned char value);

} // namespace pc
