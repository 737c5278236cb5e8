// The window program with virtual gamepads that a test plugs in, presses and pulls out, one
// command a line through the pipe named first (then, as the program takes it, --video x11|sdl):
//
//   attach                  a new pad (numbered 0, 1, ... in the order attached)
//   press N BUTTON          BUTTON held down on pad N: a, b, start, back, dpleft, dpup, ...
//   release N BUTTON
//   axis N AXIS VALUE       AXIS (leftx, lefty, ...) at VALUE, -32768 to 32767
//   detach N                pad N pulled out

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/main.h"
#include "hosts/window/presenter.h"
#include "hosts/window/window.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

SDL_Joystick* attach()
{
    // The host starts the controllers as it starts.
    while (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = "test pad";
    const int device = SDL_JoystickAttachVirtualEx(&pad);
    return device < 0 ? nullptr : SDL_JoystickOpen(device);
}

void detach(SDL_Joystick* joystick)
{
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
        if (SDL_JoystickGetDeviceInstanceID(device) == id) {
            SDL_JoystickDetachVirtual(device);
            return;
        }
    }
}

void control(std::string pipe)
{
    std::ifstream commands(pipe);
    std::vector<SDL_Joystick*> pads;
    std::string line;
    while (std::getline(commands, line)) {
        std::istringstream words(line);
        std::string command;
        std::size_t pad = 0;
        std::string name;
        int value = 0;
        words >> command;
        if (command == "attach") {
            pads.push_back(attach());
            continue;
        }
        words >> pad >> name >> value;
        if (pad >= pads.size() || pads[pad] == nullptr) {
            std::fprintf(stderr, "padwindow: no pad %zu for '%s'\n", pad, line.c_str());
            continue;
        }
        if (command == "press" || command == "release") {
            SDL_JoystickSetVirtualButton(pads[pad], SDL_GameControllerGetButtonFromString(name.c_str()),
                                         command == "press" ? 1 : 0);
        } else if (command == "axis") {
            SDL_JoystickSetVirtualAxis(pads[pad], SDL_GameControllerGetAxisFromString(name.c_str()),
                                       static_cast<Sint16>(value));
        } else if (command == "detach") {
            detach(pads[pad]);
            pads[pad] = nullptr;
        } else {
            std::fprintf(stderr, "padwindow: unknown command '%s'\n", line.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    window::Video video = window::Video::automatic;
    if (argc == 4 && std::string(argv[2]) == "--video") {
        video = std::string(argv[3]) == "sdl" ? window::Video::sdl : window::Video::x11;
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: padwindow PIPE [--video x11|sdl]\n");
        return 2;
    }
    std::string error;
    const std::unique_ptr<window::Presenter> presenter = window::choosepresenter(video, nullptr, error);
    if (!presenter) {
        std::fprintf(stderr, "padwindow: no display (%s)\n", error.c_str());
        return 1;
    }
    std::thread(control, std::string(argv[1])).detach();
    int status = 0;
    {
        window::WindowHost host(*presenter);
        host.padsfromsdl();
        pc::attach(&host);
        pc::pacedrawing(4400);
        try {
            status = gamemain();
        } catch (const pc::HostStop& stop) {
            status = stop.status;
        }
        pc::pacedrawing(0);
        pc::attach(nullptr);
    }
    // The pipe's reader may still be waiting for a line: leave without waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
}
