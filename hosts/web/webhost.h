#pragma once
// The host of the game in a web page: time from the page's clock (standing still while the game is
// paused, by hosts/pause as in the window), keys from the page, and the picture put into the page's canvas when it
// changed, at most once per animation frame, scaled as the window scales it. Every wait of the game is a sleep of the
// page (the program is built with Asyncify), so nothing runs between the game's passes.
//
// A run ends when the game has ended and is back in its menus, or when the page asks (to apply new
// settings, to show a replay): the page then starts the program afresh.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/keys/keynames.h"
#include "hosts/pause/pause.h"
#include "hosts/scale/scaler.h"
#include "hosts/web/pacer.h"
#include "hosts/web/pads.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace web {

// A key from the page: pressed or let go.
struct PageKey {
    pc::KeyCode code; // what the PC's keyboard gives for it; {0, 0} for none
    std::string name; // the page's name of it ("ArrowRight")
    bool up = false;
    bool repeat = false; // held, and repeating
};

class WebHost : public pc::Host {
public:
    WebHost();

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int mode) override;
    void drawing() override;
    void displaymoved() override;

    // Keys go to `handler` instead of the game, which then hears none (a replay brings its own).
    using KeyHandler = std::function<void(const PageKey&)>;
    void divertkeys(KeyHandler handler) { diverted = std::move(handler); }
    // Sleeps up to `milliseconds` of the page's time, presenting meanwhile; returns early for a key.
    // For a replay's own pace, which is not the game's clock.
    void sleep(double milliseconds);
    // What a pass of the game would do for the page without the game's clock: its requests, keys
    // and the picture. For a replay, whose clock is the recording's.
    void service();
    // Called as the run ends, before the page is told; where a recording is finished.
    void onending(std::function<void()> finish) { finishing = std::move(finish); }
    // Called as a pause begins, before the page is told; where a recording writes what it has.
    void onpause(std::function<void()> begin) { pausing = std::move(begin); }
    // Ends the run: `status` and a line for the page (a replay's verdict), then sleeps for good.
    [[noreturn]] void end(int status, const std::string& said);

private:
    // Moves the keys the page has seen by the game's clock into the key buffer, or to the handler;
    // a full buffer loses them, as the PC did.
    void takekeys();
    // The page's requests: a pause is held here until it ends; an end of the run ends it.
    void answerpage();
    // The page's clock since the start, in the pause's nanoseconds.
    std::uint64_t hosttime() const;
    // The game's clock, in milliseconds since the start.
    double gameclock() const;
    // The page's time, in milliseconds since the start, at which the game's clock shows `game`.
    double hostclock(double game) const;
    // A key for the pause, which may take it; true when it is the game's.
    bool pausetakes(const PageKey& key);
    // Sleeps, presenting and taking keys and pads, for as long as the game is paused.
    void holdwhilepaused();
    bool quiet();
    bool presentpending();
    // Presents if something is pending and the page is ready for another picture.
    void presentifdue();
    // Presents whatever is pending, waiting for the next animation frame first.
    void presentnow();
    void present();

    double started;           // the page's clock at the start, in milliseconds
    std::uint64_t startofday; // nanoseconds since local midnight at `started`
    Pacer pacer;
    bool graphics = false;
    bool gameon = false;           // the game has played since it was last in a menu
    std::uint64_t idlechanges = 0; // pc::changes() at the last sleep
    double lastkey = -1e9;         // the game's clock when a key last went into the buffer
    KeyHandler diverted;
    std::function<void()> finishing;
    std::function<void()> pausing;
    Pads pads;
    pausing::Pause pause;
    bool holding = false; // in holdwhilepaused()

    int canvas = -1; // the page's count of canvas sizes, when last taken
    scale::Scaler scaler;
    scale::Colours colours{};
    std::vector<std::uint32_t> output;
    bool whole = true;
    std::uint64_t checkedchanges = 0; // the count of changes when the picture was last compared
    bool pending = false;             // the picture then differed from what the canvas shows
    std::array<unsigned char, pc::picturesize> shownpicture{};
    std::array<unsigned char, pc::picturesize> presentedpicture{};
};

} // namespace web
