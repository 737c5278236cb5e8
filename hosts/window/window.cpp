#include "hosts/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifdef __unix__
#include <unistd.h>
#endif

#include "hosts/icon.h"
#include "hosts/png.h"
#include "hosts/window/keys.h"
#include "pc/palette.h"

namespace sdl {

namespace {

constexpr int defaultwidth = 960;
constexpr int defaultheight = 720;
constexpr int unknownrefreshrate = 60;
constexpr auto nolimit = Clock::time_point::max();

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

Clock::duration frameinterval(int rate)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / rate));
}

Clock::duration refreshinterval(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    int rate = unknownrefreshrate;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        rate = mode.refresh_rate;
    }
    return frameinterval(rate);
}

// Whether the scaler can write these pixels itself: it mixes colours a byte at a time.
bool bytewide(const SDL_PixelFormat& format)
{
    const auto channel = [](std::uint32_t mask, unsigned shift) { return shift % 8 == 0 && mask == 0xFFu << shift; };
    return format.BytesPerPixel == 4 && channel(format.Rmask, format.Rshift) && channel(format.Gmask, format.Gshift) &&
           channel(format.Bmask, format.Bshift) && (format.Amask == 0 || channel(format.Amask, format.Ashift));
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

void seticon(SDL_Window* window)
{
    constexpr int size = 64;
    std::vector<std::uint8_t> pixels = pc::iconpixels(size);
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

bool showsnothing(const std::string& driver)
{
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// Without either variable there is no Wayland socket to find, only a complaint on stderr.
bool waylandcouldconnect()
{
    return SDL_getenv("WAYLAND_DISPLAY") != nullptr || SDL_getenv("XDG_RUNTIME_DIR") != nullptr;
}

#ifdef __unix__

// An environment variable set to `value` while SDL starts and put back afterwards; with a null
// value, left as it is.
class StartingVariable {
public:
    StartingVariable(const char* name, const char* value) : name(name), changed(value != nullptr)
    {
        if (const char* old = std::getenv(name); old != nullptr) {
            saved = old;
        }
        if (changed) {
            setenv(name, value, 1);
        }
    }
    ~StartingVariable()
    {
        if (!changed) {
            return;
        }
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    StartingVariable(const StartingVariable&) = delete;
    StartingVariable& operator=(const StartingVariable&) = delete;

private:
    const char* name;
    bool changed;
    std::optional<std::string> saved;
};

// Whether the D-Bus library would find no session bus: none is named, none listens at its usual
// place, and there is no dbus-launch, in its own folder or on PATH, to start one.
bool nosessionbus()
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
        return false;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && fs::exists(fs::path(runtime) / "bus", ignored)) {
        return false;
    }
    std::string folders = "/usr/bin";
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        folders = folders + ":" + path;
    }
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string folder = end > at ? folders.substr(at, end - at) : ".";
        if (access((fs::path(folder) / "dbus-launch").c_str(), X_OK) == 0) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

#endif

} // namespace

bool startvideo(std::string& error)
{
#ifdef __unix__
    // The C locale for the input method SDL opens: in a UTF-8 locale Xlib reads that locale's
    // compose table first, some ten milliseconds before the window can appear; the game takes only
    // ASCII characters from typed text, which need no table.
    const StartingVariable locale("LC_ALL", "C");
    // SDL starts the D-Bus library (to keep the screen saver off, to find an input method), which
    // without a session bus tries to launch one through dbus-launch: a fork, and an exec for each
    // folder of PATH, some two milliseconds. Where no bus can be found it is told there is none;
    // SDL does not ask again.
    const StartingVariable bus("DBUS_SESSION_BUS_ADDRESS", nosessionbus() ? "disabled:" : nullptr);
#endif
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        error = SDL_GetError();
        return false;
    }
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        drivers.emplace_back(SDL_GetVideoDriver(i));
    }
    for (const std::string& driver : drivers) {
        if (showsnothing(driver) || (driver == "wayland" && !waylandcouldconnect())) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        if (error.empty()) {
            error = SDL_GetError();
        }
    }
    if (error.empty()) {
        error = "no video driver for a display";
    }
    return false;
}

WindowHost::WindowHost(const QuitSignals* signals, cpu::Computer* computer)
    : started(Clock::now()), startofday(nanosecondsoflocalday()), computer(computer), events(signals),
      refresh(frameinterval(unknownrefreshrate))
{}

WindowHost::~WindowHost()
{
    closewindow();
}

std::uint64_t WindowHost::now()
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started);
    return startofday + static_cast<std::uint64_t>(elapsed.count());
}

std::int64_t WindowHost::calendar()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Called in every pass of the game's loops: costs nothing unless a wait saw input or a present is due.
void WindowHost::poll()
{
    takeinput();
    takepads();
    presentifdue();
    if (computer != nullptr) {
        computer->act(now());
    }
}

// One sleep to `until`, broken only for a present whose slot comes first or for input.
void WindowHost::idle(std::uint32_t microseconds)
{
    const auto until = Clock::now() + std::chrono::microseconds(microseconds);
    takeinput();
    for (;;) {
        presentifdue();
        const auto wake = std::min(presentpending() ? std::min(until, nextslot()) : until, gamepads.wake());
        if (waitevent(wake) || Clock::now() >= until) {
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
    return started + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(at - startofday));
}

void WindowHost::modeset(int mode)
{
    if (mode == 0x13) {
        openwindow();
    } else {
        closewindow();
    }
}

void WindowHost::drawing()
{
    takeinput();
    presentnow();
}

void WindowHost::displaymoved()
{
    takeinput();
    presentnow(); // every position of a shake is seen for a frame
}

void WindowHost::openwindow()
{
    if (window != nullptr) {
        return;
    }
    // X11's own framebuffer sends only the rectangles asked for; SDL would otherwise put a
    // renderer behind the surface and draw the whole window through it on every update.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::string(driver) == "x11") {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Presents are paced here, one per refresh at most; a renderer SDL may still put behind the
    // surface must never block on vsync.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    window = SDL_CreateWindow("TUMBLIX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, defaultwidth, defaultheight,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::fprintf(stderr, "tumblix: cannot open the window (SDL: %s)\n", SDL_GetError());
        closewindow();
        throw pc::HostStop{1};
    }
    seticon(window);
    refresh = refreshinterval(window);
    exposed = true;
    inputwaiting = true;
    events.watch(window);
    SDL_StartTextInput();
}

void WindowHost::closewindow()
{
    dropbuffer();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    events.watch(nullptr);
    window = nullptr;
    surface = nullptr;
    fullscreen = false;
}

bool WindowHost::takesurface(SDL_Surface* now)
{
    surface = now;
    surfacewidth = now->w;
    surfaceheight = now->h;
    surfaceformat = now->format->format;
    dropbuffer();
    if (!bytewide(*now->format)) {
        buffer = SDL_CreateRGBSurfaceWithFormat(0, now->w, now->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (buffer != nullptr) {
            SDL_SetSurfaceBlendMode(buffer, SDL_BLENDMODE_NONE); // copied over, never mixed in
        } else {
            surface = nullptr;
            return false;
        }
    }
    const SDL_PixelFormat* format = buffer != nullptr ? buffer->format : now->format;
    for (unsigned index = 0; index < colours.size(); ++index) {
        const pc::Rgb& dac = pc::vgapalette[index];
        colours[index] = SDL_MapRGB(format, pc::dac8(dac[0]), pc::dac8(dac[1]), pc::dac8(dac[2]));
    }
    black = SDL_MapRGB(format, 0, 0, 0);
    scaler = Scaler(now->w, now->h);
    return true;
}

void WindowHost::dropbuffer()
{
    if (buffer != nullptr) {
        SDL_FreeSurface(buffer);
    }
    buffer = nullptr;
}

// One look at the display connection, then only SDL's queue: SDL_PollEvent would look again for
// every event it returns.
void WindowHost::pump()
{
    inputwaiting = false;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle(event);
    }
    gamepads.poll(pc::inmenu(), events.takedevicenews());
    if (quitting) {
        throw pc::HostStop{0};
    }
}

void WindowHost::takepads()
{
    if (Clock::now() >= gamepads.wake()) {
        gamepads.poll(pc::inmenu(), events.takedevicenews());
    }
}

void WindowHost::takeinput()
{
    if (inputwaiting) {
        pump();
    }
}

bool WindowHost::waitevent(Clock::time_point until)
{
    if (until != nolimit && Clock::now() >= until) {
        return false;
    }
    if (!events.wait(until)) {
        return false;
    }
    pump();
    return true;
}

void WindowHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        quitting = true;
        break;
    case SDL_KEYDOWN:
        handlekey(event.key.keysym, event.key.repeat != 0);
        break;
    case SDL_KEYUP:
        if (diverted) {
            diverted(event.key.keysym.sym, false, false);
        }
        break;
    case SDL_TEXTINPUT:
        if (diverted) {
            break;
        }
        for (const char* text = event.text.text; *text != '\0'; ++text) {
            const auto character = static_cast<unsigned char>(*text);
            if (character >= 32 && character <= 126) {
                pc::presskey(character, 0);
            }
        }
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (window != nullptr) {
                refresh = refreshinterval(window);
            }
            exposed = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            exposed = true;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void WindowHost::handlekey(const SDL_Keysym& keysym, bool repeat)
{
    const bool enter = keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER;
    if (enter && (keysym.mod & KMOD_ALT) != 0) {
        if (!repeat) {
            togglefullscreen();
        }
        return;
    }
    if (keysym.sym == SDLK_PRINTSCREEN) {
        if (!repeat) {
            screenshot();
        }
        return;
    }
    if (diverted) {
        diverted(keysym.sym, true, repeat);
        return;
    }
    // A full buffer loses the key, as the PC did.
    if (const pc::KeyCode key = pckey(keysym); key.character != 0 || key.code != 0) {
        pc::presskey(key.character, key.code);
    }
}

void WindowHost::togglefullscreen()
{
    if (window == nullptr) {
        return;
    }
    if (SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        fullscreen = !fullscreen;
    }
    exposed = true;
}

void WindowHost::screenshot()
{
    unsigned char shot[pc::picturesize];
    pc::shown(shot);
    const std::string name = (screenshots / screenshotname(screenshots)).string();
    if (!pc::writepng(name, shot)) {
        std::fprintf(stderr, "tumblix: could not write the screenshot %s\n", name.c_str());
    }
}

bool WindowHost::presentpending()
{
    if (window == nullptr) {
        return false;
    }
    if (exposed) {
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
    if (window == nullptr) {
        return;
    }
    presentedchanges = pc::changes();
    if (comparedchanges != presentedchanges) {
        pc::shown(shownpicture.data());
    }
    comparedchanges = presentedchanges;
    differs = false;
    bool whole = exposed;
    exposed = false;

    // A resize or a change of full screen leaves SDL a new surface to hand out.
    SDL_Surface* now = SDL_GetWindowSurface(window);
    if (now != nullptr &&
        (now != surface || now->w != surfacewidth || now->h != surfaceheight || now->format->format != surfaceformat)) {
        whole = true;
        if (!takesurface(now)) {
            now = nullptr;
        }
    }
    SDL_Surface* target = buffer != nullptr ? buffer : now;
    if (now == nullptr || (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)) {
        exposed = true; // tried again a refresh later
        lastpresent = Clock::now();
        return;
    }
    const std::vector<Rect> touched =
        scaler.draw(shownpicture.data(), whole ? nullptr : presentedpicture.data(), colours, black,
                    Pixels{static_cast<std::uint32_t*>(target->pixels), target->pitch});
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    presentedpicture = shownpicture;

    updated.clear();
    for (const Rect& rect : touched) {
        updated.push_back(SDL_Rect{rect.x, rect.y, rect.width, rect.height});
    }
    if (buffer != nullptr) {
        for (SDL_Rect rect : updated) {
            SDL_BlitSurface(buffer, &rect, surface, &rect);
        }
    }
    if (!updated.empty()) {
        SDL_UpdateWindowSurfaceRects(window, updated.data(), static_cast<int>(updated.size()));
        // Waiting for the display to take the picture may have read events that came before its answer.
        inputwaiting = inputwaiting || events.readahead();
    }
    lastpresent = Clock::now();
}

void WindowHost::startpads()
{
    // Once the game waits with its picture shown, so that the pads never hold a picture back. A
    // replay shown brings its own keys: pads, like the keyboard, are not the game's then.
    if (!gamepads.started() && !diverted && window != nullptr && !presentpending()) {
        gamepads.start();
        events.alsowatch(gamepads.devicefd());
    }
}

} // namespace sdl
