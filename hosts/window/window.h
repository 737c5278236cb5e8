#pragma once
// The host of the program people play: real time, keys from the window, and the picture shown in
// it, 4:3 with sharp pixels, presented at most once per display refresh. Only the part of the
// window that changed is drawn and handed to the display. What draws the window and reads its
// keyboard is a presenter (presenter.h): X11 itself, or SDL.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hosts/cpu/computer.h"
#include "hosts/pause/pause.h"
#include "hosts/window/eventwait.h"
#include "hosts/window/gamepad.h"
#include "hosts/window/keys.h"
#include "hosts/window/presenter.h"
#include "hosts/window/quitsignals.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace window {

// The transition draws about 130,000 pixels without a pause; a present every this many pixels
// spreads it over some thirty refreshes, about half a second.
inline constexpr unsigned pixelsperpresent = 4400;

class WindowHost : public pc::Host, private Listener {
public:
    // The window goes through `presenter`. `signals`, when not null, wake the host's sleeps for a
    // quit. `computer`, when not null, types for its players whenever the game looks at the keyboard.
    explicit WindowHost(Presenter& presenter, QuitSignals* signals = nullptr, cpu::Computer* computer = nullptr);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int mode) override;
    void drawing() override;
    void displaymoved() override;

    // Keys go to `handler` (key, pressed, repeated) instead of the game, which then hears none,
    // and the text they type to `text`, if given. PrintScreen and Alt+Enter stay the window's.
    using KeyHandler = std::function<void(Key, bool, bool)>;
    void divertkeys(KeyHandler handler, std::function<void(char)> text = {})
    {
        diverted = std::move(handler);
        divertedtext = std::move(text);
    }
    // Where PrintScreen saves its pictures; the working folder unless set.
    void screenshotsin(std::filesystem::path folder) { screenshots = std::move(folder); }
    // The window's title, TUMBLIX unless set; a pause adds to it.
    void title(const std::string& text);
    // Shows in the window's title whether the game is paused.
    void markpaused(bool paused);
    // The pads are left alone: they press nothing into the key buffer.
    void withoutpads() { padsoff = true; }
    // Wakes the host's sleeps when `fd` turns readable, and calls `readable` then (which reads it);
    // unwatch() takes it away.
    void watch(int fd, std::function<void()> readable);
    void unwatch(int fd);
    // Looks for pads through SDL from now on, at every step: for pads that are no device of the
    // system (SDL's virtual ones, as the tests make).
    void padsfromsdl();
    // Network play: `fd` wakes the host's sleeps when readable, and `look` is called then and
    // whenever the host has control (each poll, after each sleep), on the game's thread.
    void network(int fd, std::function<void()> look);

private:
    // Listener: what the presenter reports.
    void key(const KeyEvent& event) override;
    void text(char character) override;
    void closed() override;
    void exposed() override;
    void hidden() override;

    // Takes every waiting event and what the pads pressed; a closed window or a quit signal ends
    // the program from here.
    void pump();
    // Pumps if events may have come since the last pump.
    void takeinput();
    // Looks at the pads if they are due a look; takepadsnow() looks at once.
    void takepads();
    void takepadsnow();
    void startpads();
    // Sleeps until an event may have come or until `until` (Clock::time_point::max(): no limit),
    // then takes what came; true if anything may have. With `display` false, input on the display
    // connection waits for the next look (it does not end the sleep).
    bool waitevent(Clock::time_point until, bool display = true);
    void togglefullscreen();
    void screenshot();
    // The computer's next key as a time of the clock here; nolimit when none is coming.
    Clock::time_point typing();
    // Nanoseconds of the clock here since the host started.
    std::uint64_t elapsed() const;
    void showtitle();
    // Sleeps, pumping, presenting and looking at the pads, for as long as the game is paused.
    void holdwhilepaused();

    bool presentpending();
    Clock::time_point nextslot() const;
    // Presents if something is pending and its slot has come.
    void presentifdue();
    // Presents whatever is pending, waiting for its slot first.
    void presentnow();
    void present();

    Presenter& presenter;
    QuitSignals* signals;
    Clock::time_point started;
    std::uint64_t startofday; // nanoseconds since local midnight at `started`
    cpu::Computer* computer;

    bool quitting = false;
    // Paused, the game neither hears keys nor sees time pass: the Pause key, or the window minimised.
    pausing::Pause pause;
    bool textswallowed = false; // the last key pressed was not the game's, nor is its text
    KeyHandler diverted;
    std::function<void(char)> divertedtext;
    bool padsoff = false;
    std::string titletext = "TUMBLIX";
    bool titlepaused = false;
    std::function<void()> look;
    std::filesystem::path screenshots;
    EventWait events;
    // Events may be waiting that no pump has taken: a sleep saw the connection readable or did not
    // watch it, or presenting talked to the display and may have read some on the way.
    bool inputwaiting = true;

    Clock::duration refresh{};
    Clock::time_point lastpresent{};
    std::uint64_t presentedchanges = 0;
    // pc::changes() when the shown picture was last compared with the presented one, and whether
    // they differed: a picture waiting for its slot is compared once, not at every look.
    std::uint64_t comparedchanges = 0;
    bool differs = false;
    bool wholewindow = false; // the whole window needs drawing although the picture may be the same
    std::array<unsigned char, pc::picturesize> presentedpicture{};
    std::array<unsigned char, pc::picturesize> shownpicture{};
    Gamepads gamepads; // started when the game first waits for a key with its picture shown
    struct Watched {
        int fd;
        std::function<void()> readable;
    };
    std::vector<Watched> watched;
};

} // namespace window
