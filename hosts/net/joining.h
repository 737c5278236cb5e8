#pragma once
// Joining a hosted game, as its guest or as a watcher: the network's thread keeps the connection
// (and makes it again when it goes, carrying on where the stream stopped), and hands the game's
// thread the host's stream as it comes. The guest's commands go the other way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hosts/net/protocol.h"
#include "hosts/net/streamsource.h"
#include "hosts/net/waker.h"

namespace net {

struct JoinOptions {
    std::string address;
    std::uint16_t port = defaultport;
    std::string code;
    Role role = Role::watcher;
};

// "ADDRESS", "ADDRESS:PORT", "[IPv6]:PORT" or a bare IPv6 address into `address` and `port`
// (left as it is when the text names none). False, with `error`, for anything else.
bool parseaddress(const std::string& text, std::string& address, std::uint16_t& port, std::string& error);

class Joining {
public:
    enum class State {
        joining, // not yet welcomed (or not again, after a lost connection)
        joined,  // the stream comes
        ended,   // for good: see `why`
    };

    explicit Joining(JoinOptions options);
    ~Joining();
    Joining(const Joining&) = delete;
    Joining& operator=(const Joining&) = delete;

    // Starts the network's thread and the first attempt to join.
    void start();

    // The game's thread. Appends the stream bytes that came since the last call to `bytes`.
    void take(std::string& bytes);
    State state() const;
    // Once ended: whether because the host has left (the normal end of watching), rather than
    // refused or unreachable; and what to say, on one line.
    bool hostleft() const;
    std::string why() const;
    // A word to say on stderr since the last call (the connection went, it is back), or empty.
    std::string news();
    // The guest's command, sent if the connection is there.
    void send(char command);
    // Leaves: the host hears that the peer left. The network stops.
    void leave();
    Waker& waker() { return wake; }

private:
    class Bridge;
    std::unique_ptr<Bridge> bridge;
    Waker wake;
};

// The stream a peer's StreamSource reads: what `joining` hands over, with each word of its news
// given to `say` as it comes; where nothing has come and the source would wait, `sleep` waits
// (until the joining's waker is woken, or a while) and it looks again.
StreamSource::More joinedstream(Joining& joining, std::function<void(const std::string& news)> say,
                                std::function<void()> sleep);

} // namespace net
