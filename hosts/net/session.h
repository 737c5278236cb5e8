#pragma once
// The host's side of network play, on the network's thread: who may join (the code, the version,
// one guest, a limited number of watchers), the stream each peer is sent from where it stands,
// the guest's commands at the pace a keyboard types, and the peers that are gone or do not keep up.
// It acts through a Wire and hands the game only commands and a count of who is there; nothing a
// peer sends goes anywhere else.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "hosts/net/protocol.h"
#include "hosts/net/transport.h"

namespace net {

using Clock = std::chrono::steady_clock;

// Who is there, as the host's title says it.
struct Presence {
    bool guest = false;
    std::string guestfrom;  // the guest's address
    bool guestlost = false; // a guest was there and its connection went
    unsigned watchers = 0;

    bool operator==(const Presence&) const = default;
};

// What passes between the network's thread and the game's: the guest's commands and who is there,
// one way; nothing else. Both sides lock it for a moment only.
class Exchange {
public:
    // The network's side. `wake` is called when there is news for the game.
    void setwake(std::function<void()> wake);
    void command(char command);
    void present(const Presence& presence);

    // The game's side: the commands that came since the last call, in order.
    std::deque<char> takecommands();
    // Who is there now; `changed` says whether that changed since the last call.
    Presence presence(bool& changed);

private:
    std::mutex mutex;
    std::function<void()> wake;
    std::deque<char> commands;
    Presence now;
    bool changed = false;
};

struct SessionOptions {
    std::string code; // as normalcode() gives it
    unsigned watchers = 32;
    std::uint64_t stream = 0; // this session's stream's number
    // Messages to say on one line each, as they happen (stderr).
    std::function<void(const std::string&)> say;
};

class Session {
public:
    // Between the pings to each peer; a peer not heard for `silence` is gone, or not reading.
    static constexpr auto pingevery = std::chrono::milliseconds(1000);
    static constexpr auto silence = std::chrono::milliseconds(4000);
    // A host with nothing to send sends a keepalive this often, so that a peer can tell.
    static constexpr auto keepalive = std::chrono::milliseconds(1000);
    static constexpr auto hellowithin = std::chrono::milliseconds(5000);
    // A wrong code is answered only after this long, one guess per connection.
    static constexpr auto wrongcodedelay = std::chrono::milliseconds(500);
    static constexpr std::size_t mostwaiting = 16; // connections that have not said hello
    // Stream bytes given to a connection that it has not yet handed to the system, at most; and
    // at most this many in one message.
    static constexpr std::size_t window = 512 * 1024;
    static constexpr std::size_t largeststreammessage = 256 * 1024;
    // Guest commands: as many at once, and as many a second after that, as a keyboard types.
    // Watchers, who play nothing, are given what has come at each turn, this often; a send to
    // each of them costs the host far more than the bytes it carries. Pings, keepalives and time
    // limits wait for a turn too, so that the network's thread wakes only at turns (and for what
    // the peers send) while anyone is connected, and not at all while no one is.
    static constexpr auto watcherevery = std::chrono::milliseconds(500);
    static constexpr double burst = 10;
    static constexpr double persecond = 30;
    static constexpr std::size_t mostqueued = 16;

    Session(Wire& wire, Exchange& exchange, SessionOptions options);

    void opened(Link link, const std::string& from, Clock::time_point now);
    void received(Link link, const std::string& message, bool binary, Clock::time_point now);
    void closed(Link link, std::uint16_t code, const std::string& reason);
    void answered(Link link, Clock::time_point now);
    // More of the stream: at once to the guest, if it has all before it; to watchers at their next turn.
    void publish(const std::string& bytes, Clock::time_point now);
    // The stream for peers that are behind, and at each turn (every `watcherevery`, for all peers
    // at once) the watchers' stream, pings, keepalives and time limits. True while a peer is
    // behind: then it wants calling again soon.
    bool tick(Clock::time_point now);
    // When tick() next has work: `now` while a peer is behind or the host is leaving, else at a
    // refusal's time or the next turn; never while no one is connected.
    Clock::time_point next(Clock::time_point now) const;
    // The host leaves: from now on each peer is closed with the word that the host has left as
    // soon as it has been given the whole stream; no one joins any more.
    void leave();
    // Whether the guest is there, to be sent each piece of the stream as it comes.
    bool hasguest() const { return guest != 0; }

    const std::string& stream() const { return history; }

private:
    enum class State { waiting, refused, guest, watcher };

    struct Peer {
        State state = State::waiting;
        std::string from;
        Clock::time_point since;
        Clock::time_point heard;
        Clock::time_point pinged;
        Clock::time_point sent; // the last message to it
        std::size_t offset = 0; // how much of the stream it has been given
        bool behind = false;    // then, it could not take all there was
        // A refusal waiting for its time.
        Clock::time_point refuseat;
        std::uint16_t refusecode = 0;
        std::string refusereason;
        // The guest's keys: the bucket they are paced by, and whether it has been told of a flood.
        double tokens = burst;
        Clock::time_point filled;
        bool flooded = false;
    };

    void hello(Link link, Peer& peer, const Hello& hello, Clock::time_point now);
    void command(Link link, Peer& peer, char command, Clock::time_point now);
    void refuse(Link link, Peer& peer, std::uint16_t code, const std::string& reason, const std::string& line);
    void drop(Link link, Peer& peer, std::uint16_t code, const std::string& reason, const std::string& line);
    // Gives `peer` more of the stream while its connection takes it; true if it is still behind.
    bool feed(Link link, Peer& peer, Clock::time_point now);
    void tell();
    std::string who(const Peer& peer) const;

    Wire& wire;
    Exchange& exchange;
    SessionOptions options;
    std::map<Link, Peer> peers;
    Link guest = 0;
    std::uint64_t seat = 0; // the guest's, for joining again after a lost connection
    bool guestlost = false;
    bool leaving = false;
    std::string history;    // the whole stream so far, for peers who join late
    Clock::time_point turn; // the next one, while anyone is connected
};

// A random number for streams and seats, never 0.
std::uint64_t randomnumber();

} // namespace net
