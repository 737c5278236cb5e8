#include "hosts/web/pads.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "pc/pc.h"

namespace {

// What the page gives of each pad: its index, the buttons held (the bits of pads::Input) and the
// left stick's two axes, from -32768 to 32767.
constexpr int padfields = 4;
constexpr int mostpads = 4;

// The pads the page has, into `fields`; their count.
EM_JS(int, pagepads, (int* fields, int most), { return Page.pads(fields, most); });
// How many pads the page has seen plugged in, without looking at them.
EM_JS(int, pagepadsplugged, (), { return Page.padsplugged(); });

} // namespace

namespace web {

bool Pads::poll(bool menu, bool paused)
{
    int fields[padfields * mostpads];
    const int count = pagepads(fields, mostpads);
    if (count == 0 && list.empty()) {
        return false;
    }
    const auto now = pads::Clock::now();
    lastlook = now;
    if (!tablesread) {
        // The game has read its settings by now, or has made the file with the same defaults.
        tablesread = true;
        std::memcpy(tables, setupdefaults, sizeof tables);
        std::size_t length = 0;
        readsetup("TUMBLIX.SET", tables, length);
    }
    const auto there = [&](int id) {
        for (int i = 0; i < count; ++i) {
            if (fields[padfields * i] == id) {
                return i;
            }
        }
        return -1;
    };
    bool pressed = false;
    // Pulled out: its player's place is free for the next pad.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Pad& pad) { return there(pad.id) < 0; }), list.end());
    for (int i = 0; i < count; ++i) {
        const int* pad = fields + padfields * i;
        pads::Held held{};
        for (int input = 0; input < pads::inputs; ++input) {
            held[input] = (pad[1] >> input & 1) != 0;
        }
        const auto known = std::find_if(list.begin(), list.end(), [&](const Pad& p) { return p.id == pad[0]; });
        const auto stick = [&](const pads::Pad& state) {
            const pads::Held& was = state.held();
            held[pads::left] = held[pads::left] || pads::pushed(-pad[2], was[pads::left]);
            held[pads::right] = held[pads::right] || pads::pushed(pad[2], was[pads::right]);
            held[pads::up] = held[pads::up] || pads::pushed(-pad[3], was[pads::up]);
            held[pads::down] = held[pads::down] || pads::pushed(pad[3], was[pads::down]);
        };
        if (known == list.end()) {
            if (list.size() == 2) {
                continue;
            }
            const int player = !list.empty() && list.front().player == 0 ? 1 : 0;
            Pad fresh{pad[0], player, {}};
            stick(fresh.state);
            fresh.state.plugged(held);
            // Player 1's pad first.
            list.insert(player == 0 ? list.begin() : list.end(), fresh);
            continue;
        }
        stick(known->state);
        const setuptype& table = tables[known->player];
        pressed = known->state.update(held, now, paused, [&](pads::Input input) {
            if (const pc::KeyCode key = pads::keyfor(input, menu, table); key.character != 0 || key.code != 0) {
                pc::presskey(key.character, key.code);
            }
        }) || pressed;
    }
    return pressed;
}

bool Pads::any() const
{
    return !list.empty() || pagepadsplugged() != 0;
}

pads::Clock::time_point Pads::wake() const
{
    if (list.empty()) {
        return any() ? lastlook + pads::look : pads::Clock::time_point::max();
    }
    auto when = lastlook + pads::look;
    for (const Pad& pad : list) {
        if (pad.state.repeats()) {
            when = std::min(when, pad.state.nextrepeat());
        }
    }
    return when;
}

} // namespace web
