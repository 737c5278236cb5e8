#pragma once
// What a host gives the emulated PC: its time, its keys and a place to show the picture.
// The PC calls a host only where the game waits or polls, and where it draws for a long time
// without either, so that is where a host pumps its events, presents and sleeps.

#include <cstdint>

namespace pc {

class Host {
public:
    virtual ~Host() = default;

    // Nanoseconds since the local midnight of the day the program started; never goes back.
    virtual std::uint64_t now() = 0;
    // Where now() only looks at a clock that moves when the host moves it, in poll, idle and
    // waitkey (a virtual clock): that clock, which the PC may read itself in place of calling now().
    // Null for a clock that runs by itself or hands out readings.
    virtual const std::uint64_t* lookedclock() const { return nullptr; }
    // Calendar time in seconds since 1970.
    virtual std::int64_t calendar() = 0;
    // Take waiting input into the key buffer and present the picture if it is due. Returns soon.
    virtual void poll() = 0;
    // Let up to `microseconds` pass without using the processor; may return early when a key arrives.
    virtual void idle(std::uint32_t microseconds) = 0;
    // Block until the key buffer holds a key.
    virtual void waitkey() = 0;
    // The video mode has just been set: 0x13 graphics, 3 text.
    virtual void modeset(int mode) = 0;
    // Many pixels have changed since the host last had control; it may present and pace the drawing.
    virtual void drawing() {}
    // The display start and panning have just been set; the host may show the picture at its new
    // place before the game moves it again.
    virtual void displaymoved() {}
};

// What a recording of a run is made of: everything the game's run depends on, as the PC takes it.
// A host that records installs one with pc::record; the PC calls it as each input is taken.
class Recorder {
public:
    virtual ~Recorder() = default;

    // The game read the calendar and was given `seconds`.
    virtual void calendar(std::int64_t seconds) = 0;
    // The game read the clock: the host's time, as input-clock counts since its midnight.
    virtual void clock(std::uint64_t counts) = 0;
    // A key entered the BIOS buffer; keyboard observation number `observation` is the first that
    // can see it (the one in progress, or the next if none is).
    virtual void key(std::uint8_t character, std::uint8_t code, std::uint64_t observation) = 0;
    // The game is about to block until a key comes, which may be a long time.
    virtual void blocking() {}
    // The game is about to wait (its own wait, between two passes of its loop): what it drew in
    // this pass is all there.
    virtual void idling() {}
};

// Thrown from a host's call to end the program at once with `status` (window closed, script done).
struct HostStop {
    int status;
};

} // namespace pc
