#include "hosts/window/quitsignals.h"

#include <SDL.h>

#ifdef __unix__
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace sdl {

#ifdef __unix__

namespace {

sigset_t quitsignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

QuitSignals::QuitSignals()
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        return; // SDL's own handlers then stay in charge
    }
    readend = ends[0];
    writeend = ends[1];
    const sigset_t set = quitsignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    waiter = std::thread([this] { waitforsignals(); });
}

QuitSignals::~QuitSignals()
{
    if (waiter.joinable()) {
        stopping = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    if (readend >= 0) {
        close(readend);
        close(writeend);
    }
}

void QuitSignals::waitforsignals()
{
    const sigset_t set = quitsignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || stopping) {
            return;
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        const char byte = 1;
        [[maybe_unused]] const auto written = write(writeend, &byte, 1);
    }
}

#else

QuitSignals::QuitSignals() = default;
QuitSignals::~QuitSignals() = default;
void QuitSignals::waitforsignals() {}

#endif

} // namespace sdl
