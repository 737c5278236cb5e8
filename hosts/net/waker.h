#pragma once
// How the network's thread wakes the game's from its sleeps: a descriptor that becomes readable,
// for hosts that sleep in poll(), and a call for those that sleep otherwise.

#include <atomic>
#include <functional>

namespace net {

class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // From any thread: the game has news.
    void wake();
    // Readable from a wake() until take(); -1 where there is no such descriptor.
    int fd() const { return readend; }
    // The game's thread, having looked: true if there was a wake since the last take(). Touches
    // the descriptor only when a wake has written to it, so it costs nothing to call every pass.
    bool take();
    // Also called at each wake, from the waking thread (to push an event into a window's queue).
    void alsocall(std::function<void()> call) { also = std::move(call); }

private:
    int readend = -1;
    int writeend = -1;
    std::atomic<bool> pending{false};
    // Wakes taken whose byte has not been read yet (the game's thread only); below 0 when a read
    // took the byte of a wake that was not taken yet.
    int unread = 0;
    std::function<void()> also;
};

} // namespace net
