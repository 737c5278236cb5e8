#pragma once
// A host on the real clock, for a run that hosts a networked game: peers on other machines play
// and watch it as it happens, so its time is the time of the world. Like the virtual host it
// queues a script's keys without limit and hands control back at a deadline; it sleeps while the
// game waits, woken by the guest's keys.

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>

#include "hosts/cpu/computer.h"
#include "hosts/net/guestkeys.h"
#include "hosts/net/hosting.h"
#include "pc/host.h"

namespace headless {

class RealHost : public pc::Host {
public:
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    // `calendar` is the calendar time at the start (it seeds the pieces, as in any headless run)
    // and the day starts at its time of day; from there time runs as the world's does.
    RealHost(std::int64_t calendar, net::Hosting& hosting);

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int) override {}

    void queuekey(std::uint8_t character, std::uint8_t code);
    void setdeadline(std::uint64_t nanoseconds) { due = nanoseconds; }
    void setcomputer(cpu::Computer* players) { computer = players; }

protected:
    // The clock has reached the deadline, which is now `never` until set again.
    virtual void reached() {}

private:
    // Takes what came; true if a key went into the buffer.
    bool takeinput();
    // Sleeps until `until` on this host's clock, or until the network has news.
    void sleep(std::uint64_t until);

    std::int64_t calendarstart;
    std::uint64_t daystart;
    std::chrono::steady_clock::time_point started;
    std::uint64_t due = never;
    cpu::Computer* computer = nullptr;
    net::Hosting& hosting;
    net::GuestKeys guestkeys;
    std::deque<std::uint16_t> queued;
};

} // namespace headless
