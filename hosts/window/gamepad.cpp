#include "hosts/window/gamepad.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#endif

#include "hosts/window/sdllibrary.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace window {

namespace {

using namespace std::chrono_literals;

// How long after a device comes the pads are looked for: the system may tell SDL of it later than
// the device appears.
constexpr auto settletime = 2s;

#ifdef __linux__
bool watchinputfolder(int fd)
{
    return inotify_add_watch(fd, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO) >= 0;
}
#endif

// A descriptor that turns readable when input devices come or go; -1 if there is none to watch.
// Where the folder of input devices is still missing, its coming is watched for.
int watchdevices()
{
#ifdef __linux__
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && !watchinputfolder(fd) && inotify_add_watch(fd, "/dev", IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

#ifdef __linux__
// The bits the kernel lists for one capability of an input device: hexadecimal words of a long
// each, the highest first.
std::vector<unsigned long> capability(const std::filesystem::path& device, const char* name)
{
    std::ifstream file(device / "device" / "capabilities" / name);
    std::vector<unsigned long> words;
    std::string word;
    while (file >> word) {
        words.insert(words.begin(), std::stoul(word, nullptr, 16));
    }
    return words;
}

bool bit(const std::vector<unsigned long>& words, unsigned which)
{
    constexpr unsigned wordbits = sizeof(unsigned long) * 8;
    return which / wordbits < words.size() && (words[which / wordbits] >> (which % wordbits) & 1) != 0;
}
#endif

// Whether a joystick or gamepad is plugged in: an input device with the buttons of one (the
// kernel's joystick and gamepad buttons, 0x120 to 0x13F), as the system's device manager tells
// them. Where that cannot be seen, as though one were.
bool joystickplugged()
{
#ifdef __linux__
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator devices("/sys/class/input", error);
    if (error) {
        return true;
    }
    for (const fs::directory_entry& device : devices) {
        if (device.path().filename().string().rfind("event", 0) != 0) {
            continue;
        }
        try {
            const std::vector<unsigned long> keys = capability(device.path(), "key");
            for (unsigned button = 0x120; button < 0x140; ++button) {
                if (bit(keys, button)) {
                    return true;
                }
            }
        } catch (const std::exception&) {
            // a device that says something else is no pad
        }
    }
    return false;
#else
    return true;
#endif
}

// Whether devices came or went since the last call; empties the descriptor.
bool devicesmoved(int fd)
{
    bool moved = false;
#ifdef __linux__
    char events[4096];
    while (fd >= 0 && read(fd, events, sizeof events) > 0) {
        moved = true;
    }
    if (moved) {
        watchinputfolder(fd); // the folder may just have come
    }
#else
    (void)fd;
#endif
    return moved;
}

} // namespace

Gamepads::~Gamepads()
{
    if (running) {
        const Sdl& sdl = *sdlifloaded();
        for (Pad& pad : pads) {
            sdl.SDL_GameControllerClose(pad.controller);
        }
        sdl.SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
#ifdef __linux__
    if (devices >= 0) {
        close(devices);
    }
#endif
}

void Gamepads::start()
{
    if (tried) {
        return;
    }
    tried = true;
    // The game has read its settings by now, or has made the file with the same defaults.
    std::memcpy(tables, setupdefaults, sizeof tables);
    std::size_t length = 0;
    readsetup("TUMBLIX.SET", tables, length);
    devices = watchdevices();
    if (joystickplugged()) {
        startsdl();
    }
}

void Gamepads::startnow()
{
    start();
    always = startsdl();
}

bool Gamepads::startsdl()
{
    if (running || sdlfailed) {
        return running;
    }
    std::string error;
    const Sdl* sdl = loadsdl(error);
    if (sdl == nullptr || sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        // No pads then; the keyboard is all the game needs.
        std::fprintf(stderr, "tumblix: a gamepad is plugged in, but it cannot be read: %s\n",
                     sdl == nullptr ? error.c_str() : sdl->SDL_GetError());
        sdlfailed = true;
        return false;
    }
    sdl->SDL_GameControllerEventState(SDL_IGNORE);
    sdl->SDL_JoystickEventState(SDL_IGNORE);
    running = true;
    settling = Clock::now() + settletime; // SDL may take in the pad it was started for a little later
    return true;
}

bool Gamepads::poll(bool menu, bool devicenews, bool paused)
{
    if (!tried) {
        return false;
    }
    const auto now = Clock::now();
    lastlook = now;
    if (devicenews && devicesmoved(devices)) {
        settling = now + settletime;
        if (!running && joystickplugged()) {
            startsdl();
        }
    }
    if (!running) {
        return false;
    }
    const Sdl& sdl = *sdlifloaded();
    // With their events off SDL leaves the pads to be brought up to date by hand. Its look for new
    // devices costs two system calls, spared while no pad is plugged in and the watched devices
    // have not moved; a pad that is not a device (SDL's virtual ones) is still taken in.
    if (!pads.empty() || devices < 0 || now < settling || always) {
        sdl.SDL_GameControllerUpdate();
    }
    plug();
    bool pressed = false;
    for (Pad& pad : pads) {
        pressed = read(pad, menu, now, paused) || pressed;
    }
    return pressed;
}

Gamepads::Clock::time_point Gamepads::wake() const
{
    if (!running || (pads.empty() && lastlook >= settling && !always)) {
        return Clock::time_point::max();
    }
    auto when = lastlook + pads::look;
    for (const Pad& pad : pads) {
        if (pad.state.repeats()) {
            when = std::min(when, pad.state.nextrepeat());
        }
    }
    return when;
}

void Gamepads::plug()
{
    const Sdl& sdl = *sdlifloaded();
    // Pulled out: its player's place is free for the next pad.
    for (auto pad = pads.begin(); pad != pads.end();) {
        if (sdl.SDL_GameControllerGetAttached(pad->controller)) {
            ++pad;
        } else {
            sdl.SDL_GameControllerClose(pad->controller);
            pad = pads.erase(pad);
        }
    }
    const int devices = sdl.SDL_NumJoysticks();
    for (int device = 0; device < devices && pads.size() < 2; ++device) {
        const SDL_JoystickID id = sdl.SDL_JoystickGetDeviceInstanceID(device);
        const bool known = std::any_of(pads.begin(), pads.end(), [&](const Pad& pad) { return pad.id == id; });
        if (known || !sdl.SDL_IsGameController(device)) {
            continue;
        }
        SDL_GameController* controller = sdl.SDL_GameControllerOpen(device);
        if (controller == nullptr) {
            continue;
        }
        const int player = !pads.empty() && pads.front().player == 0 ? 1 : 0;
        Pad pad{controller, id, player};
        // What is held while it is plugged in is not a press.
        read(pad, false, Clock::now(), true);
        pad.state.plugged(pad.state.held());
        pads.push_back(pad);
        std::sort(pads.begin(), pads.end(), [](const Pad& x, const Pad& y) { return x.player < y.player; });
    }
}

bool Gamepads::read(Pad& pad, bool menu, Clock::time_point now, bool paused)
{
    using namespace pads;
    const Sdl& sdl = *sdlifloaded();
    SDL_GameController* controller = pad.controller;
    const Held& held = pad.state.held();
    const auto button = [&](SDL_GameControllerButton which) {
        return sdl.SDL_GameControllerGetButton(controller, which) != 0;
    };
    const auto stick = [&](SDL_GameControllerAxis axis, int sign, bool washeld) {
        return pushed(sdl.SDL_GameControllerGetAxis(controller, axis) * sign, washeld);
    };
    Held nowheld{};
    nowheld[left] = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || stick(SDL_CONTROLLER_AXIS_LEFTX, -1, held[left]);
    nowheld[right] = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || stick(SDL_CONTROLLER_AXIS_LEFTX, 1, held[right]);
    nowheld[up] = button(SDL_CONTROLLER_BUTTON_DPAD_UP) || stick(SDL_CONTROLLER_AXIS_LEFTY, -1, held[up]);
    nowheld[down] = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || stick(SDL_CONTROLLER_AXIS_LEFTY, 1, held[down]);
    nowheld[a] = button(SDL_CONTROLLER_BUTTON_A);
    nowheld[b] = button(SDL_CONTROLLER_BUTTON_B);
    nowheld[pads::start] = button(SDL_CONTROLLER_BUTTON_START);
    nowheld[back] = button(SDL_CONTROLLER_BUTTON_BACK);
    const setuptype& table = tables[pad.player];
    return pad.state.update(nowheld, now, paused, [&](Input input) {
        if (const pc::KeyCode key = keyfor(input, menu, table); key.character != 0 || key.code != 0) {
            pc::presskey(key.character, key.code);
        }
    });
}

} // namespace window
