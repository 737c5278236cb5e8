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

// Emptied first: a wake that comes meanwhile leaves a byte behind, at worst one wake too many.
bool Waker::take()
{
#ifdef __unix__
    char bytes[64];
    while (readend >= 0 && read(readend, bytes, sizeof bytes) > 0) {
    }
#endif
    return pending.exchange(false);
}

} // namespace net
