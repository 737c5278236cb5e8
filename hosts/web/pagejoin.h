#pragma once
// Joining a hosted game from the page, as its guest or as a watcher: the page holds the WebSocket
// (the browser's own), this side speaks network play over it. The connection is made again when it
// goes, carrying on where the stream stopped, as the desktop's peers do. Everything happens on the
// game's thread, at its waits: the page only queues what the connection heard.

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/net/protocol.h"

namespace web {

class PageJoin {
public:
    enum class State {
        joining, // not yet welcomed (or not again, after a lost connection)
        joined,  // the stream comes
        ended,   // for good: see why()
    };

    // `where` is the host as the player wrote it, for the words on the page.
    PageJoin(net::Role role, std::string code, std::string where);

    // The first attempt.
    void start();
    // Handles what the connection heard and appends the stream's bytes that came to `bytes`.
    void take(std::string& bytes);
    State state() const { return now; }
    // Once ended: whether because the host has left, rather than refused or unreachable; and what
    // to say, on one line.
    bool hostleft() const { return left; }
    const std::string& why() const { return reason; }
    // A word for the page since the last call (the connection went, it is back), or empty.
    std::string news();
    // The guest's command, sent if the connection is there.
    void send(char command);
    // The peer leaves: the host hears so.
    void leave();

private:
    void attempt();
    void opened();
    void received(std::string_view message, bool binary);
    void closed(std::uint16_t code, const std::string& said);
    void fail(const std::string& what);
    void end(bool hostleft, const std::string& what);

    net::Role role;
    std::string code;
    std::string where;
    State now = State::joining;
    bool left = false;
    std::string reason;
    std::string note;
    std::string incoming;
    bool connected = false; // a connection is open or being made
    bool welcomed = false;
    bool everjoined = false;
    double heard = 0; // the page's clock, in milliseconds
    double lost = 0;  // when the connection went, 0 while it is there
    double retry = 0; // when to try again, 0 for no attempt waiting
    std::uint64_t stream = 0;
    std::uint64_t offset = 0;
    std::uint64_t seat = 0;
};

} // namespace web
