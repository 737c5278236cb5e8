#include "hosts/window/window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "hosts/files/png.h"
#include "pc/keyboard.h"

namespace window {

namespace {

using namespace std::chrono_literals;

constexpr auto nolimit = Clock::time_point::max();
// The game's step. Where a look at the display costs little, a sleep no longer than one is not cut
// short by input on the display: the next pass, which is when the game looks at its keys, takes it,
// and the pass keeps to one wake.
constexpr auto pass = 10ms;
// Stands for a pad's press in the pause, which knows keys by number.
constexpr int padresumer = -1;

std::tm localcalendar(std::time_t seconds)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return local;
}

std::uint64_t nanosecondsoflocalday()
{
    using namespace std::chrono;
    const auto wallclock = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(wallclock);
    const std::tm local = localcalendar(seconds);
    const auto fraction = std::max(wallclock - system_clock::from_time_t(seconds), system_clock::duration{});
    const std::uint64_t secondsofday = static_cast<std::uint64_t>(local.tm_hour) * 3600 +
                                       static_cast<std::uint64_t>(local.tm_min) * 60 +
                                       static_cast<std::uint64_t>(local.tm_sec);
    const auto fractionns = static_cast<std::uint64_t>(duration_cast<nanoseconds>(fraction).count());
    return secondsofday * 1'000'000'000u + fractionns;
}

std::string screenshotname(const std::filesystem::path& folder)
{
    const std::tm local = localcalendar(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "tumblix-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + ".png";
    std::error_code error;
    for (int copy = 2; std::filesystem::exists(folder / name, error); ++copy) {
        name = std::string(stamp) + "-" + std::to_string(copy) + ".png";
    }
    return name;
}

} // namespace

WindowHost::WindowHost(Presenter& presenter, QuitSignals* signals, cpu::Computer* computer)
    : presenter(presenter), signals(signals), started(Clock::now()), startofday(nanosecondsoflocalday()),
      computer(computer), events(signals), refresh(presenter.refresh())
{}

WindowHost::~WindowHost()
{
    events.watch(nullptr);
    presenter.close();
}

std::uint64_t WindowHost::elapsed() const
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count());
}

std::uint64_t WindowHost::now()
{
    return startofday + pause.gametime(elapsed());
}

std::int64_t WindowHost::calendar()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Called in every pass of the game's loops: costs nothing unless input may be waiting or a present
// is due.
void WindowHost::poll()
{
    takeinput();
    if (look) {
        look();
    }
    takepads();
    holdwhilepaused();
    presentifdue();
    if (computer != nullptr) {
        computer->act(now());
    }
}

// One sleep to `until`, broken only for a present whose slot comes first, or for input when the
// sleep is longer than a pass.
void WindowHost::idle(std::uint32_t microseconds)
{
    const auto length = std::chrono::microseconds(microseconds);
    const auto until = Clock::now() + length;
    takeinput();
    for (;;) {
        // The game's time does not pass while paused: the game asks again once it does.
        if (pause.paused()) {
            holdwhilepaused();
            return;
        }
        presentifdue();
        const auto wake = std::min(presentpending() ? std::min(until, nextslot()) : until, gamepads.wake());
        if (waitevent(wake, length > pass || !presenter.lookischeap()) || Clock::now() >= until) {
            if (look) {
                look();
            }
            presentifdue();
            return;
        }
        takepads();
        if (pc::keypending()) {
            return;
        }
    }
}

// Asleep until a key, a window event, a quit signal, a present's slot or the computer's next key:
// nothing wakes it otherwise.
void WindowHost::waitkey()
{
    takeinput();
    for (;;) {
        holdwhilepaused();
        if (look) {
            look();
        }
        if (computer != nullptr) {
            computer->act(now());
        }
        if (pc::keypending()) {
            return;
        }
        presentifdue();
        startpads();
        waitevent(std::min({presentpending() ? nextslot() : nolimit, typing(), gamepads.wake()}));
        takepads();
    }
}

Clock::time_point WindowHost::typing()
{
    if (computer == nullptr) {
        return nolimit;
    }
    const std::uint64_t at = computer->due(now());
    if (at == cpu::never) {
        return nolimit;
    }
    return started +
           std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(pause.hosttime(at - startofday)));
}

void WindowHost::holdwhilepaused()
{
    while (pause.paused()) {
        presentifdue();
        waitevent(std::min(presentpending() ? nextslot() : nolimit, gamepads.wake()));
        takepads();
    }
}

void WindowHost::markpaused(bool paused)
{
    titlepaused = paused;
    showtitle();
}

void WindowHost::title(const std::string& text)
{
    titletext = text;
    showtitle();
}

void WindowHost::showtitle()
{
    presenter.title(titlepaused ? titletext + " (paused)" : titletext);
    // Talking to the display may read events on the way.
    inputwaiting = true;
}

void WindowHost::network(int fd, std::function<void()> call)
{
    look = std::move(call);
    watch(fd, [this] { look(); });
}

void WindowHost::modeset(int mode)
{
    if (mode != 0x13) {
        events.watch(nullptr);
        presenter.close();
        return;
    }
    if (presenter.isopen()) {
        return;
    }
    if (!presenter.open()) {
        throw pc::HostStop{1};
    }
    refresh = presenter.refresh();
    wholewindow = true;
    inputwaiting = true;
    events.watch(&presenter);
}

void WindowHost::drawing()
{
    takeinput();
    presentnow();
    holdwhilepaused();
}

void WindowHost::displaymoved()
{
    takeinput();
    presentnow(); // every position of a shake is seen for a frame
    holdwhilepaused();
}

void WindowHost::pump()
{
    inputwaiting = false;
    if (presenter.isopen()) {
        presenter.pump(*this);
    }
    takepadsnow();
    if (quitting || (signals != nullptr && signals->asked())) {
        throw pc::HostStop{0};
    }
}

void WindowHost::takepads()
{
    if (Clock::now() >= gamepads.wake()) {
        takepadsnow();
    }
}

void WindowHost::takepadsnow()
{
    const bool paused = pause.paused();
    // A pad's press ends a pause as a key's does, and is as much the pause's.
    if (gamepads.poll(pc::inmenu(), events.takedevicenews(), paused) && paused) {
        pause.press(elapsed(), padresumer, false, false);
        pause.release(padresumer);
        markpaused(false);
    }
}

void WindowHost::takeinput()
{
    if (inputwaiting) {
        pump();
    }
}

bool WindowHost::waitevent(Clock::time_point until, bool display)
{
    if (until != nolimit && Clock::now() >= until) {
        return false;
    }
    const EventWait::Woken woken = events.wait(until, display);
    inputwaiting = inputwaiting || !display;
    if (signals != nullptr && signals->asked()) {
        throw pc::HostStop{0};
    }
    if (woken.display) {
        pump();
    } else if (woken.devices) {
        takepadsnow();
    }
    if (woken.other) {
        for (const Watched& one : std::vector<Watched>(watched)) {
            one.readable();
        }
    }
    return woken.display || woken.devices || woken.other;
}

void WindowHost::watch(int fd, std::function<void()> readable)
{
    unwatch(fd);
    watched.push_back({fd, std::move(readable)});
    events.alsowatch(fd);
}

void WindowHost::unwatch(int fd)
{
    watched.erase(std::remove_if(watched.begin(), watched.end(), [fd](const Watched& one) { return one.fd == fd; }),
                  watched.end());
    events.stopwatching(fd);
}

void WindowHost::key(const KeyEvent& event)
{
    if (!event.pressed) {
        if (diverted) {
            diverted(event.key, false, false);
        }
        pause.release(event.physical);
        return;
    }
    textswallowed = true;
    if (event.key == Key::enter && event.alt) {
        if (!event.repeat) {
            togglefullscreen();
        }
        return;
    }
    if (event.key == Key::printscreen) {
        if (!event.repeat) {
            screenshot();
        }
        return;
    }
    if (diverted) {
        diverted(event.key, true, event.repeat);
        return;
    }
    // Shift, Ctrl and the like type nothing of their own, and end no pause.
    if (!event.modifier) {
        const bool paused = pause.paused();
        const bool game = pause.press(elapsed(), event.physical, event.key == Key::pause, event.repeat);
        if (pause.paused() != paused) {
            markpaused(pause.paused());
        }
        if (!game) {
            return;
        }
    }
    textswallowed = false;
    // A full buffer loses the key, as the PC did.
    if (const pc::KeyCode code = pckey(event.key); code.character != 0 || code.code != 0) {
        pc::presskey(code.character, code.code);
    }
}

void WindowHost::text(char character)
{
    // A key's text follows its press, and goes where the press went.
    if (diverted) {
        if (divertedtext) {
            divertedtext(character);
        }
        return;
    }
    if (!textswallowed && !pause.paused()) {
        pc::presskey(static_cast<std::uint8_t>(character), 0);
    }
}

void WindowHost::closed()
{
    quitting = true;
}

void WindowHost::exposed()
{
    wholewindow = true;
    refresh = presenter.refresh();
}

void WindowHost::hidden()
{
    // Minimised, the game pauses (a replay shown brings its own pause).
    if (!diverted && !pause.paused()) {
        pause.start(elapsed());
        markpaused(true);
    }
}

void WindowHost::togglefullscreen()
{
    presenter.togglefullscreen();
    wholewindow = true;
}

void WindowHost::screenshot()
{
    unsigned char shot[pc::picturesize];
    pc::shown(shot);
    const std::string name = (screenshots / screenshotname(screenshots)).string();
    if (!pc::writepng(name, shot)) {
        std::fprintf(stderr, "tumblix: could not write the screenshot %s: %s\n", name.c_str(), std::strerror(errno));
    }
}

bool WindowHost::presentpending()
{
    if (!presenter.isopen()) {
        return false;
    }
    if (wholewindow) {
        return true;
    }
    const std::uint64_t changes = pc::changes();
    if (changes == presentedchanges) {
        return false;
    }
    if (changes != comparedchanges) {
        // Moves that end where they began (a pixel set and set back, a shake come to rest) need no frame.
        pc::shown(shownpicture.data());
        comparedchanges = changes;
        differs = shownpicture != presentedpicture;
        if (!differs) {
            presentedchanges = changes;
        }
    }
    return differs;
}

Clock::time_point WindowHost::nextslot() const
{
    return lastpresent + refresh;
}

void WindowHost::presentifdue()
{
    if (presentpending() && Clock::now() >= nextslot()) {
        present();
    }
}

void WindowHost::presentnow()
{
    if (!presentpending()) {
        return;
    }
    while (Clock::now() < nextslot()) {
        waitevent(nextslot());
    }
    present();
}

void WindowHost::present()
{
    if (!presenter.isopen()) {
        return;
    }
    presentedchanges = pc::changes();
    if (comparedchanges != presentedchanges) {
        pc::shown(shownpicture.data());
    }
    comparedchanges = presentedchanges;
    differs = false;
    const bool whole = wholewindow;
    wholewindow = false;
    if (!presenter.present(shownpicture.data(), whole ? nullptr : presentedpicture.data())) {
        wholewindow = true; // tried again a refresh later
    }
    presentedpicture = shownpicture;
    // Waiting for the display to take the picture may have read events that came before its answer.
    inputwaiting = inputwaiting || presenter.readahead();
    lastpresent = Clock::now();
}

void WindowHost::padsfromsdl()
{
    gamepads.startnow();
    events.watchdevices(gamepads.devicefd());
}

void WindowHost::startpads()
{
    // Once the game waits with its picture shown, so that the pads never hold a picture back. A
    // replay shown brings its own keys: pads, like the keyboard, are not the game's then.
    if (!gamepads.started() && !diverted && !padsoff && presenter.isopen() && !presentpending()) {
        gamepads.start();
        events.watchdevices(gamepads.devicefd());
    }
}

} // namespace window
