#include "pc/pc.h"

#include <algorithm>
#include <cstring>

#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/pit.h"
#include "pc/random.h"
#include "pc/vga.h"

namespace pc {

// Apart from the machine, whose initial values would otherwise put 64 KiB of zeros into the program.
unsigned char videowindow[windowsize];
std::uint64_t videochanges = 0;
std::uint64_t videopace = nopace;
bool videocounting = true;
const std::uint64_t* stillclock = nullptr;

namespace {

// A busy loop that polls the keyboard without waiting in between is given this much rest per poll.
constexpr std::uint32_t pollrest = 10000;

struct Machine {
    Host* host = nullptr;
    Recorder* recorder = nullptr;
    unsigned char mode = 3;
    Vga vga;
    Pit pit;
    KeyBuffer keys;
    Random random;
    volatile std::uint32_t ticks = 0;
    unsigned pacing = 0;
    bool polled = false; // kbhit found nothing and no wait has come since
    std::uint64_t observations = 0;
    bool observing = false; // inside kbhit or getch
    // The host's time at the last reading and its timer counts: between waits the game reads the
    // same time several times.
    std::uint64_t readat = ~std::uint64_t{0};
    std::uint64_t readcounts = 0;
    bool menu = false;
    bool counting = true; // as countchanges() asked
};

Machine machine;

// The host's looked-at clock, where no one hears of the readings: no recording, no paced drawing.
void lookatclock()
{
    stillclock = machine.host != nullptr && machine.recorder == nullptr && machine.pacing == 0
                     ? machine.host->lookedclock()
                     : nullptr;
}

// The host has control: the drawing's pace starts again (without pacing it stays at nopace).
Host& host()
{
    if (machine.pacing != 0) {
        videopace = videochanges + machine.pacing;
    }
    return *machine.host;
}

std::uint64_t counts()
{
    const std::uint64_t now = stillclock != nullptr ? *stillclock : host().now();
    if (now != machine.readat) {
        machine.readat = now;
        machine.readcounts = pitcounts(now);
        machine.ticks = tickcount(machine.readcounts);
    }
    if (machine.recorder != nullptr) {
        machine.recorder->clock(machine.readcounts);
    }
    return machine.readcounts;
}

// One call of kbhit or getch, from its start to its decision.
class Observation {
public:
    Observation()
    {
        ++machine.observations;
        machine.observing = true;
    }
    ~Observation() { machine.observing = false; }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
};

} // namespace

void setvideomode(unsigned char mode)
{
    machine.mode = mode;
    if (mode == 0x13) {
        std::memset(videowindow, 0, sizeof videowindow);
        vgareset(machine.vga);
    }
    ++videochanges;
    host().modeset(mode);
}

void pacedue()
{
    host().drawing();
}

namespace {

// How many of the eight bytes of `word` are not zero.
unsigned nonzerobytes(std::uint64_t word)
{
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t tops = (((word & lows) + lows) | word) & ~lows; // the top bit of each non-zero byte
    return static_cast<unsigned>((tops >> 7) * 0x0101010101010101u >> 56);
}

// A word whose first `count` bytes (0 to 7) are all ones, whatever the byte order.
std::uint64_t firstbytes(unsigned count)
{
    static constexpr unsigned char ones[16] = {255, 255, 255, 255, 255, 255, 255, 255};
    std::uint64_t mask;
    std::memcpy(&mask, ones + 8 - count, 8);
    return mask;
}

// Writes the bytes of `word` that `mask` selects to the eight bytes at `byte`, leaving the others as
// they are; how many of them changed.
unsigned merge(unsigned char* byte, std::uint64_t word, std::uint64_t mask)
{
    std::uint64_t old;
    std::memcpy(&old, byte, 8);
    const std::uint64_t now = (old & ~mask) | (word & mask);
    std::memcpy(byte, &now, 8);
    return nonzerobytes(old ^ now);
}

// Sets the `width` bytes at `row` to `value`, where nothing counts them. The short rows of a
// piece's cell are most of them: words at a time, the last word ending at the row's end.
void setrow(unsigned char* row, unsigned width, unsigned char value)
{
    const std::uint64_t pattern = 0x0101010101010101u * value;
    if (width >= 64) {
        std::memset(row, value, width);
    } else if (width >= 8) {
        for (unsigned x = 0; x + 8 < width; x += 8) {
            std::memcpy(row + x, &pattern, 8);
        }
        std::memcpy(row + width - 8, &pattern, 8);
    } else if (width >= 4) {
        std::memcpy(row, &pattern, 4);
        std::memcpy(row + width - 4, &pattern, 4);
    } else {
        for (unsigned x = 0; x < width; ++x) {
            row[x] = value;
        }
    }
}

} // namespace

void fillwords(unsigned offset, unsigned width, unsigned height, unsigned char value)
{
    const unsigned start = offset % windowsize;
    const std::uint64_t count = std::uint64_t{width} * height;
    if (!videocounting && height != 0 && start + std::uint64_t{height - 1} * screenwidth + width <= windowsize) {
        for (unsigned char* row = videowindow + start; height-- > 0; row += screenwidth) {
            setrow(row, width, value);
        }
        return;
    }
    // The last row's last word may reach seven bytes beyond the row, but not beyond the window.
    if (height == 0 || videochanges + count >= videopace ||
        start + std::uint64_t{height - 1} * screenwidth + (width + 7) / 8 * 8 > windowsize) {
        pokeblock(offset, width, height, [value](unsigned, unsigned, unsigned char) { return value; });
        return;
    }
    const std::uint64_t pattern = 0x0101010101010101u * value;
    const std::uint64_t tail = firstbytes(width % 8); // the row's last, partial word
    unsigned changed = 0;
    unsigned char* row = videowindow + start;
    for (unsigned y = 0; y < height; ++y, row += screenwidth) {
        unsigned char* byte = row;
        for (unsigned w = 0; w < width / 8; ++w, byte += 8) {
            changed += merge(byte, pattern, ~std::uint64_t{0});
        }
        if (tail != 0) {
            changed += merge(byte, pattern, tail);
        }
    }
    videochanges += changed;
}

namespace {

// Sets the `width` bytes at `row` to `value`; how many of them changed. Eight bytes at a time, the
// last eight ending at the row's end: bytes written twice already hold the value the second time.
unsigned fillrow(unsigned char* row, unsigned width, unsigned char value)
{
    if (width < 8) {
        unsigned changed = 0;
        for (unsigned x = 0; x < width; ++x) {
            changed += row[x] != value ? 1 : 0;
            row[x] = value;
        }
        return changed;
    }
    const std::uint64_t pattern = 0x0101010101010101u * value;
    unsigned changed = 0;
    for (unsigned x = 0; x + 8 < width; x += 8) {
        changed += merge(row + x, pattern, ~std::uint64_t{0});
    }
    return changed + merge(row + width - 8, pattern, ~std::uint64_t{0});
}

} // namespace

bool frame(unsigned offset, unsigned width, unsigned height, unsigned char value)
{
    const unsigned start = offset % windowsize;
    // Each byte of the outline changes at most once.
    if (videochanges + 2 * (std::uint64_t{width} + height) >= videopace ||
        start + std::uint64_t{height - 1} * screenwidth + width > windowsize) {
        return false;
    }
    unsigned char* const top = videowindow + start;
    unsigned char* const bottom = top + (height - 1) * screenwidth;
    if (!videocounting) {
        setrow(top, width, value);
#pragma GCC unroll 4
        for (unsigned char* row = top + screenwidth; row < bottom; row += screenwidth) {
            row[0] = value;
            row[width - 1] = value;
        }
        setrow(bottom, width, value);
        return true;
    }
    unsigned changed = fillrow(top, width, value);
    for (unsigned char* row = top + screenwidth; row < bottom; row += screenwidth) {
        changed += fillrow(row, 1, value);
        changed += fillrow(row + width - 1, 1, value);
    }
    if (bottom != top) {
        changed += fillrow(bottom, width, value);
    }
    videochanges += changed;
    return true;
}

void outportb(unsigned port, unsigned char value)
{
    switch (port) {
    case 0x43:
        pitcontrol(machine.pit, value, counts());
        break;
    case 0x40:
        pitwrite(machine.pit, value);
        break;
    case 0x3D4:
        vgaout(machine.vga, static_cast<std::uint16_t>(port), value);
        break;
    case 0x3D5:
        vgaout(machine.vga, static_cast<std::uint16_t>(port), value);
        ++videochanges;
        break;
    case 0x3C0: {
        const bool panning = machine.vga.attrdata && (machine.vga.attrindex & 0x1F) == 0x13;
        vgaout(machine.vga, static_cast<std::uint16_t>(port), value);
        ++videochanges;
        if (panning) {
            host().displaymoved(); // the last of the registers a move of the picture sets
        }
        break;
    }
    default:
        break;
    }
}

unsigned char inportb(unsigned port)
{
    if (port == 0x40) {
        // A latched count was taken with the host's time at the latch; only a live read needs it.
        return pitread(machine.pit, machine.pit.latched ? 0 : counts());
    }
    return vgain(machine.vga, static_cast<std::uint16_t>(port));
}

const volatile std::uint32_t* tickcountaddress()
{
    return &machine.ticks;
}

int kbhit()
{
    const Observation observation;
    host().poll();
    if (keywaiting(machine.keys)) {
        machine.polled = false;
        return 1;
    }
    if (machine.polled) {
        host().idle(pollrest);
        host().poll();
    }
    machine.polled = true;
    return keywaiting(machine.keys) ? 1 : 0;
}

int getch()
{
    const Observation observation;
    machine.polled = false;
    if (!keywaiting(machine.keys)) {
        if (machine.recorder != nullptr) {
            machine.recorder->blocking();
        }
        host().waitkey();
    }
    return keyget(machine.keys);
}

void idle(std::uint32_t microseconds)
{
    machine.polled = false;
    if (machine.recorder != nullptr) {
        machine.recorder->idling();
    }
    host().idle(microseconds);
}

std::int64_t time()
{
    const std::int64_t seconds = host().calendar();
    if (machine.recorder != nullptr) {
        machine.recorder->calendar(seconds);
    }
    return seconds;
}

void srand(std::uint16_t seed)
{
    randomseed(machine.random, seed);
}

int rand()
{
    return randomnext(machine.random);
}

void attach(Host* host)
{
    machine.host = host;
    lookatclock();
}

void poweron(Host* host)
{
    machine = Machine{};
    attach(host);
    std::memset(videowindow, 0, sizeof videowindow);
    videochanges = 0;
    videopace = nopace;
    videocounting = true;
}

unsigned char videomode()
{
    return machine.mode;
}

void shown(unsigned char picture[picturesize])
{
    // The picture wraps round the end of the window: at most two runs of bytes.
    const unsigned start = vgastart(machine.vga);
    const unsigned first = std::min(picturesize, windowsize - start);
    std::memcpy(picture, videowindow + start, first);
    std::memcpy(picture + first, videowindow, picturesize - first);
}

std::uint64_t changes()
{
    return videochanges;
}

bool presskey(std::uint8_t character, std::uint8_t code)
{
    if (!keyput(machine.keys, character, code)) {
        return false;
    }
    if (machine.recorder != nullptr) {
        machine.recorder->key(character, code, machine.observations + (machine.observing ? 0 : 1));
    }
    return true;
}

bool keybufferfull()
{
    return keyfull(machine.keys);
}

bool keypending()
{
    return keywaiting(machine.keys);
}

std::uint64_t observations()
{
    return machine.observations;
}

void record(Recorder* recorder)
{
    machine.recorder = recorder;
    lookatclock();
}

void menukeys(bool reading)
{
    machine.menu = reading;
}

bool inmenu()
{
    return machine.menu;
}

void pacedrawing(unsigned pixels)
{
    machine.pacing = pixels;
    lookatclock();
    videopace = pixels != 0 ? videochanges + pixels : nopace;
    videocounting = machine.counting || pixels != 0;
}

void countchanges(bool on)
{
    machine.counting = on;
    videocounting = on || machine.pacing != 0;
}

} // namespace pc
