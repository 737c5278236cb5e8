#pragma once
// What shows the game's window and reads its keyboard: X11 itself where there is an X server
// (x11presenter), SDL everywhere else (sdlpresenter). The host above (window.h) paces the pictures,
// turns keys into the PC's and sleeps; a presenter only opens, draws and reports.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/window/keys.h"

namespace window {

using Clock = std::chrono::steady_clock;

class QuitSignals;

// A key that went down or up.
struct KeyEvent {
    Key key = Key::none; // none for any key the window has no use for
    int physical = 0;    // the presenter's own number for the key, the same while it is held
    bool pressed = false;
    bool repeat = false;   // pressed again, held
    bool alt = false;      // Alt is held
    bool modifier = false; // Shift, Ctrl, a lock and the like: a key that types nothing of its own
};

// What a presenter reports while it takes its events.
class Listener {
public:
    virtual ~Listener() = default;
    virtual void key(const KeyEvent& event) = 0;
    // A printable character was typed (ASCII 32 to 126).
    virtual void text(char character) = 0;
    // The window was asked to close, as a window manager's close button asks.
    virtual void closed() = 0;
    // The whole window needs drawing again: shown anew, uncovered, resized.
    virtual void exposed() = 0;
    // The window can no longer be seen: minimised, or otherwise taken off the screen.
    virtual void hidden() = 0;
};

// The size a window opens at: three screen pixels to each of the game's, 4:3 as the old screens.
constexpr int defaultwidth = 960;
constexpr int defaultheight = 720;

class Presenter {
public:
    virtual ~Presenter() = default;

    // The window, defaultwidth x defaultheight, titled TUMBLIX and with the game's icon; false, with a line on
    // stderr, when it cannot be had.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isopen() const = 0;
    virtual void title(const std::string& text) = 0;
    virtual void togglefullscreen() = 0;
    // How long a refresh of the display the window is on lasts.
    virtual Clock::duration refresh() = 0;

    // Draws `shown` (the 320 x 200 picture, palette indices) where it differs from `previous`,
    // or the whole window when `previous` is null, and hands it to the display. False when the
    // window could not be drawn into this time.
    virtual bool present(const unsigned char* shown, const unsigned char* previous) = 0;

    // Takes every event that has come, telling `listener` of them.
    virtual void pump(Listener& listener) = 0;
    // The descriptor that turns readable when events come; -1 when there is none to sleep on, and
    // wait() sleeps instead.
    virtual int connection() const = 0;
    // Events the presenter has read off the connection and not yet pumped (talking to the display
    // reads the events that come before its answer).
    virtual bool readahead() const = 0;
    // Sleeps until an event may have come or until `until` (Clock::time_point::max(): no limit);
    // only where connection() is -1. True when an event may have come.
    virtual bool wait(Clock::time_point until) = 0;
    // Whether a look for events costs no more than a read that finds nothing, so that a pass may
    // look for them rather than be woken by them.
    virtual bool lookischeap() const { return false; }
    // From any thread: ends a wait() under way, or the next one, early. Where the host sleeps on
    // the connection it sleeps on the other descriptors too, and this is not needed.
    virtual void nudge() {}
};

enum class Video { automatic, x11, sdl };

// The presenter for `video`: X11 where there is an X server, SDL otherwise. Null, with `error`
// saying why on one line, when there is no display to open a window on. `signals` are woken up
// from inside SDL's own wait where that is what the presenter sleeps in.
std::unique_ptr<Presenter> choosepresenter(Video video, QuitSignals* signals, std::string& error);

} // namespace window
