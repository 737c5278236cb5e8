#pragma once
// Channel 0 of the programmable interval timer and the BIOS tick count, both read off one clock:
// the timer's input runs at 1,193,182 Hz, a tick is 65,536 of its counts, and the BIOS count of
// ticks starts again from 0 at midnight.

#include <cstdint>

namespace pc {

inline constexpr std::uint64_t pitclock = 1193182;
inline constexpr std::uint32_t ticksperday = 1573040;

// Input-clock counts in `nanoseconds`.
std::uint64_t pitcounts(std::uint64_t nanoseconds);
// The first nanosecond at which `counts` have passed: pitcounts(pitnanoseconds(c)) == c.
std::uint64_t pitnanoseconds(std::uint64_t counts);
// The BIOS tick count at `counts` since midnight.
std::uint32_t tickcount(std::uint64_t counts);
// What channel 0 holds at `counts`: 65,536 down to 1 within each tick, 65,536 showing as 0.
std::uint16_t downcounter(std::uint64_t counts);

struct Pit {
    std::uint16_t latch = 0;
    bool latched = false;
    bool highbyte = false; // the next data byte on port 0x40 is the high one
};

// Port 0x43: a latch command (0x00) or a mode word for channel 0; other channels are not modelled.
void pitcontrol(Pit& pit, std::uint8_t value, std::uint64_t counts);
// Port 0x40 written: the reload value, low byte then high; only 0 (65,536) is modelled.
void pitwrite(Pit& pit, std::uint8_t value);
// Port 0x40 read: the latched count if there is one, else the live count; low byte, then high.
std::uint8_t pitread(Pit& pit, std::uint64_t counts);

} // namespace pc
