#pragma once
// The game's clock in a page, and how long the page sleeps between the game's passes.
//
// A browser's timer costs about as much to wake as several passes of the game, and the game asks
// for a 10 ms sleep a hundred times a second. While the picture stands still and no key comes,
// the clock may fall behind the page's: the page then sleeps longer and runs the passes it owes in
// a burst, each given the reading it would have had on time. The picture of a game left alone
// changes by itself at a steady beat (the falling piece), so the clock may fall behind up to the
// next beat, and is on time again when it comes; where there is no steady beat, by `lag` at most.
// A key, or a picture that moves, brings the clock back to the page's at once, so that what the
// player does is seen as soon as ever. The game reads the same times as on time, in the same
// passes, and draws the same pictures; only a change off the beat may be shown up to `lag` late.
//
// All times are milliseconds on the game's side of the pause: the page's clock less the time the
// game stood paused ("wall").

namespace web {

class Pacer {
public:
    explicit Pacer(double lag) : lag(lag) {}

    // What the game reads at `wall`.
    double now(double wall);
    // The game asks to sleep `milliseconds` from its last reading. Returns the wall time to sleep
    // until; when that is not after `wall`, the sleep is over (see woke()). `quiet`: nothing moved
    // on the picture and no key came since the last sleep.
    double sleepuntil(double wall, double milliseconds, bool quiet);
    // A sleep asked for at sleepuntil has ended at `wall`: the clock takes its new reading.
    void woke(double wall);
    // The picture changed in the pass that ended at the clock's last reading; `bykey` when a key
    // came shortly before, so that the change is the player's, not the beat's.
    void changed(double wall, bool bykey);
    // The game has waited for a key, which may be long: its clock is the page's again.
    void waited(double wall);
    // A key has come: the clock is to catch up.
    void keycame() { target = deadline; }
    // The wall time the current sleep ends at, as it stands.
    double wake() const { return target; }
    // Whether a key that came at `wall` has come by the clock's last reading.
    bool seen(double wall) const { return wall <= last; }
    double reading() const { return last; }

private:
    // How far behind the clock may be at the end of a sleep until `deadline`.
    double allowed(double deadline);

    double lag;
    double last = 0;      // the game's last reading
    double deadline = 0;  // the reading at which the current sleep ends
    double target = 0;    // the run time to sleep until
    bool lagging = false; // the clock is behind the page's
    bool started = false;
    // The readings of the last two changes that came alone, after a still picture; their
    // difference is the beat. Changes are not foretold until `trusted` after one came unforeseen.
    double lastchange = -1e9;
    double beats[2] = {-1e9, -1e9};
    double trusted = 0;
};

} // namespace web
