#include "hosts/web/pacer.h"

#include <algorithm>

namespace web {

namespace {

// A clock that is behind by less than this is on time: a sleep seldom ends sooner.
constexpr double ontime = 1;
// Between sleeps a clock that is behind stands still, as a pass takes no time; a loop of the
// game's that reads the clock without sleeping still sees it move once it is this far behind.
constexpr double farthest = 1000;
// A change comes alone after this long of a still picture.
constexpr double alone = 50;
// Beats are foretold between these lengths.
constexpr double shortestbeat = 60;
constexpr double longestbeat = 5000;
// The clock is on time this long before a foretold change, and stays so until this long after
// it, when a beat that did not come is no longer foretold.
constexpr double ahead = 15;
// The longest the clock may be behind when the next beat is far.
constexpr double farbehind = 1000;
// After a change that came unforeseen, the beat is not trusted for this long.
constexpr double distrust = 10000;

} // namespace

double Pacer::now(double wall)
{
    const double at = wall;
    if (!started) {
        started = true;
        last = at;
    }
    if (!lagging) {
        last = std::max(last, at);
    } else if (at - last > farthest) {
        last = at - farthest;
    }
    return last;
}

double Pacer::allowed(double end)
{
    const double beat = beats[1] - beats[0];
    if (end < trusted || beat < shortestbeat || beat > longestbeat) {
        return lag;
    }
    const double next = beats[1] + beat;
    if (end > next + ahead) {
        beats[0] = beats[1] = -1e9; // the beat stopped: nothing foretold until it is heard again
        return lag;
    }
    return std::clamp(next - ahead - end, 0.0, farbehind);
}

double Pacer::sleepuntil(double wall, double milliseconds, bool quiet)
{
    deadline = last + std::max(milliseconds, 0.0);
    const double at = wall;
    // Passes owed run at once; otherwise a still picture lets the clock fall behind.
    target = at >= deadline || !quiet ? deadline : deadline + allowed(deadline);
    return wake();
}

void Pacer::woke(double wall)
{
    const double at = wall;
    if (target > deadline || at - deadline >= ontime) {
        lagging = true;
        last = deadline;
    } else {
        lagging = false;
        last = std::max(deadline, at);
    }
}

void Pacer::changed(double wall, bool bykey)
{
    const bool single = last - lastchange > alone;
    lastchange = last;
    if (bykey) {
        beats[0] = beats[1] = -1e9;
        return;
    }
    if (!single) {
        return;
    }
    // Foretold for later, and so seen late: the beat is not to be trusted for a while.
    const double beat = beats[1] - beats[0];
    if (beat >= shortestbeat && beat <= longestbeat && last < beats[1] + beat - ahead && wall - last > ahead + ontime) {
        trusted = last + distrust;
    }
    beats[0] = beats[1];
    beats[1] = last;
}

void Pacer::waited(double wall)
{
    lagging = false;
    last = std::max(last, wall);
}

} // namespace web
