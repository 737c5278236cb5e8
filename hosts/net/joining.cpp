/*
 * Keeps a peer connected to a host and collects the game stream for the game's thread. The
 * network's thread connects, sends a hello, waits for the welcome and then appends stream bytes to
 * a shared buffer; a timer notices silence and starts new attempts. After a lost connection the
 * next hello tells how far the stream had come. The game's thread reads state, news and bytes
 * under one lock, and posts its commands to the network's thread. Once the state is ended, no new
 * attempt is made.
 */
#include "hosts/net/joining.h"

#include <charconv>
#include <mutex>
#include <utility>

#include "hosts/net/session.h"
#include "hosts/net/transport.h"

namespace net {

namespace {

// The host sends at least a keepalive a second; this long without a word, the connection is lost.
constexpr auto silence = std::chrono::milliseconds(4000);
constexpr auto tickevery = std::chrono::milliseconds(250);
// After a lost connection, a new attempt this often, and for this long before the host counts
// as gone; a first join gives up sooner, when the host was never there.
constexpr auto retryevery = std::chrono::milliseconds(1000);
constexpr auto givingup = std::chrono::seconds(30);
constexpr auto firstgivingup = std::chrono::seconds(5);

Limits peerlimits()
{
    Limits limits;
    limits.largestmessage = largesthostmessage;
    limits.handshakemilliseconds = 3000;
    return limits;
}

// The closings that end the joining at once. Other codes, apart from the host's leaving, count as
// a lost connection and are tried again.
bool refusal(std::uint16_t code)
{
    return code == closewrongcode || code == closewrongversion || code == closeguesttaken ||
           code == closewatchersfull || code == closegarbage || code == closereplaced || code == closetoobig;
}

} // namespace

// Takes ADDRESS, ADDRESS:PORT or [ADDRESS]:PORT. Without a port in the text `port` is left alone,
// so the caller's default stands; on failure neither `address` nor `port` is changed.
bool parseaddress(const std::string& text, std::string& address, std::uint16_t& port, std::string& error)
{
    std::string host = text;
    std::string number;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            error = "an IPv6 address with a port is written [ADDRESS]:PORT, not " + text;
            return false;
        }
        // For "[::1]:80" the bracket closes at 4, so the host is the three characters from 1 and
        // the number starts at 6.
        host = text.substr(1, close - 1);
        number = close + 1 < text.size() ? text.substr(close + 2) : "";
        if (close + 1 < text.size() && number.empty()) {
            error = "no port after the colon in " + text;
            return false;
        }
    } else if (const std::size_t colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        // Only a text with exactly one colon is split. With more, as in "::1", it is an IPv6
        // address without a port and is kept whole.
        host = text.substr(0, colon);
        number = text.substr(colon + 1);
        if (number.empty()) {
            error = "no port after the colon in " + text;
            return false;
        }
    }
    if (host.empty()) {
        error = "no address in " + (text.empty() ? std::string("an empty argument") : text);
        return false;
    }
    for (const char c : host) {
        if (c <= ' ' || c == '/' || c == '[' || c == ']' || c == '@' || c == '?' || c == '#') {
            error = host + " is no address";
            return false;
        }
    }
    if (!number.empty()) {
        unsigned value = 0;
        const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars stops at the first character that is no digit, so the end is checked too:
        // "80x" would otherwise pass as 80.
        if (failure != std::errc{} || end != number.data() + number.size() || value == 0 || value > 65535) {
            error = "the port must be a number from 1 to 65535, not " + number;
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    address = host;
    return true;
}

// The connection itself, worked on the network's thread. The fields below the mutex are shared
// with the game's thread and need the lock; `link`, `welcomed` and the times above it belong to
// the network's thread alone and are used without it.
class Joining::Bridge : public Events {
public:
    Bridge(JoinOptions options, Waker& wake) : options(std::move(options)), wake(wake), network(*this, peerlimits()) {}

    // --- The network's thread

    void attempt()
    {
        link = network.connect(options.address, options.port);
        welcomed = false;
        // Silence is counted from the attempt; with the old time, the next tick could give up the
        // new link at once.
        heard = Clock::now();
    }

    void opened(Link opened, const std::string&) override
    {
        // An event of a link already given up must not touch the one that replaced it.
        if (opened != link) {
            return;
        }
        heard = Clock::now();
        Hello hello;
        hello.role = options.role;
        hello.code = options.code;
        {
            std::lock_guard lock(mutex);
            // All zero on a first join; later the stream and seat of the last welcome, and the
            // number of stream bytes received.
            hello.stream = stream;
            hello.offset = offset;
            hello.seat = seat;
        }
        network.send(link, encode(hello));
    }

    void received(Link from, const std::string& message, bool binary) override
    {
        if (from != link) {
            return;
        }
        heard = Clock::now();
        if (!binary) {
            fail(from, "the host sent a message that is none of network play's");
            return;
        }
        // The first message on each connection has to be the host's greeting; only after a welcome
        // are stream and keepalives taken.
        if (!welcomed) {
            Greeting greeting;
            {
                std::lock_guard lock(mutex);
                greeting = greet(message, options.role, stream, offset);
            }
            if (greeting.kind == Greeting::notawelcome) {
                fail(from, greeting.why());
                return;
            }
            std::lock_guard lock(mutex);
            if (greeting.kind != Greeting::welcomed) {
                // A new game means that the host's program this peer was with has ended.
                ended(greeting.kind == Greeting::newgame, greeting.why());
                network.close(from, closenormal, "");
                return;
            }
            stream = greeting.welcome.stream;
            seat = greeting.welcome.seat;
            welcomed = true;
            // Tested before `everjoined` is set, so that the first join gives no news.
            if (everjoined) {
                note = "joined the host again; the game goes on";
            }
            everjoined = true;
            state = State::joined;
            // The outage is over, and the next one gets its full time again.
            lost = {};
            wakeup();
            return;
        }
        switch (kindof(message)) {
        case streamkind: {
            std::lock_guard lock(mutex);
            incoming.append(message, 1, std::string::npos);
            // The first byte is the kind, not stream: a message of 1001 bytes adds 1000. The
            // offset must grow with exactly what is appended, or a rejoin would ask for the wrong
            // place.
            offset += message.size() - 1;
            break;
        }
        case keepalivekind:
            // Its work was done when `heard` was set; the game's thread has nothing to fetch and
            // is not woken.
            return;
        default:
            fail(from, "the host sent a message that is none of network play's");
            return;
        }
        wakeup();
    }

    void closed(Link gone, std::uint16_t code, const std::string& reason) override
    {
        if (gone != link) {
            return;
        }
        // Cleared first, so that a second closing of the same link is ignored.
        link = 0;
        std::lock_guard lock(mutex);
        if (state == State::ended) {
            return;
        }
        // Before the first join, nolistener is not the end: attempts go on until the shorter limit
        // has passed.
        if (code == closehostleft || (code == nolistener && everjoined)) {
            ended(true, "the host has left");
            return;
        }
        if (refusal(code)) {
            ended(false, closemeaning(code) + (reason.empty() || reason == closemeaning(code) ? "" : ": " + reason));
            return;
        }
        const auto now = Clock::now();
        // Only the first closing of an outage sets the time and the note; failed attempts after it
        // leave both, so the limit runs from the start.
        if (lost == Clock::time_point{}) {
            lost = now;
            lastreason = reason;
            if (everjoined) {
                note = "the connection to the host went (" + (reason.empty() ? closemeaning(code) : reason) +
                       "); joining again";
            }
        }
        state = State::joining;
        // Checked only when a connection closes. After a join, a failure at 29.5 s still gets a
        // new attempt a second later, and it is that attempt's failure that ends it.
        if (now - lost >= (everjoined ? std::chrono::duration_cast<Clock::duration>(givingup)
                                      : std::chrono::duration_cast<Clock::duration>(firstgivingup))) {
            ended(everjoined,
                  everjoined
                      ? "the host has left (no answer for " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - lost).count()) + " s)"
                      : "cannot reach " + options.address + " port " + std::to_string(options.port) + ": " +
                            (reason.empty() ? closemeaning(code) : reason));
            return;
        }
        retry = now + retryevery;
        wakeup();
    }

    void tick()
    {
        const auto now = Clock::now();
        bool over = false;
        {
            std::lock_guard lock(mutex);
            over = state == State::ended;
        }
        // Returning without a new timer stops the ticking for good.
        if (over) {
            return;
        }
        if (link != 0 && now - heard >= silence) {
            // Gone quiet: this connection is given up at once, without waiting for its closing.
            const Link quiet = link;
            network.close(quiet, closelost, closemeaning(closelost));
            // Called directly, to set the retry now. The lock must not be held here, since closed
            // takes it.
            closed(quiet, closelost, "no word from the host for " + std::to_string(silence.count() / 1000) + " s");
        }
        if (link == 0 && retry != Clock::time_point{} && now >= retry) {
            retry = {};
            attempt();
        }
        network.after(tickevery, [this] { tick(); });
    }

    void command(char command)
    {
        // Without a welcomed connection the command is dropped, not kept for the next one.
        if (link != 0 && welcomed) {
            network.send(link, encodecommand(command));
        }
    }

    // A connection given up on, for a reason this side found.
    void fail(Link from, const std::string& what)
    {
        // With the state ended below, a closing reported later changes nothing and this reason
        // stays.
        network.close(from, closegarbage, "not understood");
        std::lock_guard lock(mutex);
        ended(false, what);
        link = 0;
    }

    // With the lock held.
    void ended(bool left, const std::string& what)
    {
        state = State::ended;
        hostleft = left;
        why = what;
        wakeup();
    }

    void wakeup() { wake.wake(); }

    JoinOptions options;
    Waker& wake;
    Network network;
    Link link = 0;
    bool welcomed = false;
    bool everjoined = false;
    Clock::time_point heard;
    Clock::time_point lost;
    Clock::time_point retry;
    std::string lastreason;

    // Shared with the game's thread.
    mutable std::mutex mutex;
    State state = State::joining;
    bool hostleft = false;
    std::string why;
    std::string note;
    std::string incoming;
    std::uint64_t stream = 0;
    std::uint64_t offset = 0;
    std::uint64_t seat = 0;
};

Joining::Joining(JoinOptions options) : bridge(std::make_unique<Bridge>(std::move(options), wake)) {}

Joining::~Joining()
{
    leave();
}

void Joining::start()
{
    bridge->network.start();
    // Posted, so that the link and its times are touched on the network's thread from the start.
    // This first tick sets the timer for the next.
    bridge->network.post([this] {
        bridge->attempt();
        bridge->tick();
    });
}

void Joining::take(std::string& bytes)
{
    wake.take();
    std::lock_guard lock(bridge->mutex);
    // Appended to what the caller has. Only the buffer is emptied; the offset goes on counting
    // from the stream's start.
    bytes += bridge->incoming;
    bridge->incoming.clear();
}

Joining::State Joining::state() const
{
    std::lock_guard lock(bridge->mutex);
    return bridge->state;
}

bool Joining::hostleft() const
{
    std::lock_guard lock(bridge->mutex);
    return bridge->hostleft;
}

std::string Joining::why() const
{
    std::lock_guard lock(bridge->mutex);
    return bridge->why;
}

std::string Joining::news()
{
    std::lock_guard lock(bridge->mutex);
    // Each note is given once; a newer one replaces a note not yet read.
    return std::exchange(bridge->note, {});
}

void Joining::send(char command)
{
    bridge->network.post([this, command] { bridge->command(command); });
}

void Joining::leave()
{
    if (!bridge) {
        return;
    }
    {
        std::lock_guard lock(bridge->mutex);
        // An end already reached keeps its reason. Setting the state before the shutdown keeps the
        // closing from being taken for a lost connection.
        if (bridge->state != State::ended) {
            bridge->state = State::ended;
            bridge->why = "left";
        }
    }
    bridge->network.shutdown(closenormal, "the peer left", std::chrono::milliseconds(0));
}

StreamSource::More joinedstream(Joining& joining, std::function<void(const std::string& news)> say,
                                std::function<void()> sleep)
{
    // The function returned holds a reference to `joining`, which must outlive it. It gives false
    // only when the joining has ended and no bytes are left; true with no bytes means nothing yet,
    // when not waiting.
    return [&joining, say = std::move(say), sleep = std::move(sleep)](std::string& bytes, bool wait) {
        for (;;) {
            // Read before taking: bytes that came just before the end are taken with it.
            const bool ended = joining.state() == Joining::State::ended;
            joining.take(bytes);
            if (!bytes.empty()) {
                return true;
            }
            // Reached only when there are no bytes, so news waits until the stream received so far
            // has been handed over.
            if (const std::string news = joining.news(); !news.empty()) {
                say(news);
            }
            if (ended || !wait) {
                return !ended;
            }
            sleep();
        }
    };
}

} // namespace net
