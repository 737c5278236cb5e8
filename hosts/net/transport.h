#pragma once
// WebSocket connections (RFC 6455) on a thread of their own: a host listens, a peer connects.
// Everything the handlers do, and every call on a link, happens on that thread; post() is the way
// in from any other. Binary messages only, TCP without Nagle's delay, no extensions. The library
// underneath is websocketpp on standalone asio; only transport.cpp sees it (it is built as C++17,
// the newest its headers take), so this header keeps to C++17 too.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// One connection, by a number that is never used again.
using Link = std::uint64_t;

// What a session does with its connections; the network below, or a test's stand-in.
class Wire {
public:
    virtual ~Wire() = default;
    virtual void send(Link link, const std::string& message) = 0;
    // Bytes given to send() that the connection has not yet handed to the system.
    virtual std::size_t buffered(Link link) = 0;
    virtual void close(Link link, std::uint16_t code, const std::string& reason) = 0;
    virtual void ping(Link link) = 0;
};

// The code closed() gives for a connection that could not be made because nothing listens there.
inline constexpr std::uint16_t nolistener = 4999;

// What the network tells, on its thread.
class Events {
public:
    virtual ~Events() = default;
    // A connection is open: accepted (`from` is the peer's address) or, for connect(), made.
    virtual void opened(Link link, const std::string& from) = 0;
    // A whole message; `binary` false for a text message, which is none of ours.
    virtual void received(Link link, const std::string& message, bool binary) = 0;
    // The connection is gone, or connect() could not make it: with the code and reason the other
    // side closed with (1009 when this side closed it for a message too long), or 1006 and what
    // went wrong when there was no closing handshake.
    virtual void closed(Link link, std::uint16_t code, const std::string& reason) = 0;
    // The answer to a ping came.
    virtual void answered(Link) {}
};

struct Limits {
    std::size_t largestmessage = 1u << 20; // a longer one closes the connection with 1009
    long handshakemilliseconds = 5000;     // to open (TCP and the upgrade) and to close
};

class Network : public Wire {
public:
    Network(Events& events, const Limits& limits);
    ~Network() override; // stops the thread if it runs; open connections are dropped
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Before start(): listens on `address` (empty for every address of the machine, IPv6 and
    // IPv4), port `port` (0 for one the system picks). False with `error` when it cannot.
    bool listen(const std::string& address, std::uint16_t port, std::string& error);
    std::uint16_t port() const;
    // Starts the thread.
    void start();
    // Runs `work` on the network's thread, from any thread.
    void post(std::function<void()> work);
    // Takes no more connections, gives those open `patience` to be closed by their owners, closes
    // what is left with `code` and `reason`, and stops the thread. From any thread but the
    // network's; once.
    void shutdown(std::uint16_t code, const std::string& reason, std::chrono::milliseconds patience);

    // The rest only on the network's thread.
    // A new connection to ws://`host`:`port`/; opened() or closed() says how it went.
    Link connect(const std::string& host, std::uint16_t port);
    // Runs `work` after `delay`, once.
    void after(std::chrono::milliseconds delay, std::function<void()> work);
    void send(Link link, const std::string& message) override;
    std::size_t buffered(Link link) override;
    void close(Link link, std::uint16_t code, const std::string& reason) override;
    void ping(Link link) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

// The machine's own addresses a friend could reach it at: IPv4 first, then IPv6, without the
// loopback ones (which come last, when there is nothing else).
std::vector<std::string> localaddresses();

} // namespace net
