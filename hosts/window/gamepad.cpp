#include "hosts/window/gamepad.h"

#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "pc/keyboard.h"
#include "pc/pc.h"

namespace sdl {

namespace {

using namespace std::chrono_literals;

// As a held key repeats: after half a second, then thirty times a second.
constexpr auto repeatdelay = 500ms;
constexpr auto repeatinterval = 33ms;
// How often a plugged-in pad is looked at: the game's own step.
constexpr auto padlook = 10ms;
// How long after a device comes the pads are looked for: the system may tell SDL of it later than
// the device appears.
constexpr auto settletime = 2s;
// The stick counts as pushed past this, and as let go again below the smaller value.
constexpr int stickpushed = 16000;
constexpr int stickreleased = 12000;

bool direction(int input)
{
    return input <= 3;
}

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
    for (Pad& pad : pads) {
        SDL_GameControllerClose(pad.controller);
    }
    if (running) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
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
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return; // no pads then; the keyboard is all the game needs
    }
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    // The game has read its settings by now, or has made the file with the same defaults.
    std::memcpy(tables, setupdefaults, sizeof tables);
    std::size_t length = 0;
    readsetup("TUMBLIX.SET", tables, length);
    devices = watchdevices();
    running = true;
}

void Gamepads::poll(bool menu, bool devicenews)
{
    if (!running) {
        return;
    }
    const auto now = Clock::now();
    lastlook = now;
    if (devicenews && devicesmoved(devices)) {
        settling = now + settletime;
    }
    // With their events off SDL leaves the pads to be brought up to date by hand. Its look for new
    // devices costs two system calls, spared while no pad is plugged in and the watched devices
    // have not moved; a pad that is not a device (SDL's virtual ones) is still taken in.
    if (!pads.empty() || devices < 0 || now < settling) {
        SDL_GameControllerUpdate();
    }
    plug();
    for (Pad& pad : pads) {
        read(pad, menu, now);
    }
}

Gamepads::Clock::time_point Gamepads::wake() const
{
    if (pads.empty() && lastlook >= settling) {
        return Clock::time_point::max();
    }
    auto when = lastlook + padlook;
    for (const Pad& pad : pads) {
        if (pad.repeating >= 0) {
            when = std::min(when, pad.nextrepeat);
        }
    }
    return when;
}

void Gamepads::plug()
{
    // Pulled out: its player's place is free for the next pad.
    for (auto pad = pads.begin(); pad != pads.end();) {
        if (SDL_GameControllerGetAttached(pad->controller)) {
            ++pad;
        } else {
            SDL_GameControllerClose(pad->controller);
            pad = pads.erase(pad);
        }
    }
    const int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices && pads.size() < 2; ++device) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        const bool known = std::any_of(pads.begin(), pads.end(), [&](const Pad& pad) { return pad.id == id; });
        if (known || !SDL_IsGameController(device)) {
            continue;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (controller == nullptr) {
            continue;
        }
        const int player = !pads.empty() && pads.front().player == 0 ? 1 : 0;
        Pad pad{controller, id, player};
        // What is held while it is plugged in is not a press.
        read(pad, false, Clock::now());
        pad.repeating = -1;
        pads.push_back(pad);
        std::sort(pads.begin(), pads.end(), [](const Pad& x, const Pad& y) { return x.player < y.player; });
    }
}

void Gamepads::read(Pad& pad, bool menu, Clock::time_point now)
{
    SDL_GameController* controller = pad.controller;
    const auto button = [&](SDL_GameControllerButton which) {
        return SDL_GameControllerGetButton(controller, which) != 0;
    };
    const auto stick = [&](SDL_GameControllerAxis axis, int sign, bool held) {
        const int value = SDL_GameControllerGetAxis(controller, axis) * sign;
        return value > (held ? stickreleased : stickpushed);
    };
    std::array<bool, inputs> nowheld{};
    nowheld[left] = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || stick(SDL_CONTROLLER_AXIS_LEFTX, -1, pad.held[left]);
    nowheld[right] = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || stick(SDL_CONTROLLER_AXIS_LEFTX, 1, pad.held[right]);
    nowheld[up] = button(SDL_CONTROLLER_BUTTON_DPAD_UP) || stick(SDL_CONTROLLER_AXIS_LEFTY, -1, pad.held[up]);
    nowheld[down] = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || stick(SDL_CONTROLLER_AXIS_LEFTY, 1, pad.held[down]);
    nowheld[a] = button(SDL_CONTROLLER_BUTTON_A);
    nowheld[b] = button(SDL_CONTROLLER_BUTTON_B);
    nowheld[startbutton] = button(SDL_CONTROLLER_BUTTON_START);
    nowheld[back] = button(SDL_CONTROLLER_BUTTON_BACK);

    for (int input = 0; input < inputs; ++input) {
        if (nowheld[input] && !pad.held[input]) {
            send(pad, input, menu);
            if (direction(input)) {
                pad.repeating = input; // the latest direction repeats, as the latest key does
                pad.nextrepeat = now + repeatdelay;
            }
        }
    }
    if (pad.repeating >= 0 && !nowheld[pad.repeating]) {
        pad.repeating = -1;
    }
    if (pad.repeating >= 0 && now >= pad.nextrepeat) {
        send(pad, pad.repeating, menu);
        // A late look sends one repeat, not a burst to catch up.
        pad.nextrepeat = std::max(pad.nextrepeat + repeatinterval, now);
    }
    pad.held = nowheld;
}

void Gamepads::send(const Pad& pad, int input, bool menu) const
{
    if (input == back) {
        pc::presskey(pc::key::escape, 0);
        return;
    }
    if (menu) {
        switch (input) {
        case left:
            pc::presskey(0, pc::key::left);
            break;
        case right:
            pc::presskey(0, pc::key::right);
            break;
        case up:
            pc::presskey(0, pc::key::up);
            break;
        case down:
            pc::presskey(0, pc::key::down);
            break;
        case a:
        case startbutton:
            pc::presskey(pc::key::enter, 0);
            break;
        default:
            break;
        }
        return;
    }
    int command = -1;
    switch (input) {
    case left:
        command = comleft;
        break;
    case right:
        command = comright;
        break;
    case up:
    case a:
        command = comturn;
        break;
    case down:
        command = comlower;
        break;
    case b:
        command = comdrop;
        break;
    default:
        return; // Start has nothing to do in play
    }
    const unsigned char* key = tables[pad.player].key[command];
    if (key[0] != 0 || key[1] != 0) { // (0, 0) is no key at all
        pc::presskey(key[0], key[1]);
    }
}

} // namespace sdl
