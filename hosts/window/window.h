#pragma once
// The host of the program people play: real time, keys from an SDL window, and the picture shown
// in that window, 4:3 with sharp pixels, presented at most once per display refresh. Only the part
// of the window that changed is drawn and handed to the display.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hosts/cpu/computer.h"
#include "hosts/window/eventwait.h"
#include "hosts/window/gamepad.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/scaler.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace sdl {

// SDL_Init for video on a display a person can see; SDL alone would settle for a driver that
// draws nowhere. A driver named in SDL_VIDEODRIVER is used as it is. On failure, `error` says why.
bool startvideo(std::string& error);

class WindowHost : public pc::Host {
public:
    // `signals`, when not null, wake the host's sleeps for a quit event. `computer`, when not null,
    // types for its players whenever the game looks at the keyboard.
    explicit WindowHost(const QuitSignals* signals = nullptr, cpu::Computer* computer = nullptr);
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

    // Keys go to `handler` (key, pressed, repeated) instead of the game, which then hears none.
    // PrintScreen and Alt+Enter stay the window's.
    using KeyHandler = std::function<void(SDL_Keycode, bool, bool)>;
    void divertkeys(KeyHandler handler) { diverted = std::move(handler); }
    // Where PrintScreen saves its pictures; the working folder unless set.
    void screenshotsin(std::filesystem::path folder) { screenshots = std::move(folder); }

private:
    void openwindow();
    void closewindow();
    // Takes up the window's current surface: what to draw into, the colours for it, the scaler.
    // False if it cannot be drawn into.
    bool takesurface(SDL_Surface* now);
    void dropbuffer();

    // Takes every waiting event and what the pads pressed; a closed window ends the program from here.
    void pump();
    // Pumps if events may have come since the last pump.
    void takeinput();
    // Looks at the pads if they are due a look.
    void takepads();
    void startpads();
    // Sleeps until an event may have come or until `until` (Clock::time_point::max(): no limit),
    // then takes what came; true if anything may have.
    bool waitevent(Clock::time_point until);
    void handle(const SDL_Event& event);
    void handlekey(const SDL_Keysym& keysym, bool repeat);
    void togglefullscreen();
    void screenshot();
    // The computer's next key as a time of the clock here; nolimit when none is coming.
    Clock::time_point typing();

    bool presentpending();
    Clock::time_point nextslot() const;
    // Presents if something is pending and its slot has come.
    void presentifdue();
    // Presents whatever is pending, waiting for its slot first.
    void presentnow();
    void present();

    Clock::time_point started;
    std::uint64_t startofday; // nanoseconds since local midnight at `started`
    cpu::Computer* computer;

    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr; // the window's, owned by SDL; only compared once it may be gone
    int surfacewidth = 0;
    int surfaceheight = 0;
    std::uint32_t surfaceformat = 0;
    // Drawn into and copied over when the window's pixels are not 32 bits with byte-wide channels.
    SDL_Surface* buffer = nullptr;
    Scaler scaler;
    bool fullscreen = false;
    bool quitting = false;
    KeyHandler diverted;
    std::filesystem::path screenshots;
    EventWait events;
    // Events may be waiting that no pump has taken: the connection woke a wait, or drawing talked
    // to the display and may have read some on the way.
    bool inputwaiting = true;

    Clock::duration refresh{};
    Clock::time_point lastpresent{};
    std::uint64_t presentedchanges = 0;
    // pc::changes() when the shown picture was last compared with the presented one, and whether
    // they differed: a picture waiting for its slot is compared once, not at every look.
    std::uint64_t comparedchanges = 0;
    bool differs = false;
    bool exposed = false; // the whole window needs drawing although the picture may be the same
    std::array<unsigned char, pc::picturesize> presentedpicture{};
    std::array<unsigned char, pc::picturesize> shownpicture{};
    Colours colours{};
    std::uint32_t black = 0;
    std::vector<SDL_Rect> updated;
    Gamepads gamepads; // started when the game first waits for a key with its picture shown
};

} // namespace sdl
