#pragma once
// What a gamepad means to the game, for every host that reads pads: the first pad plays as player
// 1's keys, the second as player 2's. A pad sends the key codes of its player's table in
// TUMBLIX.SET, so it follows whatever keys the player chose; in the game's menus it sends the keys
// menus understand.
//
//                       in play                  in a menu
//   d-pad or left stick  left, right, lower keys  the arrows
//                        up: the turn key
//   A                    the turn key             Enter
//   B                    the drop key             nothing
//   Start                nothing                  Enter
//   Back                 Escape                   Escape
//
// Held directions repeat as held keys do. A host reads its pads in its own way and hands what is
// held to a Pad, which says what to send and when.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "game/settings.h"
#include "hosts/keys/keynames.h"

namespace pads {

enum Input { left, right, up, down, a, b, start, back, inputs };
using Held = std::array<bool, inputs>;
using Clock = std::chrono::steady_clock;

// As a held key repeats: after half a second, then thirty times a second.
inline constexpr auto repeatdelay = std::chrono::milliseconds(500);
inline constexpr auto repeatinterval = std::chrono::milliseconds(33);
// How often a plugged-in pad is looked at: the game's own step.
inline constexpr auto look = std::chrono::milliseconds(10);

// A stick's axis, from -32768 to 32767 with the push direction positive, counts as pushed past
// 16000 and as let go again only below 12000, so that a stick at the edge does not chatter.
bool pushed(int axis, bool held);

// The key `input` sends, in a menu or in play with `table` as the player's keys; {0, 0} for none.
pc::KeyCode keyfor(Input input, bool menu, const setuptype& table);

class Pad {
public:
    // What is held as the pad is plugged in is not a press.
    void plugged(const Held& held);
    // The pad holds `now` at time `at`: calls send(input) for each input newly pressed and for a
    // held direction's repeat when it is due. While `paused` nothing is sent and what is held does
    // not repeat. True when an input was newly pressed.
    template <typename Send> bool update(const Held& now, Clock::time_point at, bool paused, Send send);
    const Held& held() const { return holding; }
    // Whether a direction repeats, and when it next does.
    bool repeats() const { return repeating >= 0; }
    Clock::time_point nextrepeat() const { return next; }

private:
    Held holding{};
    int repeating = -1; // the direction that repeats while held, -1 none
    Clock::time_point next{};
};

template <typename Send> bool Pad::update(const Held& now, Clock::time_point at, bool paused, Send send)
{
    bool pressed = false;
    for (int input = 0; input < inputs; ++input) {
        if (now[input] && !holding[input]) {
            pressed = true;
            if (paused) {
                continue;
            }
            send(static_cast<Input>(input));
            if (input <= down) {
                repeating = input; // the latest direction repeats, as the latest key does
                next = at + repeatdelay;
            }
        }
    }
    if (repeating >= 0 && (paused || !now[repeating])) {
        repeating = -1;
    }
    if (repeating >= 0 && at >= next) {
        send(static_cast<Input>(repeating));
        // A late look sends one repeat, not a burst to catch up.
        next = std::max(next + repeatinterval, at);
    }
    holding = now;
    return pressed;
}

} // namespace pads
