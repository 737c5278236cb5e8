#pragma once
// A microsecond clock made of the BIOS tick count and the position of the interval timer within
// the current tick, and waits in units of 10 ms.

#include <cstdint>

using uclock_t = std::uint32_t;

// Microseconds since the clock was started or restarted; 0 on the call that starts it. Readings
// wrap after about 71 minutes: only ever use the unsigned difference of two of them.
uclock_t getclock();
// Starts the clock, or moves its origin to the beginning of the current tick.
void resetclock();
// Waits until the clock shows `ms` x 10 ms elapsed.
void mydelay(std::int32_t ms);
