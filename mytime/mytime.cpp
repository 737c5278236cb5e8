#include "mytime/mytime.h"

#include "pc/pc.h"

namespace {

std::int16_t init = 0; // 0 not started, 1 running, -1 restart asked for
std::uint32_t init_count = 0;
std::uint32_t last = 0; // the latest tick count read that was not below init_count
const volatile std::uint32_t* c_ptr = nullptr;
// The last reading and the PC's stilltime() when it was taken: the timer reads the same while that
// time does, so the reading is not taken again.
uclock_t lastreading = 0;
std::uint64_t lastreadat = pc::clockmoving;

} // namespace

uclock_t getclock()
{
    if (init == 0) {
        c_ptr = pc::tickcountaddress();
        init = 1;
        pc::disable();
        // Channel 0 as a rate generator counting the full 65,536: its count then tells how far
        // the current tick has gone, without changing the tick rate.
        pc::outportb(0x43, 0x34);
        pc::outportb(0x40, 0);
        pc::outportb(0x40, 0);
        init_count = *c_ptr;
        pc::enable();
        lastreadat = pc::clockmoving;
        return 0;
    }

    const std::uint64_t readat = pc::stilltime();
    if (init == 1 && readat != pc::clockmoving && readat == lastreadat) {
        return lastreading;
    }

    pc::disable();
    pc::outportb(0x43, 0);
    const std::uint8_t lsb = pc::inportb(0x40);
    const std::uint8_t msb = pc::inportb(0x40);
    std::uint32_t count = *c_ptr;
    pc::enable();

    if (init == -1) {
        init_count = count;
        init = 1;
    }
    if (count < init_count) {
        count += last; // past midnight the tick count started again from 0
    } else {
        last = count;
    }
    count -= init_count;

    const std::uint16_t tim_ticks = static_cast<std::uint16_t>(65535 - (256 * msb + lsb));
    const std::uint32_t us_tmp = count * 54925u;
    lastreading = us_tmp + (tim_ticks * 8381u + us_tmp % 10000u) / 10000u;
    lastreadat = readat;
    return lastreading;
}

void resetclock()
{
    if (init != 0) {
        init = -1;
    }
    getclock();
}

void mydelay(std::int32_t ms)
{
    // A negative wait is no wait; the clock is still read once more.
    const std::uint32_t wait = ms > 0 ? static_cast<std::uint32_t>(ms) * 10000u : 0;
    const uclock_t start = getclock();
    for (;;) {
        const uclock_t elapsed = getclock() - start;
        if (elapsed >= wait) {
            return;
        }
        pc::idle(wait - elapsed);
    }
}
