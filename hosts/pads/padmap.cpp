/*
 * Turns pad inputs into key codes, fixed ones for Back and in menus and the player's own from the
 * table in play, and steadies a stick's axis between two limits.
 */
#include "hosts/pads/padmap.h"

#include "pc/keyboard.h"

namespace pads {

namespace {

constexpr int stickpushed = 16000;
constexpr int stickreleased = 12000;

} // namespace

bool pushed(int axis, bool held)
{
    // Between the limits the earlier state stands: 14000 stays pushed if it was held and stays
    // released if not.
    return axis > (held ? stickreleased : stickpushed);
}

pc::KeyCode keyfor(Input input, bool menu, const setuptype& table)
{
    if (input == back) {
        return {pc::key::escape, 0};
    }
    if (menu) {
        switch (input) {
        case left:
            return {0, pc::key::left};
        case right:
            return {0, pc::key::right};
        case up:
            return {0, pc::key::up};
        case down:
            return {0, pc::key::down};
        case a:
        case start:
            return {pc::key::enter, 0};
        default:
            return {};
        }
    }
    int command = 0;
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
        return {}; // Start has nothing to do in play
    }
    return {table.key[command][0], table.key[command][1]}; // (0, 0), no key at all, sends nothing
}

void Pad::plugged(const Held& held)
{
    // update() compares with this, so a button already down sends nothing until it is let go and
    // pressed again, and a held direction does not repeat.
    holding = held;
    repeating = -1;
}

} // namespace pads
