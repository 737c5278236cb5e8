#pragma once
// The quit signals (interrupt, terminate) as SDL's quit event, without looking for them now and then:
// a thread of their own waits for them and pushes the quit event, which wakes SDL's event wait; a
// host asleep outside it, on the display connection, is woken by a signal that only its sleep lets
// through.

#include <atomic>
#include <thread>

#ifdef __unix__
#include <pthread.h>
#include <signal.h>
#endif

namespace sdl {

class QuitSignals {
public:
    // Make it before SDL starts, on the thread that will sleep: the signals are then blocked in
    // every thread but the waiting one.
    QuitSignals();
    // Stop it before SDL_Quit, so that no quit event is pushed into a queue being torn down.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

#ifdef __unix__
    // The signal mask to sleep with, so that a quit signal cuts the sleep short (ppoll then fails
    // with EINTR); nullptr where the signals are left to SDL.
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
    std::atomic<bool> stopping{false};
    std::thread waiter;
};

} // namespace sdl
