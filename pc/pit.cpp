/*
 * Works out timer counts, ticks and the down-counter from one running count, so nothing has to be
 * advanced; the state that pitcontrol, pitwrite and pitread share is a latched count and the
 * low/high byte toggle.
 */
#include "pc/pit.h"

namespace pc {

std::uint64_t pitcounts(std::uint64_t nanoseconds)
{
    constexpr std::uint64_t second = 1000000000;
    // Seconds and remainder are scaled apart, as one product would overflow 64 bits after about
    // four hours.
    return nanoseconds / second * pitclock + nanoseconds % second * pitclock / second;
}

std::uint64_t pitnanoseconds(std::uint64_t counts)
{
    constexpr std::uint64_t second = 1000000000;
    // Rounds up: one count gives 839 ns, since pitcounts(838) is still 0.
    return counts / pitclock * second + (counts % pitclock * second + pitclock - 1) / pitclock;
}

std::uint32_t tickcount(std::uint64_t counts)
{
    return static_cast<std::uint32_t>((counts >> 16) % ticksperday);
}

std::uint16_t downcounter(std::uint64_t counts)
{
    return static_cast<std::uint16_t>(65536 - counts % 65536);
}

void pitcontrol(Pit& pit, std::uint8_t value, std::uint64_t counts)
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

void pitwrite(Pit& pit, std::uint8_t)
{
    pit.highbyte = !pit.highbyte;
}

std::uint8_t pitread(Pit& pit, std::uint64_t counts)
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
