#include "hosts/web/webhost.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

#include "hosts/web/keys.h"
#include "pc/palette.h"

namespace {

// The page's side, in page.js.

EM_JS(double, pagemsofday, (), { return Page.msofday(); });

// The oldest key the page has: its name into `name`, the time it came into `time`. Returns 0 when
// there is none; otherwise 1, with 2 added when Ctrl or Meta was held, 4 when it was let go rather
// than pressed, 8 when the page gives its PC code itself (a touch button's) in name[0] and name[1],
// and 16 when it is held and repeating.
EM_JS(int, pagepeekkey, (char* name, int size, double* time), { return Page.peekkey(name, size, time); });
EM_JS(void, pagedropkey, (), { Page.dropkey(); });

// Sleeps until a key comes (then 1), `milliseconds` have passed (negative: no limit) or, with
// `frame`, the page is ready for another picture (then 0); 2 when the page asks something of the
// run (pageasks).
EM_ASYNC_JS(int, pagewait, (double milliseconds, int frame), { return await Page.wait(milliseconds, frame); });

// What the page asks of the run: 0 nothing, 1 a pause (the page is hidden or has lost the focus, or
// the player asked), 2 its end, 3 the whole picture drawn again (the canvas has changed its size).
EM_JS(int, pageasks, (), { return Page.asks(); });
// Shows or takes away the layer that says the game is paused.
EM_JS(void, pagepaused, (int on), { Page.paused(Boolean(on)); });

// Whether a picture may be put now: none has been since the last animation frame.
EM_JS(int, pageready, (), { return Page.ready() ? 1 : 0; });

// The canvas's size in its own pixels into size[0] and size[1]; returns a count that changes
// whenever the size does.
EM_JS(int, pagecanvas, (int* size), { return Page.canvas(size); });

// Puts the rectangles of `pixels` (the whole canvas, `width` wide, as red, green, blue and alpha
// bytes) listed in `rects` (x, y, width, height) into the canvas; `picture` is the 320 x 200
// picture they show, in palette indices.
EM_JS(void, pageshow,
      (const std::uint32_t* pixels, int width, const int* rects, int count, const unsigned char* picture),
      { Page.show(pixels, width, rects, count, picture); });

EM_JS(void, pagemode, (int mode), { Page.mode(mode); });
// Whether a game is being played (leaving the page then asks first; a hidden page pauses it).
EM_JS(void, pageplaying, (int on), { Page.playing(Boolean(on)); });
// The run has ended with `status`; `said` is a line for the player, empty for none.
EM_JS(void, pageended, (int status, const char* said), { Page.ended(status, UTF8ToString(said)); });
EM_ASYNC_JS(void, pageforever, (), { await new Promise(function(){}); });

constexpr int keynamesize = 32;
// While the picture stands still and no beat is heard, the game's clock may fall this far behind
// the page's.
constexpr double lag = 50;
// A change of the picture this soon after a key is the key's.
constexpr double bykey = 300;
// Stands for a pad's press in the pause, which knows keys by number.
constexpr int padresumer = -1;
// A key given by its code (a touch button's) is known to the pause by this and its code.
constexpr int bycode = 1 << 20;

// The canvas's bytes are red, green, blue and alpha in that order: little-endian words.
std::uint32_t rgba(unsigned index)
{
    const pc::Rgb& dac = pc::vgapalette[index];
    return 0xFF000000u | std::uint32_t{pc::dac8(dac[2])} << 16 | std::uint32_t{pc::dac8(dac[1])} << 8 |
           pc::dac8(dac[0]);
}

} // namespace

namespace web {

WebHost::WebHost()
    : started(emscripten_get_now()), startofday(static_cast<std::uint64_t>(std::llround(pagemsofday() * 1e6))),
      pacer(lag)
{
    for (unsigned index = 0; index < colours.size(); ++index) {
        colours[index] = rgba(index);
    }
}

std::uint64_t WebHost::now()
{
    const double elapsed = pacer.now(gameclock());
    return startofday + static_cast<std::uint64_t>(std::llround(elapsed * 1e6));
}

std::int64_t WebHost::calendar()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Called in every pass of the game's loops: costs a look at the page unless a present is due.
void WebHost::poll()
{
    if (graphics && !pc::inmenu() && !gameon) {
        gameon = true;
        pageplaying(1);
    }
    answerpage();
    takekeys();
    if (pads.any()) {
        pads.poll(pc::inmenu(), false);
    }
    presentifdue();
}

// One sleep, as long as the pacer says, broken for a present whose frame comes first, for a key
// or for what the page asks.
void WebHost::idle(std::uint32_t microseconds)
{
    answerpage();
    takekeys();
    const double wall = gameclock();
    if (pc::changes() != idlechanges) {
        pacer.changed(wall, pacer.reading() - lastkey < bykey);
    }
    double wake = started + hostclock(pacer.sleepuntil(wall, microseconds / 1000.0, quiet()));
    idlechanges = pc::changes();
    for (;;) {
        presentifdue();
        const double now = emscripten_get_now();
        double until = wake;
        if (pads.any()) {
            const auto look = std::chrono::duration<double, std::milli>(pads.wake() - pads::Clock::now()).count();
            until = std::min(until, now + std::max(look, 0.0));
        }
        if (now >= wake) {
            break;
        }
        const int woke = until > now ? pagewait(until - now, presentpending() ? 1 : 0) : 0;
        if (woke == 2) {
            answerpage();
        }
        if (woke == 1) {
            pacer.keycame();
        }
        if (pads.any() && pads::Clock::now() >= pads.wake()) {
            if (pads.poll(pc::inmenu(), false)) {
                pacer.keycame();
                lastkey = pacer.reading();
            }
        }
        wake = started + hostclock(pacer.wake());
    }
    pacer.woke(gameclock());
    takekeys();
}

void WebHost::waitkey()
{
    if (pc::inmenu() && gameon) {
        // The game is over and back in its menus: the run ends here, and the next starts afresh.
        end(0, "");
    }
    pacer.waited(gameclock());
    takekeys();
    while (!pc::keypending()) {
        answerpage();
        presentifdue();
        double until = -1;
        if (pads.any()) {
            until = std::max(0.0, std::chrono::duration<double, std::milli>(pads.wake() - pads::Clock::now()).count());
        }
        pagewait(until, presentpending() ? 1 : 0);
        if (pads.any() && pads::Clock::now() >= pads.wake()) {
            pads.poll(pc::inmenu(), false);
        }
        pacer.waited(gameclock());
        takekeys();
    }
}

void WebHost::service()
{
    answerpage();
    takekeys();
    presentifdue();
}

void WebHost::sleep(double milliseconds)
{
    const double until = emscripten_get_now() + milliseconds;
    for (;;) {
        answerpage();
        takekeys();
        presentifdue();
        const double left = until - emscripten_get_now();
        if (left <= 0 || pagewait(left, presentpending() ? 1 : 0) == 1) {
            break;
        }
    }
    takekeys();
    presentifdue();
}

void WebHost::modeset(int mode)
{
    graphics = mode == 0x13;
    presentedpicture.fill(0);
    shownpicture.fill(0);
    checkedchanges = pc::changes();
    pending = graphics;
    whole = true; // the canvas may still show a picture of the run before
    pagemode(mode);
}

void WebHost::drawing()
{
    takekeys();
    presentnow();
}

void WebHost::displaymoved()
{
    takekeys();
    presentnow(); // every position of a shake is seen for a frame
}

void WebHost::end(int status, const std::string& said)
{
    if (finishing) {
        finishing();
        finishing = nullptr;
    }
    pageended(status, said.c_str());
    for (;;) {
        pageforever();
    }
}

void WebHost::answerpage()
{
    for (int asked = pageasks(); asked != 0; asked = pageasks()) {
        if (asked == 2) {
            end(0, "");
        }
        if (asked == 3) {
            whole = true;
            pending = graphics;
        }
        // A replay keeps its own pause.
        if (asked == 1 && !diverted && !pause.paused()) {
            pause.start(hosttime());
        }
    }
    if (pause.paused() && !holding) {
        holdwhilepaused();
    }
}

std::uint64_t WebHost::hosttime() const
{
    return static_cast<std::uint64_t>(std::llround(std::max(emscripten_get_now() - started, 0.0) * 1e6));
}

double WebHost::gameclock() const
{
    return static_cast<double>(pause.gametime(hosttime())) / 1e6;
}

double WebHost::hostclock(double game) const
{
    return static_cast<double>(pause.hosttime(static_cast<std::uint64_t>(std::llround(std::max(game, 0.0) * 1e6)))) /
           1e6;
}

bool WebHost::pausetakes(const PageKey& key)
{
    // The pause knows a key by a number that stays the same while it is held.
    const int id = key.name.empty() ? bycode | key.code.character << 8 | key.code.code
                                    : static_cast<int>(std::hash<std::string>{}(key.name) & 0xFFFFF);
    if (key.up) {
        pause.release(id);
        return false;
    }
    return pause.press(hosttime(), id, key.name == "Pause", key.repeat);
}

void WebHost::holdwhilepaused()
{
    holding = true;
    if (pausing) {
        pausing();
    }
    pagepaused(1);
    while (pause.paused()) {
        presentifdue();
        double until = -1;
        if (pads.any()) {
            until = std::max(0.0, std::chrono::duration<double, std::milli>(pads.wake() - pads::Clock::now()).count());
        }
        pagewait(until, presentpending() ? 1 : 0);
        answerpage();
        // A pad's press ends a pause as a key's does, and is as much the pause's.
        if (pads.any() && pads::Clock::now() >= pads.wake() && pads.poll(pc::inmenu(), true)) {
            pause.press(hosttime(), padresumer, false, false);
            pause.release(padresumer);
        }
        takekeys();
    }
    pagepaused(0);
    holding = false;
}

bool WebHost::quiet()
{
    char name[keynamesize];
    double time = 0;
    return pc::changes() == idlechanges && !presentpending() && !pads.any() &&
           pagepeekkey(name, keynamesize, &time) == 0;
}

void WebHost::takekeys()
{
    char name[keynamesize];
    double time = 0;
    for (int taken = pagepeekkey(name, keynamesize, &time); taken != 0; taken = pagepeekkey(name, keynamesize, &time)) {
        // A key the page saw after the game's clock is the game's only once the clock gets there;
        // while paused every key is the pause's at once.
        if (!diverted && !pause.paused() &&
            !pacer.seen(static_cast<double>(pause.gametime(
                            static_cast<std::uint64_t>(std::llround(std::max(time - started, 0.0) * 1e6)))) /
                        1e6)) {
            break;
        }
        pagedropkey();
        PageKey key;
        if ((taken & 8) != 0) {
            key.code = {static_cast<std::uint8_t>(name[0]), static_cast<std::uint8_t>(name[1])};
        } else {
            key.name = name;
            key.code = pckey(name, (taken & 2) != 0);
        }
        key.up = (taken & 4) != 0;
        key.repeat = (taken & 16) != 0;
        if (diverted) {
            diverted(key);
        } else if (pausetakes(key) && (key.code.character != 0 || key.code.code != 0)) {
            pc::presskey(key.code.character, key.code.code);
            lastkey = pacer.reading();
        }
    }
    if (pause.paused() && !holding) {
        holdwhilepaused();
    }
}

bool WebHost::presentpending()
{
    if (!graphics) {
        return false;
    }
    const std::uint64_t changes = pc::changes();
    if (changes == checkedchanges) {
        return pending;
    }
    // Moves that end where they began (a pixel set and set back, a shake come to rest) need no frame.
    checkedchanges = changes;
    pc::shown(shownpicture.data());
    pending = whole || shownpicture != presentedpicture;
    return pending;
}

void WebHost::presentifdue()
{
    if (presentpending() && pageready() != 0) {
        present();
    }
}

void WebHost::presentnow()
{
    while (presentpending() && pageready() == 0) {
        if (pagewait(-1, 1) == 2) {
            answerpage();
        }
        takekeys();
    }
    if (presentpending()) {
        present();
    }
}

void WebHost::present()
{
    pending = false;
    int size[2] = {0, 0};
    if (const int now = pagecanvas(size); now != canvas || output.size() != std::size_t(size[0]) * size[1]) {
        canvas = now;
        scaler = scale::Scaler(size[0], size[1]);
        output.assign(std::size_t(size[0]) * size[1], 0);
        whole = true;
    }
    if (checkedchanges != pc::changes()) {
        checkedchanges = pc::changes();
        pc::shown(shownpicture.data());
    }
    const std::vector<scale::Rect> rects = scaler.draw(shownpicture.data(), whole ? nullptr : presentedpicture.data(),
                                                       colours, colours[0], scale::Pixels{output.data(), size[0] * 4});
    whole = false;
    presentedpicture = shownpicture;
    if (rects.empty()) {
        return;
    }
    std::vector<int> list;
    for (const scale::Rect& rect : rects) {
        list.insert(list.end(), {rect.x, rect.y, rect.width, rect.height});
    }
    pageshow(output.data(), size[0], list.data(), static_cast<int>(rects.size()), presentedpicture.data());
}

} // namespace web
