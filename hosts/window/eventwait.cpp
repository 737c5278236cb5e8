#include "hosts/window/eventwait.h"

#include <algorithm>

namespace window {

void EventWait::watch(Presenter* watched)
{
    presenter = watched;
}

void EventWait::alsowatch(int fd)
{
    if (fd >= 0 && std::find(others.begin(), others.end(), fd) == others.end()) {
        others.push_back(fd);
    }
}

void EventWait::stopwatching(int fd)
{
    others.erase(std::remove(others.begin(), others.end(), fd), others.end());
}

EventWait::Woken EventWait::wait(Clock::time_point until, bool display)
{
    const bool forever = until == Clock::time_point::max();
    const int connection = presenter != nullptr ? presenter->connection() : -1;
    Woken woken;
#ifdef __unix__
    if (connection >= 0 || presenter == nullptr) {
        // Events already read off the connection make it no readier: they came in with an answer
        // the display gave (to a present, say), and the socket is empty behind them. A sleep on
        // the socket would leave them until something else came; a window closed once would stay
        // open until closed again.
        if (display && connection >= 0 && presenter->readahead()) {
            woken.display = true;
            return woken;
        }
        fds.clear();
        fds.push_back({display ? connection : -1, POLLIN, 0});
        fds.push_back({devicefd, POLLIN, 0});
        for (const int fd : others) {
            fds.push_back({fd, POLLIN, 0});
        }
        timespec timeout{};
        if (!forever) {
            const auto left = std::max(until - Clock::now(), Clock::duration::zero());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
        }
        // A quit signal ends the sleep with EINTR. Any other failure is for the pump to find out about.
        const int ready = ppoll(fds.data(), fds.size(), forever ? nullptr : &timeout,
                                signals != nullptr ? signals->sleepmask() : nullptr);
        woken.devices = fds[1].revents != 0;
        devicenews = devicenews || ready < 0 || woken.devices;
        woken.display = ready < 0 || fds[0].revents != 0;
        woken.other = std::any_of(fds.begin() + 2, fds.end(), [](const pollfd& fd) { return fd.revents != 0; });
        return woken;
    }
#endif
    woken.display = presenter->wait(until);
    return woken;
}

bool EventWait::takedevicenews()
{
    const bool news = devicenews || presenter == nullptr || presenter->connection() < 0;
    devicenews = false;
    return news;
}

} // namespace window
