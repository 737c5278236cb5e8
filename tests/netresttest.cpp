// Network play at rest, over loopback in the test's own process: a peer waiting for a host that
// sends nothing new, and a host whose peers have all there is, each sleep until there is work,
// rather than look again and again. Each is told by what it counts (the peer's sleeps, the host's
// ticks, the wakes of the game), over a second of quiet.

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "hosts/net/hosting.h"
#include "hosts/net/joining.h"
#include "hosts/replay/replayfile.h"

namespace {

using namespace std::chrono_literals;

const char code[] = "baba-dede-fifi-gogo";

// Whether `waker` was woken within `milliseconds`; it is then taken.
bool woken(net::Waker& waker, int milliseconds)
{
    pollfd fd{waker.fd(), POLLIN, 0};
    const bool readable = ::poll(&fd, 1, milliseconds) == 1;
    waker.take();
    return readable;
}

class NetRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        net::HostOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.code = code;
        hosting = std::make_unique<net::Hosting>(options);
        std::string error;
        ASSERT_TRUE(hosting->start(error)) << error;
        hosting->publish(replay::Writer::header());
        watcher =
            std::make_unique<net::Joining>(net::JoinOptions{"127.0.0.1", hosting->port(), code, net::Role::watcher});
        watcher->start();
    }

    std::unique_ptr<net::Hosting> hosting;
    std::unique_ptr<net::Joining> watcher;
};

TEST_F(NetRest, APeerWaitingForTheStreamSleepsUntilItComes)
{
    // The window's peer sleeps a tenth of a second at most, the headless one a second.
    int sleeps = 0;
    const net::StreamSource::More more = net::joinedstream(
        *watcher, [](const std::string&) {},
        [&] {
            // Looking again without end would be ended here, and fail below.
            if (++sleeps == 1000) {
                hosting->publish("!");
            }
            woken(watcher->waker(), 100);
        });
    std::string bytes;
    while (bytes.size() < replay::headersize && sleeps < 1000) {
        ASSERT_TRUE(more(bytes, true));
    }
    ASSERT_EQ(bytes, replay::Writer::header());

    // A second with nothing new from the host, which still pings and keeps in touch.
    sleeps = 0;
    std::thread later([&] {
        std::this_thread::sleep_for(1s);
        hosting->publish("more");
    });
    bytes.clear();
    const bool open = more(bytes, true);
    later.join();
    EXPECT_TRUE(open);
    EXPECT_FALSE(bytes.empty());
    EXPECT_GE(sleeps, 1);
    EXPECT_LE(sleeps, 20) << "ten sleeps of a tenth of a second, and a few wakes";
}

TEST_F(NetRest, AHostWhosePeersHaveAllThereIsRestsAndLeavesTheGameAlone)
{
    // Until the watcher is there and has the stream.
    net::Presence presence;
    for (int i = 0; i < 50 && presence.watchers == 0; ++i) {
        woken(hosting->waker(), 100);
        bool changed = false;
        presence = hosting->presence(changed);
    }
    ASSERT_EQ(presence.watchers, 1u);
    std::string bytes;
    for (int i = 0; i < 50 && bytes.size() < replay::headersize; ++i) {
        woken(watcher->waker(), 100);
        watcher->take(bytes);
    }
    ASSERT_EQ(bytes, replay::Writer::header());

    const std::uint64_t before = hosting->ticks();
    int wakes = 0;
    for (int i = 0; i < 10; ++i) {
        wakes += woken(hosting->waker(), 100) ? 1 : 0;
    }
    const std::uint64_t ticks = hosting->ticks() - before;
    EXPECT_EQ(wakes, 0) << "pings, answers and keepalives are none of the game's business";
    EXPECT_GE(ticks, 1u);
    EXPECT_LE(ticks, 20u) << "a tick a tenth of a second; one a few milliseconds is for peers behind";
}

} // namespace
