#pragma once
// The quit signals (interrupt, terminate), without looking for them now and then: a thread of their
// own waits for them, marks the quit as asked and wakes the host, whose sleeps let through a
// signal that only they unblock. A presenter that sleeps inside SDL is woken by a nudge of its own.

#include <atomic>
#include <thread>

#ifdef __unix__
#include <pthread.h>
#include <signal.h>
#endif

namespace window {

class QuitSignals {
public:
    // Make it before SDL starts, on the thread that will sleep: the signals are then blocked in
    // every thread but the waiting one.
    QuitSignals();
    // Stop it before SDL_Quit, so that no nudge reaches a library being torn down.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether a quit signal has come.
    bool asked() const { return quit; }
    // Called from the waiting thread after a quit signal, to wake a sleep that no signal can.
    void nudgewith(void (*nudge)()) { nudging = nudge; }

#ifdef __unix__
    // The signal mask to sleep with, so that a quit signal cuts the sleep short (ppoll then fails
    // with EINTR); nullptr where the signals are left as they are.
    const sigset_t* sleepmask() const
    {
        return running ? &wakeable : nullptr;
    }
#endif

private:
    void waitforsignals();

#ifdef __unix__
    pthread_t sleeper{};
    sigset_t wakeable{};
    bool running = false;
#endif
    std::atomic<bool> quit{false};
    std::atomic<void (*)()> nudging{nullptr};
    std::atomic<bool> stopping{false};
    std::thread waiter;
};

} // namespace window
