#pragma once
// The host of the program people play: real time, keys from an SDL window, and the picture shown
// in that window, 4:3 with sharp pixels, presented at most once per display refresh.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/pc.h"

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
    void maketextures();
    void droptextures();
    void maketarget(int width, int height);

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
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr; // 320 x 200, as the VGA shows it
    SDL_Texture* scaled = nullptr;  // the picture enlarged by whole factors, for sharp pixels
    int scaledwidth = 0;
    int scaledheight = 0;
    bool usetarget = false;
    bool fullscreen = false;
    bool quitting = false;

    Clock::duration refresh{};
    Clock::time_point lastpresent{};
    std::uint64_t presentedchanges = 0;
    bool exposed = false; // the window needs drawing although the picture may be the same
    std::array<unsigned char, pc::picturesize> presentedpicture{};
    std::array<unsigned char, pc::picturesize> shownpicture{};
    std::array<std::uint32_t, 256> colours{};
};

} // namespace sdl
