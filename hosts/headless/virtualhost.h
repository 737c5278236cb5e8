#pragma once
// A host on a virtual clock: time passes only while the game waits, as fast as the game can run.
// Keys are queued without limit and handed to the BIOS buffer as it has room, so none is lost.
// A deadline marks the moment at which the host wants control back (for a script's next line).
// Computer players, when there are any, type as the game looks at the keyboard, on the same clock.

#include <cstdint>
#include <deque>
#include <limits>

#include "hosts/cpu/computer.h"
#include "pc/host.h"

namespace pc {

class VirtualHost : public Host {
public:
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    // `calendar` is seconds since 1970; the virtual day starts at its time of day (UTC), one timer
    // count in.
    explicit VirtualHost(std::int64_t calendar);

    std::uint64_t now() final;
    const std::uint64_t* lookedclock() const override { return &clock; }
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int) override {}

    void queuekey(std::uint8_t character, std::uint8_t code);
    // Lets `nanoseconds` pass at once, as if the game had been waiting.
    void advance(std::uint64_t nanoseconds);
    void setdeadline(std::uint64_t nanoseconds);
    // Lets `computer` type for its players from now on; null for none.
    void setcomputer(cpu::Computer* players);

protected:
    // The clock has reached the deadline, which is now `never` until set again.
    virtual void reached();
    // The game waits for a key, none is queued and no deadline is set. By default this stops the
    // program with status 0.
    virtual void starved();

private:
    void feed();
    void runto(std::uint64_t target);

    std::int64_t calendarstart;
    std::uint64_t daystart;
    std::uint64_t clock;
    std::uint64_t due = never;
    cpu::Computer* computer = nullptr;
    std::deque<std::uint16_t> queued;
};

} // namespace pc
