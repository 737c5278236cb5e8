/*
 * Feeds the guest's commands into the key buffer, at most one key a call, keeping the rest in
 * order until the buffer is empty.
 */
#include "hosts/net/guestkeys.h"

#include <cstdint>

#include "game/play.h"
#include "hosts/cpu/computer.h"
#include "hosts/net/hosting.h"
#include "pc/pc.h"

namespace net {

namespace {

bool twoplayergame()
{
    return (play.mode == 1 || play.mode == 2) && !pc::inmenu();
}

} // namespace

void GuestKeys::type()
{
    for (const char command : hosting.takecommands()) {
        waiting.push_back(command);
    }
    // Commands are fetched before this test, so those sent outside a game are dropped, not typed
    // into the next.
    if (!twoplayergame()) {
        waiting.clear();
        return;
    }
    while (waiting.size() > mostwaiting) {
        waiting.pop_front();
    }
    if (waiting.empty() || pc::keypending()) {
        return;
    }
    std::uint8_t character = 0;
    std::uint8_t code = 0;
    if (cpu::commandkey(1, waiting.front(), character, code)) {
        pc::presskey(character, code);
    }
    waiting.pop_front();
}

} // namespace net
