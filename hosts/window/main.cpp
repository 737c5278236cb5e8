// The program people play: the game in a window.

#include <SDL.h>

#include <cstdio>
#include <string>

#include "game/main.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/window.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

// The transition draws about 130,000 pixels without a pause; a present every this many pixels
// spreads it over some thirty refreshes, about half a second.
constexpr unsigned pixelsperpresent = 4400;

int run(int wakefd)
{
    sdl::WindowHost host(wakefd);
    pc::attach(&host);
    pc::pacedrawing(pixelsperpresent);
    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    pc::pacedrawing(0);
    pc::attach(nullptr);
    return status;
}

} // namespace

int main(int, char*[])
{
    int status = 1;
    {
        const sdl::QuitSignals signals;
        if (std::string error; !sdl::startvideo(error)) {
            std::fprintf(stderr, "tumblix: no display to open a window on (SDL: %s)\n", error.c_str());
        } else {
            status = run(signals.wakefd());
        }
    }
    SDL_Quit();
    return status;
}
