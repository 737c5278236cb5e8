#include "hosts/window/eventwait.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>

#ifdef __unix__
#include <poll.h>
#include <unistd.h>
#endif

namespace sdl {

namespace {

#ifdef __unix__

// The descriptor of the X connection behind the window, -1 if it is not drawn through X11.
int xconnection(SDL_Window* window)
{
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return -1;
}

#endif

} // namespace

void EventWait::watch(SDL_Window* window)
{
#ifdef __unix__
    displayfd = xconnection(window);
#else
    (void)window;
#endif
}

bool EventWait::wait(Clock::time_point until)
{
    const bool forever = until == Clock::time_point::max();
#ifdef __unix__
    if (displayfd >= 0) {
        pollfd fds[3] = {{displayfd, POLLIN, 0}, {wakefd, POLLIN, 0}, {devicefd, POLLIN, 0}};
        const nfds_t count = 3; // a negative descriptor is passed over
        for (;;) {
            timespec timeout{};
            if (!forever) {
                const auto left = std::max(until - Clock::now(), Clock::duration::zero());
                const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
                timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
            }
            const int ready = ppoll(fds, count, forever ? nullptr : &timeout, nullptr);
            if (ready > 0) {
                if ((fds[1].revents & POLLIN) != 0) {
                    char bytes[16];
                    while (read(wakefd, bytes, sizeof bytes) > 0) {
                    }
                }
                return true;
            }
            if (ready == 0) {
                return false;
            }
            if (errno != EINTR) {
                return true; // let the pump find out what the matter is
            }
        }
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

} // namespace sdl
