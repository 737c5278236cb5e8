#include "hosts/window/eventwait.h"

#include <SDL_syswm.h>

#include <algorithm>

#ifdef __unix__
#include <poll.h>
#endif

namespace sdl {

void EventWait::watch(SDL_Window* window)
{
    display = nullptr;
    displayfd = -1;
#if defined(__unix__) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        display = info.info.x11.display;
        displayfd = ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
}

bool EventWait::wait(Clock::time_point until)
{
    const bool forever = until == Clock::time_point::max();
#ifdef __unix__
    if (displayfd >= 0) {
        pollfd fds[2] = {{displayfd, POLLIN, 0}, {devicefd, POLLIN, 0}};
        timespec timeout{};
        if (!forever) {
            const auto left = std::max(until - Clock::now(), Clock::duration::zero());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
        }
        // A quit signal ends the sleep with EINTR; its quit event is then in SDL's queue. Any other
        // failure is for the pump to find out about too.
        const int ready = ppoll(fds, devicefd >= 0 ? 2 : 1, forever ? nullptr : &timeout,
                                signals != nullptr ? signals->sleepmask() : nullptr);
        devicenews = devicenews || ready < 0 || fds[1].revents != 0;
        return ready != 0;
    }
#endif
    if (forever) {
        return SDL_WaitEvent(nullptr) != 0;
    }
    // Rounded up, so that a wait that ends short of its time is not followed by another one.
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(milliseconds, 1 << 30))) != 0;
}

bool EventWait::takedevicenews()
{
    const bool news = devicenews || displayfd < 0;
    devicenews = false;
    return news;
}

bool EventWait::readahead() const
{
#if defined(__unix__) && defined(SDL_VIDEO_DRIVER_X11)
    if (display != nullptr) {
        return QLength(static_cast<Display*>(display)) > 0;
    }
#endif
    return true;
}

} // namespace sdl
