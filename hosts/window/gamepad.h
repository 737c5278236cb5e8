#pragma once
// Gamepads standing in for the keyboard: the first one plugged in plays as player 1's keys, the
// second as player 2's. A pad sends the key codes of its player's table in TUMBLIX.SET, so it
// follows whatever keys the player chose; in the game's menus it sends the keys menus understand.
//
//                       in play                  in a menu
//   d-pad or left stick  left, right, lower keys  the arrows
//                        up: the turn key
//   A                    the turn key             Enter
//   B                    the drop key             nothing
//   Start                nothing                  Enter
//   Back                 Escape                   Escape
//
// Held directions repeat as held keys do. The pads are read, not listened to: SDL's joystick
// events are off, so that SDL's own event wait never turns into a poll, and the host looks at the
// pads whenever it pumps its events, waking for that only while a pad is plugged in. A pad being
// plugged in wakes the host through the folder of input devices, where the system has one to watch.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "game/settings.h"

namespace sdl {

class Gamepads {
public:
    using Clock = std::chrono::steady_clock;

    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's game controllers and reads the key tables as the game has read them; once.
    void start();
    bool started() const { return tried; }
    // Readable when input devices come or go, for the host's wait; -1 where there is none.
    int devicefd() const { return devices; }
    // Takes in pads plugged in or pulled out and puts what the pads pressed into the key buffer.
    // `menu`: the game is in one of its menus. `devicenews`: devicefd() may be readable.
    void poll(bool menu, bool devicenews);
    // When the pads are next to be looked at: a step after the last look while one is plugged in
    // or a device has just come, the next repeat of a held direction at the latest;
    // Clock::time_point::max() otherwise.
    Clock::time_point wake() const;

private:
    enum Input { left, right, up, down, a, b, startbutton, back, inputs };

    struct Pad {
        SDL_GameController* controller;
        SDL_JoystickID id;
        int player; // 0 or 1
        std::array<bool, inputs> held{};
        int repeating = -1; // the direction that repeats while held, -1 none
        Clock::time_point nextrepeat{};
    };

    void plug();
    void read(Pad& pad, bool menu, Clock::time_point now);
    void send(const Pad& pad, int input, bool menu) const;

    bool tried = false;
    bool running = false;
    int devices = -1;
    Clock::time_point lastlook{};
    Clock::time_point settling{}; // a device came or went: looked for until then
    setuptype tables[2]{};
    std::vector<Pad> pads;
};

} // namespace sdl
