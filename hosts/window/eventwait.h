#pragma once
// Sleeping until the window may have something for the game or until a time: input on the display
// connection, a new input device, another descriptor the host watches, or a quit signal. It
// sleeps on the descriptors themselves, to the nanosecond and with no wake-up of its own in
// between; only a presenter without a connection to sleep on (SDL away from X11) sleeps in its own
// wait, which counts whole milliseconds.

#include <chrono>
#include <vector>

#ifdef __unix__
#include <poll.h>
#endif

#include "hosts/window/presenter.h"
#include "hosts/window/quitsignals.h"

namespace window {

class EventWait {
public:
    // A quit signal wakes the sleep too, when `signals` is not null.
    explicit EventWait(const QuitSignals* signals = nullptr) : signals(signals) {}

    // The presenter whose events are waited for; nullptr when there is none.
    void watch(Presenter* presenter);
    // A descriptor whose input is news for the pads (new devices), left for them to read; -1 for none.
    void watchdevices(int fd) { devicefd = fd; }
    // Another descriptor that ends a sleep when readable, left for its owner to read; -1 taken away.
    void alsowatch(int fd);
    void stopwatching(int fd);

    // What ended a sleep.
    struct Woken {
        bool display = false; // the presenter's events are to be pumped
        bool devices = false; // input devices came or went
        bool other = false;   // a descriptor of alsowatch() is readable
    };
    // Sleeps until something may be waiting or until `until` (Clock::time_point::max(): no limit);
    // not at all while the presenter holds events it has read already. With `display` false the display's connection
    // does not end the sleep: its input waits for the next look at it.
    Woken wait(Clock::time_point until, bool display = true);
    // Whether the device descriptor may have news: false only when the sleeps watch it and none has
    // found it readable since the last call.
    bool takedevicenews();

private:
    const QuitSignals* signals;
    Presenter* presenter = nullptr;
    int devicefd = -1;
    std::vector<int> others;
    bool devicenews = false;
#ifdef __unix__
    // What a sleep waits on, kept from sleep to sleep so that a sleep needs no memory of its own.
    std::vector<pollfd> fds;
#endif
};

} // namespace window
