#pragma once
// The host of the program people play: real time, keys from an SDL window, and the picture shown
// in that window, 4:3 with sharp pixels, presented at most once per display refresh. Only the part
// of the window that changed is drawn and handed to the display.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"
#include "hosts/window/scaler.h"

namespace sdl {

using Clock = std::chrono::steady_clock;

// SDL_Init for video on a display a person can see; SDL alone would settle for a driver that
// draws nowhere. A driver named in SDL_VIDEODRIVER is used as it is. On failure, `error` says why.
bool startvideo(std::string& error);

class WindowHost : public pc::Host {
public:
    WindowHost();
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

private:
    void openwindow();
    void closewindow();
    // Takes up the window's current surface: what to draw into, the colours for it, the scaler.
    // False if it cannot be drawn into.
    bool takesurface(SDL_Surface* now);
    void dropbuffer();

    // Takes every waiting event; a closed window ends the program from here.
    void pump();
    // Waits for an event until `until`, handling it; true if one came.
    bool waitevent(Clock::time_point until);
    void handle(const SDL_Event& event);
    void handlekey(const SDL_Keysym& keysym, bool repeat);
    void togglefullscreen();
    void screenshot();

    bool presentpending();
    Clock::time_point nextslot() const;
    // Presents if something is pending and its slot has come.
    void presentifdue();
    // Presents whatever is pending, waiting for its slot first.
    void presentnow();
    void present();

    Clock::time_point started;
    std::uint64_t startofday; // nanoseconds since local midnight at `started`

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

    Clock::duration refresh{};
    Clock::time_point lastpresent{};
    std::uint64_t presentedchanges = 0;
    bool exposed = false; // the whole window needs drawing although the picture may be the same
    std::array<unsigned char, pc::picturesize> presentedpicture{};
    std::array<unsigned char, pc::picturesize> shownpicture{};
    Colours colours{};
    std::uint32_t black = 0;
    std::vector<SDL_Rect> updated;
};

} // namespace sdl
