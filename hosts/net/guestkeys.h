#pragma once
// The guest's commands, on the host: typed into the key buffer as the host's own player-2 keys,
// one at a time when the buffer is empty, so that the game reads them as a player's at the
// keyboard (the name entry, the banner and the shop included) and a key of the host's own is
// never crowded out. Only while a two-player game is on: the guest never works the menus.

#include <cstddef>
#include <deque>

namespace net {

class Hosting;

class GuestKeys {
public:
    // More than this many waiting (the game is not reading keys), the oldest go.
    static constexpr std::size_t mostwaiting = 16;

    explicit GuestKeys(Hosting& hosting) : hosting(hosting) {}

    // The game's thread, whenever the host has control: takes what came and types the next key.
    void type();

private:
    Hosting& hosting;
    std::deque<char> waiting;
};

} // namespace net
