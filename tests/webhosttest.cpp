// The browser's host without a browser: the keys of its keydown events as the PC gives them, and
// the clock that lets the page sleep between the game's passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/web/keys.h"
#include "hosts/web/pacer.h"
#include "pc/keyboard.h"

namespace {

using pc::KeyCode;

TEST(WebKeys, CharactersAreTheGamesUnlessCtrlOrMetaHoldsThem)
{
    EXPECT_EQ(web::pckey("a", false), (KeyCode{'a', 0}));
    EXPECT_EQ(web::pckey("A", false), (KeyCode{'A', 0}));
    EXPECT_EQ(web::pckey(" ", false), (KeyCode{' ', 0}));
    EXPECT_EQ(web::pckey("~", false), (KeyCode{'~', 0}));
    EXPECT_EQ(web::pckey("a", true), (KeyCode{}));
    // Keys without a character keep their codes with Ctrl, as in the window.
    EXPECT_EQ(web::pckey("Enter", true), (KeyCode{pc::key::enter, 0}));
    EXPECT_EQ(web::pckey("ArrowLeft", true), (KeyCode{0, pc::key::left}));
}

TEST(WebKeys, KeysTheGameHasNoCodeForGiveNothing)
{
    for (const std::string key :
         {"", "Shift", "Control", "Dead", "Unidentified", "F0", "F13", "F1x", "\xC3\xA9", "\x7F"}) {
        EXPECT_EQ(web::pckey(key, false), (KeyCode{})) << key;
    }
}

// The game as the pacer sees it: a loop that reads the clock and sleeps 10 ms, on a page whose clock
// moves only by those sleeps. The picture changes by itself every `beat` ms of the game's clock (0:
// never), and a key comes at `keyat` (it is seen once a sleep has ended).
struct PacedGame {
    double beat = 0;
    double keyat = -1;

    web::Pacer pacer{50};
    double wall = 0;
    int sleeps = 0;               // times the page really slept
    std::vector<double> readings; // what the game read, pass by pass
    double latestbeat = 0;        // the most the page's clock was ahead of the game's at a change
    double latestafterkey = -1;   // the same, when the page first slept after the key

    void play(double until)
    {
        double lastchange = 0;
        bool keyseen = false;
        while (wall < until) {
            const double reading = pacer.now(wall);
            readings.push_back(reading);
            const bool change = beat > 0 && reading - lastchange >= beat;
            if (change) {
                lastchange = reading;
                pacer.changed(wall, false);
                latestbeat = std::max(latestbeat, wall - reading);
            }
            if (keyat >= 0 && !keyseen && wall >= keyat) {
                keyseen = true;
                pacer.keycame();
            }
            const double wake = pacer.sleepuntil(wall, 10, !change && !keyseen);
            if (wake > wall) {
                if (keyseen && latestafterkey < 0) {
                    latestafterkey = wall - reading;
                }
                ++sleeps;
                wall = wake;
            }
            pacer.woke(wall);
        }
    }
};

// However long the page sleeps, the game reads the times it would have read on time: one pass
// every 10 ms, in order.
void readsontime(const PacedGame& run)
{
    for (std::size_t pass = 1; pass < run.readings.size(); ++pass) {
        ASSERT_DOUBLE_EQ(run.readings[pass] - run.readings[pass - 1], 10) << "pass " << pass;
    }
}

TEST(WebPacer, AStillGameSleepsLongerButReadsTheSameTimes)
{
    PacedGame still;
    still.play(10000);
    readsontime(still);
    // Never more than the lag behind, and far fewer wakes than the game's hundred a second.
    EXPECT_LE(still.wall - still.readings.back(), 50 + 10);
    EXPECT_LT(still.sleeps, 1000 / 4);
}

TEST(WebPacer, ABeatIsMetOnTimeAndSleptThroughBetween)
{
    PacedGame falling;
    falling.beat = 500;
    falling.play(20000);
    readsontime(falling);
    EXPECT_LT(falling.sleeps, 20000 / 10 / 10);
    // Once the beat is heard, each change comes with the game's clock on time.
    PacedGame later;
    later.beat = 500;
    later.play(3000);
    const double settled = later.latestbeat;
    later.latestbeat = 0;
    later.play(20000);
    EXPECT_LE(later.latestbeat, 20) << "at first " << settled;
}

TEST(WebPacer, AKeyBringsTheClockBackAtOnce)
{
    PacedGame pressed;
    pressed.keyat = 5003;
    pressed.play(8000);
    readsontime(pressed);
    ASSERT_GE(pressed.latestafterkey, 0);
    EXPECT_LE(pressed.latestafterkey, 10);
}

} // namespace
