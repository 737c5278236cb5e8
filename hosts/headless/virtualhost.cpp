#include "hosts/headless/virtualhost.h"

#include <algorithm>

#include "pc/pc.h"
#include "pc/pit.h"

namespace pc {

namespace {
constexpr std::uint64_t second = 1000000000;
constexpr std::int64_t day = 86400;
// The first moment at which the timer has counted once.
constexpr std::uint64_t onecount = (second + pitclock - 1) / pitclock;
} // namespace

// The clock starts one timer count into the calendar's second. Exactly on a tick's boundary, as
// the start of some seconds is (midnight among them), the first latched count would read as a
// whole tick ahead of the next one; a run should not owe its first readings to that.
VirtualHost::VirtualHost(std::int64_t calendar)
    : calendarstart(calendar), daystart(static_cast<std::uint64_t>((calendar % day + day) % day) * second),
      clock(daystart + onecount)
{}

std::uint64_t VirtualHost::now()
{
    return clock;
}

std::int64_t VirtualHost::calendar()
{
    return calendarstart + static_cast<std::int64_t>((clock - daystart) / second);
}

void VirtualHost::poll()
{
    feed();
    if (clock >= due) {
        runto(clock);
    }
    if (computer != nullptr) {
        computer->act(clock);
    }
}

void VirtualHost::idle(std::uint32_t microseconds)
{
    runto(clock + std::uint64_t{microseconds} * 1000);
    feed();
}

void VirtualHost::waitkey()
{
    for (;;) {
        feed();
        if (computer != nullptr) {
            computer->act(clock);
        }
        if (keypending()) {
            return;
        }
        const std::uint64_t typing = computer != nullptr ? computer->due(clock) : never;
        if (due == never && typing == never) {
            starved();
            continue;
        }
        runto(std::min(due, typing));
    }
}

void VirtualHost::queuekey(std::uint8_t character, std::uint8_t code)
{
    queued.push_back(static_cast<std::uint16_t>(code << 8 | character));
}

void VirtualHost::advance(std::uint64_t nanoseconds)
{
    clock += nanoseconds;
}

void VirtualHost::setdeadline(std::uint64_t nanoseconds)
{
    due = nanoseconds;
}

void VirtualHost::setcomputer(cpu::Computer* players)
{
    computer = players;
}

void VirtualHost::reached() {}

void VirtualHost::starved()
{
    throw HostStop{0};
}

void VirtualHost::feed()
{
    while (!queued.empty() && !keybufferfull()) {
        presskey(static_cast<std::uint8_t>(queued.front() & 0xFF), static_cast<std::uint8_t>(queued.front() >> 8));
        queued.pop_front();
    }
}

// Lets time run to `target`, giving control to the deadline on the way.
void VirtualHost::runto(std::uint64_t target)
{
    while (due <= target) {
        if (clock < due) {
            clock = due;
        }
        due = never;
        reached();
    }
    if (clock < target) {
        clock = target;
    }
}

} // namespace pc
