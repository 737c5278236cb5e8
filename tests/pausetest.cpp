// The pause the hosts share: what the game's clock shows and which keys the game hears, step by
// step through pauses by the Pause key and by the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/pause/pause.h"

namespace {

constexpr int pausekey = 1;
constexpr int left = 2;
constexpr int space = 3;

struct Step {
    enum Kind { press, repeat, release, hostpause } kind;
    std::uint64_t at;
    int key;
    bool heard;         // whether the game hears the key
    bool paused;        // afterwards
    std::uint64_t game; // the game's time afterwards
};

void run(const std::vector<Step>& steps)
{
    pausing::Pause pause;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        bool heard = false;
        switch (step.kind) {
        case Step::press:
        case Step::repeat:
            heard = pause.press(step.at, step.key, step.key == pausekey, step.kind == Step::repeat);
            break;
        case Step::release:
            pause.release(step.key);
            break;
        case Step::hostpause:
            pause.start(step.at);
            break;
        }
        EXPECT_EQ(heard, step.heard);
        EXPECT_EQ(pause.paused(), step.paused);
        EXPECT_EQ(pause.gametime(step.at), step.game);
        if (!pause.paused()) {
            EXPECT_EQ(pause.hosttime(step.game), step.at) << "the way back from the game's time";
        }
    }
}

TEST(Pause, ThePauseKeyStopsTheClockAndTheKeyThatGoesOnIsNotTheGames)
{
    run({
        {Step::press, 100, left, true, false, 100},
        {Step::press, 200, pausekey, false, true, 200},
        {Step::repeat, 250, pausekey, false, true, 200}, // the Pause key held
        {Step::press, 300, left, false, false, 200},     // goes on, and is swallowed
        {Step::repeat, 350, left, false, false, 250},    // so are its repeats
        {Step::release, 400, left, false, false, 300},
        {Step::press, 450, left, true, false, 350}, // pressed again, it is the game's
        {Step::repeat, 460, left, true, false, 360},
        {Step::press, 500, pausekey, false, true, 400},
        {Step::press, 900, pausekey, false, false, 400}, // the Pause key goes on too
        {Step::press, 950, space, true, false, 450},
    });
}

TEST(Pause, KeysHeldFromBeforeThePauseDoNotEndIt)
{
    run({
        {Step::press, 100, left, true, false, 100},
        {Step::hostpause, 200, 0, false, true, 200},
        {Step::repeat, 300, left, false, true, 200},
        {Step::release, 400, left, false, true, 200},
        {Step::press, 500, space, false, false, 200},
        {Step::repeat, 600, space, false, false, 300},
        {Step::press, 700, left, true, false, 400}, // another key: the swallowed one is done
    });
}

TEST(Pause, PausesAddUpAndAPauseWhilePausedChangesNothing)
{
    run({
        {Step::hostpause, 1000, 0, false, true, 1000},
        {Step::hostpause, 1500, 0, false, true, 1000}, // minimised while paused: the first one counts
        {Step::press, 2000, space, false, false, 1000},
        {Step::release, 2100, space, false, false, 1100},
        {Step::press, 3000, pausekey, false, true, 2000},
        {Step::hostpause, 3500, 0, false, true, 2000},
        {Step::press, 10000, left, false, false, 2000},
        {Step::press, 10001, left, true, false, 2001},
    });
}

} // namespace
