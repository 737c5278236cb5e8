#include "hosts/net/hosting.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "hosts/net/joincode.h"

namespace net {

namespace {

// Ticks this often while a peer is behind the stream, and otherwise when the session has work.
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
// publishes, handed over under a lock. The game wakes this thread for the stream only while the
// guest is there to be sent it at once; otherwise it waits for the session's next turn, or for
// whatever happens first, and no one there means no wakes at all.
class Hosting::Bridge : public Events {
public:
    Bridge(Exchange& exchange, const HostOptions& options)
        : network(*this, hostlimits()),
          session(network, exchange, {options.code, options.watchers, 0, [](const std::string& line) {
                                          std::fprintf(stderr, "tumblix: %s\n", line.c_str());
                                      }})
    {}

    void opened(Link link, const std::string& from) override
    {
        session.opened(link, from, Clock::now());
        settle();
    }
    void received(Link link, const std::string& message, bool binary) override
    {
        session.received(link, message, binary, Clock::now());
        settle();
    }
    void closed(Link link, std::uint16_t code, const std::string& reason) override
    {
        session.closed(link, code, reason);
        settle();
    }
    void answered(Link link) override { session.answered(link, Clock::now()); }

    void tick()
    {
        ++ticks;
        takepending();
        session.tick(Clock::now());
        settle();
    }

    void leave()
    {
        session.leave();
        settle();
    }

    // The game's thread.
    void publish(const std::string& bytes)
    {
        bool post = false;
        {
            std::lock_guard lock(mutex);
            pending += bytes;
            post = guestthere && !posted;
            posted = posted || post;
        }
        if (post) {
            network.post([this] {
                {
                    std::lock_guard lock(mutex);
                    posted = false;
                }
                settle();
            });
        }
    }

    Network network;
    Session session;
    std::atomic<std::uint64_t> ticks{0};

private:
    void takepending()
    {
        std::string bytes;
        {
            std::lock_guard lock(mutex);
            bytes.swap(pending);
        }
        if (!bytes.empty()) {
            session.publish(bytes, Clock::now());
        }
    }

    // After anything that may change who is there or what is due. The flag goes first: stream
    // published after it wakes this thread, and stream published before it is taken here.
    void settle()
    {
        guestthere = session.hasguest();
        takepending();
        const Clock::time_point now = Clock::now();
        const Clock::time_point at = session.next(now);
        if (at >= armed) {
            return; // that, or something earlier, is on its way
        }
        armed = at;
        const std::uint64_t timer = ++timers;
        const auto delay = at <= now ? catchupevery : std::chrono::ceil<std::chrono::milliseconds>(at - now);
        network.after(delay, [this, timer] {
            if (timer == timers) {
                armed = Clock::time_point::max();
                tick();
            }
        });
    }

    std::mutex mutex;
    std::string pending; // published, not yet handed to the session
    bool posted = false; // a wake for it is on its way
    std::atomic<bool> guestthere{false};
    // The one timer that counts, and when it goes off; those armed before it do nothing.
    Clock::time_point armed = Clock::time_point::max();
    std::uint64_t timers = 0;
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
    bridge->network.post([this] { bridge->leave(); });
    bridge->network.shutdown(closehostleft, closemeaning(closehostleft), leavepatience);
}

} // namespace net
