#include "hosts/pause/pause.h"

namespace pausing {

std::uint64_t Pause::gametime(std::uint64_t now) const
{
    const std::uint64_t at = since ? *since : now;
    return at - stood;
}

void Pause::start(std::uint64_t now)
{
    if (!since) {
        since = now;
    }
}

bool Pause::press(std::uint64_t now, int key, bool pausekey, bool repeat)
{
    if (resumer && *resumer == key && repeat) {
        return false;
    }
    resumer.reset();
    if (since) {
        // A key held from before the pause repeats on its own; only a new press ends it.
        if (repeat) {
            return false;
        }
        stood += now > *since ? now - *since : 0;
        since.reset();
        resumer = key;
        return false;
    }
    if (pausekey) {
        if (!repeat) {
            since = now;
        }
        return false;
    }
    return true;
}

void Pause::release(int key)
{
    if (resumer && *resumer == key) {
        resumer.reset();
    }
}

} // namespace pausing
