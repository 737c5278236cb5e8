#include "hosts/headless/realhost.h"

#include <algorithm>
#include <thread>

#ifdef __unix__
#include <poll.h>
#endif

#include "pc/pc.h"

namespace headless {

namespace {
constexpr std::uint64_t second = 1'000'000'000;
constexpr std::int64_t day = 86400;
} // namespace

RealHost::RealHost(std::int64_t calendar, net::Hosting& hosting)
    : calendarstart(calendar), daystart(static_cast<std::uint64_t>((calendar % day + day) % day) * second),
      started(std::chrono::steady_clock::now()), hosting(hosting), guestkeys(hosting)
{}

std::uint64_t RealHost::now()
{
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return daystart + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::int64_t RealHost::calendar()
{
    return calendarstart + static_cast<std::int64_t>((now() - daystart) / second);
}

void RealHost::queuekey(std::uint8_t character, std::uint8_t code)
{
    queued.push_back(static_cast<std::uint16_t>(code << 8 | character));
}

// Script keys first, then the guest's, each only into an empty buffer but the script's: those
// wait in line as a person's typing ahead would.
bool RealHost::takeinput()
{
    hosting.waker().take();
    while (due != never && now() >= due) {
        due = never;
        reached();
    }
    bool typed = false;
    while (!queued.empty() && !pc::keybufferfull()) {
        typed = pc::presskey(static_cast<std::uint8_t>(queued.front() & 0xFF),
                             static_cast<std::uint8_t>(queued.front() >> 8)) ||
                typed;
        queued.pop_front();
    }
    // The guest and the computer type only into an empty buffer.
    const bool empty = !pc::keypending();
    guestkeys.type();
    if (computer != nullptr) {
        computer->act(now());
    }
    return typed || (empty && pc::keypending());
}

void RealHost::sleep(std::uint64_t until)
{
    const std::uint64_t from = now();
    if (until <= from) {
        return;
    }
    const std::uint64_t nanoseconds = std::min<std::uint64_t>(until - from, 3600 * second);
#ifdef __unix__
    pollfd fd{hosting.waker().fd(), POLLIN, 0};
    const timespec timeout{static_cast<time_t>(nanoseconds / second), static_cast<long>(nanoseconds % second)};
    ppoll(&fd, fd.fd >= 0 ? 1 : 0, &timeout, nullptr);
#else
    std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
#endif
}

void RealHost::poll()
{
    takeinput();
}

// Cut short only by a key that comes: one the game has not read yet does not end the wait, as
// the game sleeps on while it does not read the keys.
void RealHost::idle(std::uint32_t microseconds)
{
    const std::uint64_t until = now() + std::uint64_t{microseconds} * 1000;
    bool typed = takeinput();
    while (!typed && now() < until) {
        const std::uint64_t typing = computer != nullptr ? computer->due(now()) : never;
        sleep(std::min({until, due, typing}));
        typed = takeinput();
    }
}

void RealHost::waitkey()
{
    takeinput();
    while (!pc::keypending()) {
        const std::uint64_t typing = computer != nullptr ? computer->due(now()) : never;
        // With no deadline and no computer only the guest can bring a key.
        sleep(std::min(due, typing));
        takeinput();
    }
}

} // namespace headless
