// Network play without a network: the messages and the join code, and the host's session driven
// through a stand-in for the connections, on a clock of the test's own.

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "hosts/net/joincode.h"
#include "hosts/net/joining.h"
#include "hosts/net/protocol.h"
#include "hosts/net/session.h"
#include "hosts/net/waker.h"

namespace {

using namespace std::chrono_literals;
using net::Clock;
using net::Link;

TEST(NetMessages, EachReadsBackWhatWasWritten)
{
    net::Hello hello;
    hello.role = net::Role::guest;
    hello.code = "baba-dede-fifi-gogo";
    hello.stream = 0x0102030405060708u;
    hello.offset = 12345;
    hello.seat = 99;
    const std::optional<net::Hello> read = net::readhello(net::encode(hello));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role, net::Role::guest);
    EXPECT_EQ(read->code, hello.code);
    EXPECT_EQ(read->stream, hello.stream);
    EXPECT_EQ(read->offset, 12345u);
    EXPECT_EQ(read->seat, 99u);

    net::Welcome welcome;
    welcome.role = net::Role::watcher;
    welcome.stream = 7;
    welcome.offset = 1u << 20;
    const std::optional<net::Welcome> back = net::readwelcome(net::encode(welcome));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stream, 7u);
    EXPECT_EQ(back->offset, 1u << 20);

    for (char command = 0; command <= 4; ++command) {
        EXPECT_EQ(net::readcommand(net::encodecommand(command)), command);
    }
    EXPECT_EQ(net::encodestream("abc"), "\x82"
                                        "abc");
}

TEST(NetMessages, MalformedOnesAreNone)
{
    net::Hello hello;
    hello.code = "baba-dede-fifi-gogo";
    const std::string good = net::encode(hello);
    // Every message cut short, and one byte too long.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(net::readhello(good.substr(0, length))) << length;
    }
    EXPECT_FALSE(net::readhello(good + '\0'));
    std::string role = good;
    role[5] = 3;
    EXPECT_FALSE(net::readhello(role));
    std::string longcode = good;
    longcode[6] = static_cast<char>(net::largestcode + 1);
    EXPECT_FALSE(net::readhello(longcode));
    EXPECT_FALSE(net::readhello(net::encodecommand(0)));

    // Another version reads, with only its version, for the refusal to name it.
    std::string later = "\x01";
    later += std::string("\x02\x00\x00\x00", 4) + "anything at all";
    const std::optional<net::Hello> other = net::readhello(later);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->version, 2u);

    net::Welcome welcome;
    std::string wrongversion = net::encode(welcome);
    wrongversion[1] = 9;
    EXPECT_FALSE(net::readwelcome(wrongversion));
    EXPECT_FALSE(net::readwelcome(net::encode(welcome).substr(0, 10)));

    for (const std::string& command : {std::string("\x02\x05", 2), std::string("\x02", 1),
                                       std::string("\x02\x00\x00", 3), std::string("\x01\x00", 2)}) {
        EXPECT_FALSE(net::readcommand(command));
    }
}

// A peer takes the host's first answer by what it holds: new to the game, it must be given the
// stream from its start; back after a lost connection, the same stream from where it stopped.
TEST(NetMessages, AWelcomeIsTakenOnlyToWhereThePeerStands)
{
    const auto welcome = [](net::Role role, std::uint64_t stream, std::uint64_t offset) {
        net::Welcome welcome;
        welcome.role = role;
        welcome.stream = stream;
        welcome.offset = offset;
        welcome.seat = 5;
        return net::encode(welcome);
    };
    using G = net::Greeting;
    const struct {
        const char* what;
        std::string message;
        std::uint64_t stream, offset; // what the peer holds
        G::Kind kind;
    } cases[] = {
        {"new, from the start", welcome(net::Role::guest, 7, 0), 0, 0, G::welcomed},
        {"back where it stopped", welcome(net::Role::guest, 7, 900), 7, 900, G::welcomed},
        {"new, from the middle", welcome(net::Role::guest, 7, 900), 0, 0, G::notfromstart},
        {"back, another stream", welcome(net::Role::guest, 8, 0), 7, 900, G::newgame},
        {"back, another offset", welcome(net::Role::guest, 7, 0), 7, 900, G::newgame},
        {"another role", welcome(net::Role::watcher, 7, 0), 0, 0, G::notawelcome},
        {"no welcome at all", net::encodekeepalive(), 0, 0, G::notawelcome},
    };
    for (const auto& c : cases) {
        const G greeting = net::greet(c.message, net::Role::guest, c.stream, c.offset);
        EXPECT_EQ(greeting.kind, c.kind) << c.what;
        EXPECT_EQ(greeting.why().empty(), c.kind == G::welcomed) << c.what;
        if (c.kind == G::welcomed) {
            EXPECT_EQ(greeting.welcome.stream, 7u) << c.what;
            EXPECT_EQ(greeting.welcome.seat, 5u) << c.what;
        }
    }
}

TEST(NetJoinCode, NewCodesAreCodesAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string code = net::makecode();
        EXPECT_EQ(net::normalcode(code), code);
        EXPECT_EQ(code.size(), 19u);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(NetJoinCode, TypedCodesAreReadAsTheHostWroteThem)
{
    const struct {
        const char* typed;
        const char* normal; // null: no code
    } cases[] = {
        {"baba-dede-fifi-gogo", "baba-dede-fifi-gogo"},
        {"BABA DEDE FIFI GOGO", "baba-dede-fifi-gogo"},
        {"babadedefifigogo", "baba-dede-fifi-gogo"},
        {"ba.ba_de de-fifi gogo", "baba-dede-fifi-gogo"},
        {"baba-dede-fifi-gog", nullptr},   // a letter short
        {"baba-dede-fifi-gogoo", nullptr}, // one too many
        {"abab-dede-fifi-gogo", nullptr},  // a vowel where a consonant goes
        {"baba-dede-fifi-gugo", nullptr},  // u is no vowel of the code
        {"baba-dede-fifi-go9o", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> normal = net::normalcode(c.typed);
        if (c.normal == nullptr) {
            EXPECT_FALSE(normal) << c.typed;
        } else {
            EXPECT_EQ(normal, c.normal) << c.typed;
        }
    }
    EXPECT_TRUE(net::samecode("baba-dede-fifi-gogo", "baba-dede-fifi-gogo"));
    EXPECT_FALSE(net::samecode("baba-dede-fifi-gogo", "baba-dede-fifi-goga"));
    EXPECT_FALSE(net::samecode("baba-dede-fifi-gogo", "baba-dede-fifi-gog"));
}

bool readable(const net::Waker& waker)
{
    pollfd fd{waker.fd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

// The game's thread takes its wakes once a pass, and sleeps on the descriptor between: a wake is
// never lost, and none leaves the descriptor readable once taken, which would turn each sleep
// after it into a spin.
TEST(NetWaker, EachWakeIsTakenAndNoneLeavesTheSleepWoken)
{
    net::Waker waker;
    ASSERT_GE(waker.fd(), 0);
    EXPECT_FALSE(waker.take());
    EXPECT_FALSE(readable(waker));
    waker.wake();
    waker.wake();
    EXPECT_TRUE(readable(waker));
    EXPECT_TRUE(waker.take());
    EXPECT_FALSE(readable(waker));
    EXPECT_FALSE(waker.take());

    // A wake from another thread while the game takes, round after round, its flag and its byte
    // crossing the take in every order. Once that thread has woken and the game has taken what
    // came, each round must leave nothing to read and nothing untaken.
    std::atomic<int> go{-1};
    std::atomic<int> woke{-1};
    std::thread network([&] {
        for (int round = 0; round < 20000; ++round) {
            while (go.load() != round) {
                std::this_thread::yield();
            }
            waker.wake();
            woke = round;
        }
    });
    int lost = 0;
    int leftreadable = 0;
    for (int round = 0; round < 20000; ++round) {
        bool taken = false;
        go = round;
        while (woke.load() != round) {
            taken = waker.take() || taken;
            std::this_thread::yield();
        }
        taken = waker.take() || taken;
        lost += taken ? 0 : 1;
        leftreadable += readable(waker) ? 1 : 0;
    }
    network.join();
    EXPECT_EQ(lost, 0) << "rounds whose wake was never taken";
    EXPECT_EQ(leftreadable, 0) << "rounds that left a byte behind with no wake to read it";
    waker.wake();
    EXPECT_TRUE(waker.take()) << "a wake after the race is taken as any other";
    EXPECT_FALSE(readable(waker));
}

TEST(NetAddress, AddressesAndPortsAsTyped)
{
    const struct {
        const char* text;
        const char* address; // null: refused
        std::uint16_t port;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5", net::defaultport},
        {"192.168.1.5:8000", "192.168.1.5", 8000},
        {"example.org:80", "example.org", 80},
        {"[::1]:9000", "::1", 9000},
        {"[::1]", "::1", net::defaultport},
        {"fe80::1", "fe80::1", net::defaultport},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:12x", nullptr, 0},
        {":80", nullptr, 0},
        {"[::1]x", nullptr, 0},
        {"a/b:80", nullptr, 0},
    };
    for (const auto& c : cases) {
        std::string address;
        std::uint16_t port = net::defaultport;
        std::string error;
        const bool parsed = net::parseaddress(c.text, address, port, error);
        if (c.address == nullptr) {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_FALSE(error.empty());
        } else {
            ASSERT_TRUE(parsed) << c.text << ": " << error;
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
        }
    }
}

// The connections, as the session sees them: what it sent and closed, and how much each holds.
class FakeWire : public net::Wire {
public:
    void send(Link link, const std::string& message) override
    {
        sent[link].push_back(message);
        held[link] += message.size();
    }
    std::size_t buffered(Link link) override { return held[link]; }
    void close(Link link, std::uint16_t code, const std::string& reason) override
    {
        closes[link] = code;
        reasons[link] = reason;
    }
    void ping(Link link) override { ++pings[link]; }

    // The stream bytes a link was sent, after its welcome.
    std::string stream(Link link) const
    {
        std::string bytes;
        const auto found = sent.find(link);
        if (found == sent.end()) {
            return bytes;
        }
        for (const std::string& message : found->second) {
            if (net::kindof(message) == net::streamkind) {
                bytes += message.substr(1);
            }
        }
        return bytes;
    }
    std::optional<net::Welcome> welcome(Link link) const
    {
        const auto found = sent.find(link);
        if (found == sent.end() || found->second.empty()) {
            return std::nullopt;
        }
        return net::readwelcome(found->second.front());
    }

    std::map<Link, std::vector<std::string>> sent;
    std::map<Link, std::size_t> held;
    std::map<Link, std::uint16_t> closes;
    std::map<Link, std::string> reasons;
    std::map<Link, int> pings;
};

const char code[] = "baba-dede-fifi-gogo";

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : session(wire, exchange, {code, 2, 42, [this](const std::string& line) { lines.push_back(line); }})
    {}

    // A connection that says hello as `role` with `typed`, at the test's present.
    void join(Link link, net::Role role, const std::string& typed = code, std::uint64_t stream = 0,
              std::uint64_t offset = 0, std::uint64_t seat = 0)
    {
        session.opened(link, "10.0.0." + std::to_string(link), now);
        net::Hello hello;
        hello.role = role;
        hello.code = typed;
        hello.stream = stream;
        hello.offset = offset;
        hello.seat = seat;
        session.received(link, net::encode(hello), true, now);
    }

    void pass(Clock::duration duration)
    {
        now += duration;
        session.tick(now);
    }

    FakeWire wire;
    net::Exchange exchange;
    std::vector<std::string> lines;
    net::Session session;
    Clock::time_point now = Clock::time_point() + 1h;
};

TEST_F(SessionTest, PeersGetTheWholeStreamFromTheStartAndThenAsItComes)
{
    session.publish("header+first", now);
    join(1, net::Role::guest);
    join(2, net::Role::watcher);
    session.publish("|more", now);
    EXPECT_EQ(wire.stream(1), "header+first|more") << "the guest at once";
    EXPECT_EQ(wire.stream(2), "header+first") << "a watcher at its next turn";
    // Ticks come far more often than a watcher's turns, which are what it costs the host.
    const std::size_t messages = wire.sent[2].size();
    pass(net::Session::watcherevery / 5);
    pass(net::Session::watcherevery / 5);
    EXPECT_EQ(wire.sent[2].size(), messages) << "a watcher between its turns";
    pass(net::Session::watcherevery);
    for (const Link link : {1, 2}) {
        const auto welcome = wire.welcome(link);
        ASSERT_TRUE(welcome);
        EXPECT_EQ(welcome->stream, 42u);
        EXPECT_EQ(welcome->offset, 0u);
        EXPECT_EQ(wire.stream(link), "header+first|more");
        EXPECT_FALSE(wire.closes.count(link));
    }
    EXPECT_NE(wire.welcome(1)->seat, 0u);
    EXPECT_EQ(wire.welcome(2)->seat, 0u);
    bool changed = false;
    const net::Presence presence = exchange.presence(changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(presence.guest);
    EXPECT_EQ(presence.guestfrom, "10.0.0.1");
    EXPECT_EQ(presence.watchers, 1u);
}

TEST_F(SessionTest, RefusalsCloseWithTheirCodeAndSayOneLine)
{
    const auto hellowith = [](std::uint32_t version) {
        std::string message = "\x01";
        for (int i = 0; i < 4; ++i) {
            message += static_cast<char>(version >> (8 * i));
        }
        return message;
    };
    join(1, net::Role::guest);
    join(2, net::Role::watcher);
    join(3, net::Role::watcher);
    const struct {
        const char* what;
        std::string message;
        bool binary;
        std::uint16_t code;
    } cases[] = {
        {"another version", hellowith(2), true, net::closewrongversion},
        {"garbage", "\xff\xfe garbage", true, net::closegarbage},
        {"a text message", "hello", false, net::closegarbage},
        {"a command before any hello", net::encodecommand(0), true, net::closegarbage},
    };
    Link link = 10;
    for (const auto& c : cases) {
        lines.clear();
        session.opened(link, "10.0.1.1", now);
        session.received(link, c.message, c.binary, now);
        EXPECT_EQ(wire.closes[link], c.code) << c.what;
        EXPECT_EQ(lines.size(), 1u) << c.what;
        ++link;
    }

    lines.clear();
    join(20, net::Role::guest); // a second guest
    EXPECT_EQ(wire.closes[20], net::closeguesttaken);
    join(21, net::Role::watcher); // a third watcher, of two at most
    EXPECT_EQ(wire.closes[21], net::closewatchersfull);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("second guest"), std::string::npos) << lines[0];
    EXPECT_FALSE(wire.welcome(20));

    // A wrong code is answered only after a while: one guess per connection, slowly.
    lines.clear();
    join(30, net::Role::watcher, "baba-dede-fifi-goga");
    EXPECT_FALSE(wire.closes.count(30));
    pass(net::Session::wrongcodedelay / 2);
    EXPECT_FALSE(wire.closes.count(30));
    pass(net::Session::wrongcodedelay);
    EXPECT_EQ(wire.closes[30], net::closewrongcode);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(wire.stream(30).empty());

    // Nothing that was refused reached the game.
    EXPECT_TRUE(exchange.takecommands().empty());
    EXPECT_FALSE(wire.closes.count(1));
}

TEST_F(SessionTest, ConnectionsThatSayNothingAreLimitedAndTimedOut)
{
    for (Link link = 1; link <= net::Session::mostwaiting; ++link) {
        session.opened(link, "10.0.2.1", now);
    }
    session.opened(100, "10.0.2.1", now);
    EXPECT_EQ(wire.closes[100], net::closebusy);
    EXPECT_FALSE(wire.closes.count(1));
    pass(net::Session::hellowithin);
    for (Link link = 1; link <= net::Session::mostwaiting; ++link) {
        EXPECT_EQ(wire.closes[link], net::closenohello);
    }
}

TEST_F(SessionTest, TheGuestWithItsSeatJoinsAgainAndTakesOverItsOldConnection)
{
    session.publish("0123456789", now);
    join(1, net::Role::guest);
    const std::uint64_t seat = wire.welcome(1)->seat;
    // Joining again from where its stream stopped, before the host has noticed the old one went.
    join(2, net::Role::guest, code, 42, 4, seat);
    EXPECT_EQ(wire.closes[1], net::closereplaced);
    ASSERT_TRUE(wire.welcome(2));
    EXPECT_EQ(wire.welcome(2)->offset, 4u);
    EXPECT_EQ(wire.welcome(2)->seat, seat);
    EXPECT_EQ(wire.stream(2), "456789");
    // The old one's closing says nothing of the guest, which is still there.
    lines.clear();
    session.closed(1, net::closereplaced, "");
    EXPECT_TRUE(lines.empty());
    bool changed = false;
    EXPECT_TRUE(exchange.presence(changed).guest);

    // Without the seat, or with another, it is a second guest.
    join(3, net::Role::guest, code, 42, 4, seat + 1);
    EXPECT_EQ(wire.closes[3], net::closeguesttaken);

    // Lost, the seat is free: the title says so, and a new guest takes it with a new seat.
    session.closed(2, 1006, "End of File");
    const net::Presence presence = exchange.presence(changed);
    EXPECT_FALSE(presence.guest);
    EXPECT_TRUE(presence.guestlost);
    join(4, net::Role::guest);
    ASSERT_TRUE(wire.welcome(4));
    EXPECT_NE(wire.welcome(4)->seat, seat);
    EXPECT_EQ(wire.stream(4), "0123456789");

    // A stream this host never had (its program started again) begins at the start.
    join(5, net::Role::watcher, code, 41, 4);
    EXPECT_EQ(wire.welcome(5)->offset, 0u);
}

TEST_F(SessionTest, TheGuestsKeysComeAtMostAsFastAsAKeyboardTypes)
{
    join(1, net::Role::guest);
    for (int i = 0; i < 200; ++i) {
        session.received(1, net::encodecommand(static_cast<char>(i % 5)), true, now);
    }
    EXPECT_EQ(exchange.takecommands().size(), static_cast<std::size_t>(net::Session::burst));
    now += 1s;
    for (int i = 0; i < 200; ++i) {
        session.received(1, net::encodecommand(1), true, now);
    }
    EXPECT_EQ(exchange.takecommands().size(), static_cast<std::size_t>(net::Session::burst));
    std::size_t floods = 0;
    for (const std::string& line : lines) {
        floods += line.find("faster than a keyboard") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(floods, 1u);
    // Typing at a person's pace loses nothing.
    for (int i = 0; i < 40; ++i) {
        now += 100ms;
        session.received(1, net::encodecommand(2), true, now);
    }
    EXPECT_EQ(exchange.takecommands().size(), 40u);
    EXPECT_FALSE(wire.closes.count(1));
}

TEST_F(SessionTest, WhatAPeerMayNotSendDropsIt)
{
    join(1, net::Role::guest);
    join(2, net::Role::watcher);
    session.received(2, net::encodecommand(0), true, now);      // a watcher sends nothing
    session.received(1, std::string("\x02\x07", 2), true, now); // no such command
    EXPECT_EQ(wire.closes[2], net::closegarbage);
    EXPECT_EQ(wire.closes[1], net::closegarbage);
    EXPECT_TRUE(exchange.takecommands().empty());
}

TEST_F(SessionTest, PeersThatAreNotHeardAreDroppedAndOthersPingedAndKeptAlive)
{
    join(1, net::Role::guest);
    join(2, net::Role::watcher);
    for (int second = 0; second < 6; ++second) {
        pass(500ms);
        session.answered(2, now);
        pass(500ms);
        session.answered(2, now);
    }
    EXPECT_EQ(wire.closes[1], net::closelost);
    EXPECT_FALSE(wire.closes.count(2));
    EXPECT_GE(wire.pings[2], 5);
    // With nothing to send, the watcher still hears from the host every second.
    std::size_t keepalives = 0;
    for (const std::string& message : wire.sent[2]) {
        keepalives += net::kindof(message) == net::keepalivekind ? 1 : 0;
    }
    EXPECT_GE(keepalives, 5u);
    bool changed = false;
    EXPECT_TRUE(exchange.presence(changed).guestlost);
}

TEST_F(SessionTest, APeerIsGivenNoMoreThanItsConnectionTakes)
{
    const std::string history(3 * net::Session::window, 'x');
    session.publish(history, now);
    join(1, net::Role::watcher);
    EXPECT_LE(wire.held[1], net::Session::window + 100);
    for (const std::string& message : wire.sent[1]) {
        EXPECT_LE(message.size(), net::Session::largeststreammessage + 1);
    }
    // The connection takes it all; ticks give it the rest.
    for (int i = 0; i < 10 && wire.stream(1).size() < history.size(); ++i) {
        wire.held[1] = 0;
        EXPECT_TRUE(session.tick(now) || wire.stream(1).size() == history.size());
    }
    EXPECT_EQ(wire.stream(1), history);
    EXPECT_FALSE(session.tick(now));
}

TEST_F(SessionTest, LeavingClosesEachPeerOnceItHasTheWholeStream)
{
    session.publish(std::string(2 * net::Session::window, 'y'), now);
    join(1, net::Role::watcher);
    join(2, net::Role::guest);
    session.leave();
    wire.held[2] = 0;
    session.tick(now);
    EXPECT_FALSE(wire.closes.count(1)); // still held up by its connection
    for (int i = 0; i < 5; ++i) {
        wire.held[1] = 0;
        wire.held[2] = 0;
        session.tick(now);
    }
    EXPECT_EQ(wire.closes[1], net::closehostleft);
    EXPECT_EQ(wire.closes[2], net::closehostleft);
    EXPECT_EQ(wire.stream(1).size(), 2 * net::Session::window);
}

} // namespace
