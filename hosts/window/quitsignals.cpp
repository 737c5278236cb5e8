/*
 * Turns SIGINT and SIGTERM into a flag and a wake-up. The constructor blocks both, then starts a
 * thread that takes them with sigwait, sets quit, calls the nudge if one is set and signals the
 * constructing thread. Without Unix nothing is waited for.
 */
#include "hosts/window/quitsignals.h"

namespace window {

#ifdef __unix__

namespace {

// Sent to the sleeping thread after a quit signal; blocked everywhere but inside its sleep.
constexpr int wakesignal = SIGUSR1;

sigset_t quitsignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void woken(int) {}

} // namespace

QuitSignals::QuitSignals() : sleeper(pthread_self())
{
    struct sigaction action {};
    action.sa_handler = woken;
    sigemptyset(&action.sa_mask);
    if (sigaction(wakesignal, &action, nullptr) != 0) {
        return; // the signals then end the program as they always do
    }
    sigset_t blocked = quitsignals();
    // Blocked outside the sleep, a wake sent just before it stays pending and cuts it short at
    // once.
    sigaddset(&blocked, wakesignal);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    pthread_sigmask(SIG_SETMASK, nullptr, &wakeable);
    sigdelset(&wakeable, wakesignal);
    running = true;
    waiter = std::thread([this] { waitforsignals(); });
}

QuitSignals::~QuitSignals()
{
    if (waiter.joinable()) {
        // Set before the signal: the thread tests it when sigwait returns, and would otherwise
        // take this SIGTERM for a real quit.
        stopping = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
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
        quit = true;
        if (void (*nudge)() = nudging) {
            nudge();
        }
        pthread_kill(sleeper, wakesignal);
    }
}

#else

QuitSignals::QuitSignals() = default;
QuitSignals::~QuitSignals() = default;
void QuitSignals::waitforsignals() {}

#endif

} // namespace window
