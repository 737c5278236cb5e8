// Network play between programs on this machine's loopback: a whole Kill game hosted, played by a
// guest and watched, the host killed, and peers that break the rules.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "hosts/net/protocol.h"
#include "hosts/net/transport.h"
#include "tests/netpeers.h"
#include "tests/spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NetPlay, AKillGameIsTheSameOnTheHostTheGuestAndAWatcherWhoCameLate)
{
    killgame(Loopback());
}

TEST(NetPlay, PeersKeepWhatTheySawWhenTheHostIsKilled)
{
    hostkilled(Loopback());
}

// Connections of the test's own, made by the same library as the programs': what each was told
// when it closed, and what it was sent.
class Raw : public net::Events {
public:
    Raw() : network(*this, limits()) { network.start(); }
    ~Raw() override { network.shutdown(net::closenormal, "", 0ms); }

    net::Link connect(int port)
    {
        std::promise<net::Link> made;
        network.post([&] { made.set_value(network.connect("127.0.0.1", static_cast<std::uint16_t>(port))); });
        return made.get_future().get();
    }
    void send(net::Link link, const std::string& message)
    {
        network.post([this, link, message] { network.send(link, message); });
    }
    bool open(net::Link link, std::chrono::seconds within)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, within, [&] { return opens.count(link) || closes.count(link); }) &&
               opens.count(link);
    }
    // The code it was closed with, or 0 if it is still open after `within`.
    std::uint16_t closed(net::Link link, std::chrono::seconds within)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, within, [&] { return closes.count(link) > 0; });
        return closes.count(link) ? closes[link] : 0;
    }
    std::size_t received(net::Link link)
    {
        std::lock_guard lock(mutex);
        return messages[link];
    }

    void opened(net::Link link, const std::string&) override
    {
        std::lock_guard lock(mutex);
        opens[link] = true;
        changed.notify_all();
    }
    void received(net::Link link, const std::string&, bool) override
    {
        std::lock_guard lock(mutex);
        ++messages[link];
    }
    void closed(net::Link link, std::uint16_t code, const std::string&) override
    {
        std::lock_guard lock(mutex);
        closes[link] = code;
        changed.notify_all();
    }

private:
    static net::Limits limits()
    {
        net::Limits limits;
        limits.largestmessage = net::largesthostmessage;
        return limits;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<net::Link, bool> opens;
    std::map<net::Link, std::uint16_t> closes;
    std::map<net::Link, std::size_t> messages;
    net::Network network;
};

std::string hello(net::Role role, const std::string& code)
{
    net::Hello hello;
    hello.role = role;
    hello.code = code;
    return net::encode(hello);
}

// A watcher that says hello over a socket of its own and then never reads: the handshake and
// the one frame written out by hand, as a peer that misbehaves on purpose would.
int neverreads(int port, const std::string& code)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string payload = hello(net::Role::watcher, code);
    std::string frame = {static_cast<char>(0x82), static_cast<char>(0x80 | payload.size()), 1, 2, 3, 4};
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame += static_cast<char>(payload[i] ^ "\x01\x02\x03\x04"[i % 4]);
    }
    const std::string all = request + frame;
    if (write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(NetPlay, PeersThatBreakTheRulesAreRefusedOrDroppedAndTheHostGoesOn)
{
    const fs::path base = makefolder("tumblix-net");
    const std::string code = "kabo-migo-tesa-dovi";
    // A table of scores that must stay as it is; the host waits in its menu meanwhile.
    const std::string scores(90, 'A');
    {
        std::FILE* file = std::fopen((base / "TUMBLIX.HI").c_str(), "wb");
        std::fwrite(scores.data(), 1, scores.size(), file);
        std::fclose(file);
        file = std::fopen((base / "script.txt").c_str(), "wb");
        std::fputs("wait 16000\n", file);
        std::fclose(file);
    }
    Loopback here;
    Program host(here, 1, base,
                 {TUMBLIX_HEADLESS, "--host", "0", "--bind", "127.0.0.1", "--code", code, "--watchers", "2",
                  "--record", "host.replay", "script.txt"});
    const int port = hostport(host);
    ASSERT_NE(port, 0) << host.errors();

    Raw raw;
    const net::Link quiet = raw.connect(port);
    const int stuck = neverreads(port, code);
    ASSERT_GE(stuck, 0);

    const net::Link guest = raw.connect(port);
    ASSERT_TRUE(raw.open(guest, 10s));
    raw.send(guest, hello(net::Role::guest, code));
    ASSERT_TRUE(host.says("the guest has joined", 10)) << host.errors();
    // A flood of commands: the buffer gets what a keyboard could type, and the guest stays.
    for (int i = 0; i < 300; ++i) {
        raw.send(guest, net::encodecommand(0));
    }

    std::string later = "\x01";
    later += std::string("\x09\x00\x00\x00", 4);
    const struct {
        const char* what;
        std::string message;
        std::uint16_t code;
    } cases[] = {
        {"a wrong code", hello(net::Role::watcher, "dabo-migo-tesa-dovi"), net::closewrongcode},
        {"a later version", later, net::closewrongversion},
        {"garbage", std::string("\x7f garbage \x00\xff", 12), net::closegarbage},
        {"an oversized message", std::string(4096, '\x01'), net::closetoobig},
        {"a second guest", hello(net::Role::guest, code), net::closeguesttaken},
    };
    for (const auto& c : cases) {
        const net::Link link = raw.connect(port);
        ASSERT_TRUE(raw.open(link, 10s)) << c.what;
        raw.send(link, c.message);
        EXPECT_EQ(raw.closed(link, 10s), c.code) << c.what;
    }
    // Two watchers at most: the third is refused (the one that never reads is one of the two).
    const net::Link watcher = raw.connect(port);
    ASSERT_TRUE(raw.open(watcher, 10s));
    raw.send(watcher, hello(net::Role::watcher, code));
    const net::Link third = raw.connect(port);
    ASSERT_TRUE(raw.open(third, 10s));
    raw.send(third, hello(net::Role::watcher, code));
    EXPECT_EQ(raw.closed(third, 10s), net::closewatchersfull);

    // The one that said nothing is timed out; the one that never reads is dropped, not waited for.
    EXPECT_EQ(raw.closed(quiet, 15s), net::closenohello);
    EXPECT_TRUE(host.says("dropped the watcher at 127.0.0.1: no answer", 15)) << host.errors();
    close(stuck);
    EXPECT_EQ(raw.closed(guest, 0s), 0) << "the guest that flooded was dropped";
    EXPECT_EQ(raw.closed(watcher, 0s), 0) << "the watcher that reads was dropped";
    EXPECT_GT(raw.received(watcher), 0u);

    EXPECT_EQ(host.wait(40), 0) << host.errors();
    const std::string errors = host.errors();
    std::size_t floods = 0;
    for (std::size_t at = errors.find("faster than a keyboard"); at != std::string::npos;
         at = errors.find("faster than a keyboard", at + 1)) {
        ++floods;
    }
    EXPECT_EQ(floods, 1u) << errors;
    for (const char* line : {"wrong code", "version 9", "did not begin with a hello", "longer than",
                             "refused a second guest", "2 are watching already", "no hello within"}) {
        EXPECT_NE(errors.find(line), std::string::npos) << line << " in\n" << errors;
    }
    EXPECT_EQ(readall(base / "TUMBLIX.HI"), scores);
    const Finished replay = runprogram({TUMBLIX_HEADLESS, "--replay", (base / "host.replay").string()}, base);
    EXPECT_EQ(replay.status, 0) << replay.errors;
    if (!::testing::Test::HasFailure()) {
        fs::remove_all(base);
    }
}

TEST(NetPlay, AWrongCodeOrNoHostIsOneLineAndAFailure)
{
    const fs::path base = makefolder("tumblix-net");
    {
        std::FILE* file = std::fopen((base / "script.txt").c_str(), "wb");
        std::fputs("wait 8000\n", file);
        std::fclose(file);
    }
    Loopback here;
    Program host(here, 1, base, {TUMBLIX_HEADLESS, "--host", "0", "--bind", "127.0.0.1", "script.txt"});
    const int port = hostport(host);
    ASSERT_NE(port, 0) << host.errors();
    const std::string at = "127.0.0.1:" + std::to_string(port);
    // The code the host made is in what it printed.
    const std::string output = host.output();
    const std::string code = output.substr(output.rfind(' ') + 1, 19);

    const Finished wrong = runprogram({TUMBLIX_HEADLESS, "--watch", at, "dabo-migo-tesa-dovi"}, base, {}, 30);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.errors, "tumblix-headless: the host refused the code: wrong code\n");
    const Finished malformed = runprogram({TUMBLIX_HEADLESS, "--watch", at, "not-a-code"}, base, {}, 30);
    EXPECT_EQ(malformed.status, 2);

    const Finished watched = runprogram({TUMBLIX_HEADLESS, "--watch", at, code}, base, {}, 30);
    EXPECT_EQ(watched.status, 0) << watched.errors;
    EXPECT_EQ(watched.errors, "tumblix-headless: the host has left\n");
    EXPECT_EQ(host.wait(30), 0);

    // Nobody there any more.
    const Finished nobody = runprogram({TUMBLIX_HEADLESS, "--join", at, code}, base, {}, 30);
    EXPECT_EQ(nobody.status, 1);
    EXPECT_NE(nobody.errors.find("cannot reach 127.0.0.1 port"), std::string::npos) << nobody.errors;
    fs::remove_all(base);
}

} // namespace
