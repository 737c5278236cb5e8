#pragma once
// The quit signals (interrupt, terminate) as SDL's quit event, without looking for them now and then:
// a thread of their own waits for them, pushes the quit event, and makes a descriptor readable so
// that a host asleep outside SDL's event wait wakes up too.

#include <atomic>
#include <thread>

namespace sdl {

class QuitSignals {
public:
    // Make it before SDL starts: the signals are then blocked in every thread but the waiting one.
    QuitSignals();
    // Stop it before SDL_Quit, so that no quit event is pushed into a queue being torn down.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Readable once a signal has come (a byte for each); -1 where signals are left to SDL.
    int wakefd() const { return readend; }

private:
    void waitforsignals();

    int readend = -1;
    int writeend = -1;
    std::atomic<bool> stopping{false};
    std::thread waiter;
};

} // namespace sdl
