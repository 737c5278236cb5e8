#pragma once
// Gamepads standing in for the keyboard, as hosts/pads/padmap.h maps them.
//
// The pads are read through SDL, which is loaded only once a pad is plugged in: until then the
// folder of input devices is watched, where the system has one, and its joysticks looked for when
// it changes. The pads are read, not listened to: SDL's joystick events are off, so that SDL's own
// event wait never turns into a poll, and the host looks at the pads whenever it pumps its events,
// waking for that only while a pad is plugged in.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "game/settings.h"
#include "hosts/pads/padmap.h"

namespace window {

class Gamepads {
public:
    using Clock = pads::Clock;

    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts watching for pads and reads the key tables as the game has read them; once. SDL's
    // game controllers start when a pad is found.
    void start();
    bool started() const { return tried; }
    // Starts SDL's game controllers at once, whatever the devices show, and looks for pads at every
    // step: for pads that are no device of the system (SDL's virtual ones), which nothing tells of.
    void startnow();
    // Readable when input devices come or go, for the host's wait; -1 where there is none.
    int devicefd() const { return devices; }
    // Takes in pads plugged in or pulled out and puts what the pads pressed into the key buffer.
    // `menu`: the game is in one of its menus. `devicenews`: devicefd() may be readable. While
    // `paused` nothing is put there, and what is held then does not repeat: true when something was
    // pressed.
    bool poll(bool menu, bool devicenews, bool paused = false);
    // When the pads are next to be looked at: a step after the last look while one is plugged in
    // or a device has just come, the next repeat of a held direction at the latest;
    // Clock::time_point::max() otherwise.
    Clock::time_point wake() const;

private:
    struct Pad {
        SDL_GameController* controller;
        SDL_JoystickID id;
        int player; // 0 or 1
        pads::Pad state{};
    };

    // Starts SDL's game controllers; false if SDL is not to be had.
    bool startsdl();
    void plug();
    // True when something was pressed.
    bool read(Pad& pad, bool menu, Clock::time_point now, bool paused);

    bool tried = false;
    bool running = false; // SDL's game controllers are started
    bool sdlfailed = false;
    bool always = false; // looked at every step, pads or not
    int devices = -1;
    Clock::time_point lastlook{};
    Clock::time_point settling{}; // a device came or went: looked for until then
    setuptype tables[2]{};
    std::vector<Pad> pads;
};

} // namespace window
