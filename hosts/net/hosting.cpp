#include "hosts/net/hosting.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "hosts/net/joincode.h"

namespace net {

namespace {

// Ticks this often, and this often while a peer is behind the stream.
constexpr auto tickevery = std::chrono::milliseconds(100);
constexpr auto catchupevery = std::chrono::milliseconds(5);
// Leaving, the host gives its peers this long to take the rest of the stream and the goodbye.
constexpr auto leavepatience = std::chrono::milliseconds(3000);

Limits hostlimits()
{
    Limits limits;
    limits.largestmessage = largestpeermessage;
    return limits;
}

} // namespace

// The network's events, handed to the session on the network's thread, and the stream the game
// publishes, handed over under a lock.
class Hosting::Bridge : public Events {
public:
    Bridge(Exchange& exchange, const HostOptions& options)
        : network(*this, hostlimits()),
          session(network, exchange, {options.code, options.watchers, 0, [](const std::string& line) {
                                          std::fprintf(stderr, "tumblix: %s\n", line.c_str());
                                      }})
    {}

    void opened(Link link, const std::string& from) override { session.opened(link, from, Clock::now()); }
    void received(Link link, const std::string& message, bool binary) override
    {
        session.received(link, message, binary, Clock::now());
    }
    void closed(Link link, std::uint16_t code, const std::string& reason) override
    {
        session.closed(link, code, reason);
    }
    void answered(Link link) override { session.answered(link, Clock::now()); }

    void tick()
    {
        ++ticks;
        const bool behind = session.tick(Clock::now());
        network.after(behind ? catchupevery : tickevery, [this] { tick(); });
    }

    void publish(const std::string& bytes)
    {
        bool post = false;
        {
            std::lock_guard lock(mutex);
            post = pending.empty();
            pending += bytes;
        }
        if (post) {
            network.post([this] {
                std::string bytes;
                {
                    std::lock_guard lock(mutex);
                    bytes.swap(pending);
                }
                session.publish(bytes, Clock::now());
            });
        }
    }

    Network network;
    Session session;
    std::mutex mutex;
    std::string pending;
    std::atomic<std::uint64_t> ticks{0};
};

Hosting::Hosting(HostOptions options) : options(std::move(options))
{
    if (this->options.code.empty()) {
        this->options.code = makecode();
    }
    bridge = std::make_unique<Bridge>(exchange, this->options);
    exchange.setwake([this] { wake.wake(); });
}

Hosting::~Hosting()
{
    finish();
}

bool Hosting::start(std::string& error)
{
    if (!bridge->network.listen(options.bind, options.port, error)) {
        return false;
    }
    addresses = options.bind.empty() ? localaddresses() : std::vector<std::string>{options.bind};
    bridge->network.start();
    bridge->network.post([this] { bridge->tick(); });
    started = true;
    return true;
}

std::uint16_t Hosting::port() const
{
    return bridge->network.port();
}

std::uint64_t Hosting::ticks() const
{
    return bridge->ticks;
}

namespace {

std::string withport(const std::string& address, std::uint16_t port)
{
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

} // namespace

std::string Hosting::invitation() const
{
    std::string list;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ", ") + address;
    }
    const std::string first = addresses.empty() ? "ADDRESS" : addresses.front();
    return "hosting on port " + std::to_string(port()) + " (" + list + "); join with: tumblix --join " +
           withport(first, port()) + " " + options.code;
}

std::string Hosting::title(const Presence& presence) const
{
    const std::string first = addresses.empty() ? "ADDRESS" : addresses.front();
    std::string title = "TUMBLIX - hosting: tumblix --join " + withport(first, port()) + " " + options.code;
    title += presence.guest       ? " - player 2 is " + presence.guestfrom
             : presence.guestlost ? " - player 2's connection was lost"
                                  : " - no player 2";
    if (presence.watchers > 0) {
        title += ", " + std::to_string(presence.watchers) + (presence.watchers == 1 ? " watcher" : " watchers");
    }
    return title;
}

void Hosting::publish(const std::string& bytes)
{
    if (started) {
        bridge->publish(bytes);
    }
}

void Hosting::finish()
{
    if (!started) {
        return;
    }
    started = false;
    bridge->network.post([this] { bridge->session.leave(); });
    bridge->network.shutdown(closehostleft, closemeaning(closehostleft), leavepatience);
}

} // namespace net
