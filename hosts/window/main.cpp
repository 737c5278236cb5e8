// The program people play: the game in a window.

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "game/main.h"
#include "hosts/cpu/computer.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/window.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

// The transition draws about 130,000 pixels without a pause; a present every this many pixels
// spreads it over some thirty refreshes, about half a second.
constexpr unsigned pixelsperpresent = 4400;

const char usage[] = "usage: tumblix [--cpu 1|2|1,2] [--skill 1-5]\n";

int run(int wakefd, const cpu::Options& options)
{
    // Seeded from the calendar time, as the game's own generator is.
    cpu::Computer computer(options, static_cast<std::int64_t>(std::time(nullptr)));
    sdl::WindowHost host(wakefd, options.any() ? &computer : nullptr);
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

// False, having said why, for options it does not know or values it cannot take.
bool parse(int argc, char** argv, cpu::Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string error;
        if (argument == "--cpu" || argument == "--skill") {
            error = argument + " needs a value";
            if (i + 1 < argc && (argument == "--cpu" ? cpu::parseplayers(argv[i + 1], options, error)
                                                     : cpu::parseskill(argv[i + 1], options, error))) {
                ++i;
                continue;
            }
        } else {
            error = "unknown argument " + argument;
        }
        std::fprintf(stderr, "tumblix: %s\n%s", error.c_str(), usage);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    cpu::Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    int status = 1;
    {
        const sdl::QuitSignals signals;
        if (std::string error; !sdl::startvideo(error)) {
            std::fprintf(stderr, "tumblix: no display to open a window on (SDL: %s)\n", error.c_str());
        } else {
            status = run(signals.wakefd(), options);
        }
    }
    SDL_Quit();
    return status;
}
