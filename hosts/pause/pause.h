#pragma once
// A host's pause of the game. While paused the game's clock stands still and the keyboard takes
// nothing; any key ends the pause and is the host's, not the game's, with its repeats until it is
// let go. The game cannot tell a pause from a slow pass, so a recording of a paused run replays as
// the same game. Plain C++: the window and the browser share it.
//
// Times are the host's own nanoseconds, on any scale that never goes back.

#include <cstdint>
#include <optional>

namespace pausing {

class Pause {
public:
    bool paused() const { return since.has_value(); }

    // The game's time at the host's `now`: `now` less every pause before it. It stands still while
    // paused.
    std::uint64_t gametime(std::uint64_t now) const;
    // The host's time at which the game's clock shows `game`, while not paused.
    std::uint64_t hosttime(std::uint64_t game) const { return game + stood; }

    // Stops the game's clock at `now`; nothing when it stands already.
    void start(std::uint64_t now);

    // A key went down at `now`. `key` stands for it (any number, the same while it is held),
    // `pausekey` says whether it is the key that pauses, `repeat` whether it is held and repeating.
    // True when the key is the game's; false when the pause took it: it started the pause, ended
    // it, or is the key that ended it, still held.
    bool press(std::uint64_t now, int key, bool pausekey, bool repeat);
    // The key went up: the key that ended a pause is the game's again once let go.
    void release(int key);

private:
    std::uint64_t stood = 0;            // nanoseconds paused before the current pause
    std::optional<std::uint64_t> since; // the host's time the current pause began
    std::optional<int> resumer;         // the key that ended the last pause, while held
};

} // namespace pausing
