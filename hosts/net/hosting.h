#pragma once
// Hosting a game: the network's thread with its session, seen from the game's thread. The game's
// side hands over the stream as the recorder writes it and takes the guest's commands and who is
// there; it never waits for the network.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hosts/net/session.h"
#include "hosts/net/waker.h"

namespace net {

struct HostOptions {
    std::string bind;                 // the address to listen on; empty for all of them
    std::uint16_t port = defaultport; // 0 lets the system choose
    std::string code;                 // empty for a new random one
    unsigned watchers = 32;
};

class Hosting {
public:
    explicit Hosting(HostOptions options);
    ~Hosting();
    Hosting(const Hosting&) = delete;
    Hosting& operator=(const Hosting&) = delete;

    // Listens and starts the network's thread. False with `error` (one line) when it cannot.
    bool start(std::string& error);
    std::uint16_t port() const;
    const std::string& code() const { return options.code; }
    // "hosting on port P (ADDRESS, ...); join with: tumblix --join ADDRESS:P CODE"
    std::string invitation() const;
    // The same, short enough for a window's title.
    std::string title(const Presence& presence) const;

    // The game's thread. More of the stream, as the recorder writes it.
    void publish(const std::string& bytes);
    std::deque<char> takecommands() { return exchange.takecommands(); }
    Presence presence(bool& changed) { return exchange.presence(changed); }
    Waker& waker() { return wake; }
    // How many times the network's thread has looked at its peers so far: at each turn while
    // each has all there is, more often while one is behind, never while no one is there.
    std::uint64_t ticks() const;
    // The host leaves: each peer gets the rest of the stream, for a moment at most, and then the
    // word that the host has left; the network stops. Once; also done when the object goes.
    void finish();

private:
    class Bridge;

    HostOptions options;
    std::vector<std::string> addresses;
    Exchange exchange;
    Waker wake;
    std::unique_ptr<Bridge> bridge;
    bool started = false;
};

} // namespace net
