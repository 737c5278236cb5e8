#pragma once
// Sleeping until the window may have something for the game (input on the display connection, a new
// input device, or a quit signal) or until a time. Where SDL talks to an X server the host sleeps on
// the connection itself: to the microsecond, and with no wake-up of its own in between. Elsewhere
// it sleeps in SDL's event wait, which counts whole milliseconds.

#include <SDL.h>

#include <chrono>

#include "hosts/window/quitsignals.h"

namespace sdl {

using Clock = std::chrono::steady_clock;

class EventWait {
public:
    // A quit signal wakes the sleep too, when `signals` is not null.
    explicit EventWait(const QuitSignals* signals = nullptr) : signals(signals) {}

    // The window whose events are waited for; nullptr when there is none.
    void watch(SDL_Window* window);
    // A descriptor whose input is news for the pump too (new devices), left for the pump to read;
    // -1 for none.
    void alsowatch(int fd) { devicefd = fd; }
    // Sleeps until something may be waiting or until `until` (Clock::time_point::max(): no limit).
    // True when something may be waiting: then SDL's events are to be pumped.
    bool wait(Clock::time_point until);
    // Whether the display connection may have read events that no pump has taken yet (talking to
    // the display, as presenting does, reads the events that come before its answer).
    bool readahead() const;
    // Whether the descriptor of `alsowatch` may have news: false only when the sleeps watch it and
    // none has found it readable since the last call.
    bool takedevicenews();

private:
    const QuitSignals* signals;
    void* display = nullptr; // the X connection, when the host sleeps on it
    int displayfd = -1;      // its descriptor; -1 when SDL's own wait is used
    int devicefd = -1;
    bool devicenews = false;
};

} // namespace sdl
