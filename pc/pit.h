#pragma once
// Channel 0 of the programmable interval timer and the BIOS tick count, both read off one clock:
// the timer's input runs at 1,193,182 Hz, a tick is 65,536 of its counts, and the BIOS count of
// ticks starts again from 0 at midnight.

#include <cstdint>

namespace pc {

inline constexpr std::uint64_t pitclock = 1193182;
inline constexpr std::uint32_t ticksperday = 1573040;

// Inline, as the game reads the clock several times a pass.

// Input-clock counts in `nanoseconds`.
inline std::uint64_t pitcounts(std::uint64_t nanoseconds)
{
    constexpr std::uint64_t second = 1000000000;
    return nanoseconds / second * pitclock + nanoseconds % second * pitclock / second;
}

// The first nanosecond at which `counts` have passed: pitcounts(pitnanoseconds(c)) == c.
inline std::uint64_t pitnanoseconds(std::uint64_t counts)
{
    constexpr std::uint64_t second = 1000000000;
    return counts / pitclock * second + (counts % pitclock * second + pitclock - 1) / pitclock;
}

// The BIOS tick count at `counts` since midnight.
inline std::uint32_t tickcount(std::uint64_t counts)
{
    return static_cast<std::uint32_t>((counts >> 16) % ticksperday);
}

// What channel 0 holds at `counts`: 65,536 down to 1 within each tick, 65,536 showing as 0.
inline std::uint16_t downcounter(std::uint64_t counts)
{
    return static_cast<std::uint16_t>(65536 - counts % 65536);
}

struct Pit {
    std::uint16_t latch = 0;
    bool latched = false;
    bool highbyte = false; // the next data byte on port 0x40 is the high one
};

// Port 0x43: a latch command (0x00) or a mode word for channel 0; other channels are not modelled.
inline void pitcontrol(Pit& pit, std::uint8_t value, std::uint64_t counts)
{
    if ((value & 0xC0) != 0) {
        return;
    }
    if ((value & 0x30) == 0) {
        pit.latch = downcounter(counts);
        pit.latched = true;
    }
    pit.highbyte = false;
}

// Port 0x40 written: the reload value, low byte then high; only 0 (65,536) is modelled.
inline void pitwrite(Pit& pit, std::uint8_t)
{
    pit.highbyte = !pit.highbyte;
}

// Port 0x40 read: the latched count if there is one, else the live count; low byte, then high.
inline std::uint8_t pitread(Pit& pit, std::uint64_t counts)
{
    const std::uint16_t value = pit.latched ? pit.latch : downcounter(counts);
    if (!pit.highbyte) {
        pit.highbyte = true;
        return static_cast<std::uint8_t>(value & 0xFF);
    }
    pit.highbyte = false;
    pit.latched = false;
    return static_cast<std::uint8_t>(value >> 8);
}

} // namespace pc
