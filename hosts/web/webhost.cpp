#include "hosts/web/webhost.h"

#include <emscripten.h>

#include <cmath>
#include <ctime>

#include "hosts/web/keys.h"

namespace {

// The page's side, in page.js.

EM_JS(double, pagemsofday, (), { return Page.msofday(); });

// Copies the name of the oldest key the page has seen into `name` and returns 1, or 3 when Ctrl or
// Meta was held with it; 0 when there is none.
EM_JS(int, pagekey, (char* name, int size), { return Page.takekey(name, size); });

// Sleeps until a key comes (then 1), `milliseconds` have passed (negative: no limit) or, with
// `frame`, the page is ready for another picture (then 0).
EM_ASYNC_JS(int, pagewait, (double milliseconds, int frame), { return await Page.wait(milliseconds, frame); });

// Whether a picture may be put now: none has been since the last animation frame.
EM_JS(int, pageready, (), { return Page.ready() ? 1 : 0; });

// Puts rows `top` to `bottom` (exclusive) of the 320 x 200 RGBA picture at `rgba` into the canvas.
EM_JS(void, pageshow, (const std::uint8_t* rgba, int top, int bottom), { Page.show(rgba, top, bottom); });

EM_JS(void, pagemode, (int mode), { Page.mode(mode); });

constexpr int keynamesize = 32;

} // namespace

namespace web {

WebHost::WebHost()
    : started(emscripten_get_now()), startofday(static_cast<std::uint64_t>(std::llround(pagemsofday() * 1e6)))
{}

std::uint64_t WebHost::now()
{
    const double elapsed = emscripten_get_now() - started;
    return startofday + static_cast<std::uint64_t>(std::llround(elapsed * 1e6));
}

std::int64_t WebHost::calendar()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

void WebHost::poll()
{
    takekeys();
    presentifdue();
}

void WebHost::idle(std::uint32_t microseconds)
{
    const double until = emscripten_get_now() + microseconds / 1000.0;
    takekeys();
    for (;;) {
        presentifdue();
        const double left = until - emscripten_get_now();
        if (left <= 0) {
            return;
        }
        const bool key = pagewait(left, presentpending() ? 1 : 0) != 0;
        takekeys();
        if (key) {
            presentifdue();
            return;
        }
    }
}

void WebHost::waitkey()
{
    takekeys();
    while (!pc::keypending()) {
        presentifdue();
        pagewait(-1, presentpending() ? 1 : 0);
        takekeys();
    }
}

void WebHost::modeset(int mode)
{
    graphics = mode == 0x13;
    frame.clear();
    shownpicture.fill(0);
    checkedchanges = pc::changes();
    pending = false;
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

void WebHost::takekeys()
{
    char name[keynamesize];
    for (int taken = pagekey(name, keynamesize); taken != 0; taken = pagekey(name, keynamesize)) {
        const pc::KeyCode key = pckey(name, (taken & 2) != 0);
        if (key.character != 0 || key.code != 0) {
            pc::presskey(key.character, key.code);
        }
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
    pending = !frame.shows(shownpicture.data());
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
        pagewait(-1, 1);
        takekeys();
    }
    if (presentpending()) {
        present();
    }
}

void WebHost::present()
{
    const Rows rows = frame.update(shownpicture.data());
    pending = false;
    if (!rows.empty()) {
        pageshow(frame.rgba(), static_cast<int>(rows.top), static_cast<int>(rows.bottom));
    }
}

} // namespace web
