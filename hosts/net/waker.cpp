#include "hosts/net/waker.h"

#ifdef __unix__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace net {

Waker::Waker()
{
#ifdef __unix__
    int ends[2];
    if (pipe(ends) == 0) {
        readend = ends[0];
        writeend = ends[1];
        for (const int end : ends) {
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
    }
#endif
}

Waker::~Waker()
{
#ifdef __unix__
    if (readend >= 0) {
        close(readend);
        close(writeend);
    }
#endif
}

void Waker::wake()
{
    if (pending.exchange(true)) {
        return; // the game has not looked since the last one
    }
#ifdef __unix__
    if (writeend >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(writeend, &byte, 1);
    }
#endif
    if (also) {
        also();
    }
}

// A wake writes its byte after raising its flag, so the byte of a wake taken here may still be on
// its way: it is read at a later take(). Whenever the descriptor is readable, a wake has been taken
// and its byte not read, or a wake is pending: either way the next take() reads it, so a sleep on
// the descriptor never finds it readable again and again.
bool Waker::take()
{
    if (unread <= 0 && !pending.load()) {
        return false;
    }
    const bool woken = pending.exchange(false);
    unread += woken && readend >= 0 ? 1 : 0;
#ifdef __unix__
    char bytes[64];
    ssize_t got = 0;
    while (unread > 0 && readend >= 0 && (got = read(readend, bytes, sizeof bytes)) > 0) {
        unread -= static_cast<int>(got);
    }
#else
    unread = 0;
#endif
    return woken;
}

} // namespace net
