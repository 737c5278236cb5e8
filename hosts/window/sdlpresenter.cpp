#include "hosts/window/sdlpresenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#ifdef __unix__
#include <unistd.h>
#endif

#include "hosts/icon/icon.h"
#include "hosts/scale/scaler.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/sdllibrary.h"
#include "pc/palette.h"
#include "pc/pc.h"

namespace window {

using scale::Colours;
using scale::Pixels;
using scale::Rect;
using scale::Scaler;

namespace {

constexpr int unknownrefreshrate = 60;

const Sdl* library = nullptr; // set once SDL is loaded

Clock::duration frameinterval(int rate)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / rate));
}

// Whether the scaler can write these pixels itself: it mixes colours a byte at a time.
bool bytewide(const SDL_PixelFormat& format)
{
    const auto channel = [](std::uint32_t mask, unsigned shift) { return shift % 8 == 0 && mask == 0xFFu << shift; };
    return format.BytesPerPixel == 4 && channel(format.Rmask, format.Rshift) && channel(format.Gmask, format.Gshift) &&
           channel(format.Bmask, format.Bshift) && (format.Amask == 0 || channel(format.Amask, format.Ashift));
}

bool modifier(SDL_Scancode key)
{
    return (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) || key == SDL_SCANCODE_CAPSLOCK ||
           key == SDL_SCANCODE_NUMLOCKCLEAR || key == SDL_SCANCODE_SCROLLLOCK || key == SDL_SCANCODE_MODE;
}

bool showsnothing(const std::string& driver)
{
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// Without either variable there is no Wayland socket to find, only a complaint on stderr.
bool waylandcouldconnect()
{
    return std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr;
}

void pushquit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    library->SDL_PushEvent(&quit);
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
    const Sdl& sdl = *library;
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        if (sdl.SDL_Init(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        error = sdl.SDL_GetError();
        return false;
    }
    std::vector<std::string> drivers;
    for (int i = 0; i < sdl.SDL_GetNumVideoDrivers(); ++i) {
        drivers.emplace_back(sdl.SDL_GetVideoDriver(i));
    }
    for (const std::string& driver : drivers) {
        if (showsnothing(driver) || (driver == "wayland" && !waylandcouldconnect())) {
            continue;
        }
        sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (sdl.SDL_Init(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        if (error.empty()) {
            error = sdl.SDL_GetError();
        }
    }
    if (error.empty()) {
        error = "no video driver for a display";
    }
    return false;
}

class SdlPresenter : public Presenter {
public:
    explicit SdlPresenter(QuitSignals* signals) : signals(signals), sdl(*library)
    {
        if (signals != nullptr) {
            signals->nudgewith(pushquit);
        }
    }
    ~SdlPresenter() override
    {
        close();
        if (signals != nullptr) {
            signals->nudgewith(nullptr);
        }
    }

    bool open() override;
    void close() override;
    bool isopen() const override { return window != nullptr; }
    void title(const std::string& text) override
    {
        titletext = text;
        if (window != nullptr) {
            sdl.SDL_SetWindowTitle(window, text.c_str());
        }
    }
    void togglefullscreen() override;
    Clock::duration refresh() override { return interval; }
    bool present(const unsigned char* shown, const unsigned char* previous) override;
    void pump(Listener& listener) override;
    int connection() const override { return displayfd; }
    bool readahead() const override;
    bool wait(Clock::time_point until) override;
    // An event of no kind the window knows, which SDL's wait ends for.
    void nudge() override
    {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        sdl.SDL_PushEvent(&event);
    }

private:
    void measurerefresh();
    // Takes up the window's current surface: what to draw into, the colours for it, the scaler.
    // False if it cannot be drawn into.
    bool takesurface(SDL_Surface* now);
    void dropbuffer();
    void seticon();
    void handle(const SDL_Event& event, Listener& listener);

    QuitSignals* signals;
    const Sdl& sdl;
    std::string titletext = "TUMBLIX";
    SDL_Window* window = nullptr;
    void* display = nullptr; // the X connection, when SDL talks to an X server
    int displayfd = -1;
    SDL_Surface* surface = nullptr; // the window's, owned by SDL; only compared once it may be gone
    int surfacewidth = 0;
    int surfaceheight = 0;
    std::uint32_t surfaceformat = 0;
    // Drawn into and copied over when the window's pixels are not 32 bits with byte-wide channels.
    SDL_Surface* buffer = nullptr;
    Scaler scaler;
    Colours colours{};
    std::uint32_t black = 0;
    bool fullscreen = false;
    bool redraw = false; // the next present draws the whole window
    Clock::duration interval = frameinterval(unknownrefreshrate);
    std::vector<SDL_Rect> updated;
};

bool SdlPresenter::open()
{
    if (window != nullptr) {
        return true;
    }
    // X11's own framebuffer sends only the rectangles asked for; SDL would otherwise put a
    // renderer behind the surface and draw the whole window through it on every update.
    if (const char* driver = sdl.SDL_GetCurrentVideoDriver(); driver != nullptr && std::string(driver) == "x11") {
        sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Presents are paced by the host, one per refresh at most; a renderer SDL may still put behind
    // the surface must never block on vsync.
    sdl.SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    window = sdl.SDL_CreateWindow(titletext.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, defaultwidth,
                                  defaultheight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr || sdl.SDL_GetWindowSurface(window) == nullptr) {
        std::fprintf(stderr, "tumblix: cannot open the window (SDL: %s)\n", sdl.SDL_GetError());
        close();
        return false;
    }
    seticon();
    measurerefresh();
    redraw = true;
    display = nullptr;
    displayfd = -1;
#if defined(__unix__) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl.SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        display = info.info.x11.display;
        displayfd = ConnectionNumber(info.info.x11.display);
    }
#endif
    sdl.SDL_StartTextInput();
    return true;
}

void SdlPresenter::close()
{
    dropbuffer();
    if (window != nullptr) {
        sdl.SDL_DestroyWindow(window);
    }
    window = nullptr;
    surface = nullptr;
    display = nullptr;
    displayfd = -1;
    fullscreen = false;
}

void SdlPresenter::measurerefresh()
{
    SDL_DisplayMode mode{};
    int rate = unknownrefreshrate;
    const int index = sdl.SDL_GetWindowDisplayIndex(window);
    if (index >= 0 && sdl.SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
        rate = mode.refresh_rate;
    }
    interval = frameinterval(rate);
}

void SdlPresenter::seticon()
{
    constexpr int size = 64;
    std::vector<std::uint8_t> pixels = pc::iconpixels(size);
    if (SDL_Surface* icon =
            sdl.SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32)) {
        sdl.SDL_SetWindowIcon(window, icon);
        sdl.SDL_FreeSurface(icon);
    }
}

void SdlPresenter::togglefullscreen()
{
    if (window != nullptr && sdl.SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        fullscreen = !fullscreen;
    }
    redraw = true;
}

bool SdlPresenter::takesurface(SDL_Surface* now)
{
    surface = now;
    surfacewidth = now->w;
    surfaceheight = now->h;
    surfaceformat = now->format->format;
    dropbuffer();
    if (!bytewide(*now->format)) {
        buffer = sdl.SDL_CreateRGBSurfaceWithFormat(0, now->w, now->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (buffer != nullptr) {
            sdl.SDL_SetSurfaceBlendMode(buffer, SDL_BLENDMODE_NONE); // copied over, never mixed in
        } else {
            surface = nullptr;
            return false;
        }
    }
    const SDL_PixelFormat* format = buffer != nullptr ? buffer->format : now->format;
    for (unsigned index = 0; index < colours.size(); ++index) {
        const pc::Rgb& dac = pc::vgapalette[index];
        colours[index] = sdl.SDL_MapRGB(format, pc::dac8(dac[0]), pc::dac8(dac[1]), pc::dac8(dac[2]));
    }
    black = sdl.SDL_MapRGB(format, 0, 0, 0);
    scaler = Scaler(now->w, now->h);
    return true;
}

void SdlPresenter::dropbuffer()
{
    if (buffer != nullptr) {
        sdl.SDL_FreeSurface(buffer);
    }
    buffer = nullptr;
}

bool SdlPresenter::present(const unsigned char* shown, const unsigned char* previous)
{
    if (window == nullptr) {
        return true;
    }
    bool whole = previous == nullptr || redraw;
    redraw = false;
    // A resize or a change of full screen leaves SDL a new surface to hand out.
    SDL_Surface* now = sdl.SDL_GetWindowSurface(window);
    if (now != nullptr &&
        (now != surface || now->w != surfacewidth || now->h != surfaceheight || now->format->format != surfaceformat)) {
        whole = true;
        if (!takesurface(now)) {
            now = nullptr;
        }
    }
    SDL_Surface* target = buffer != nullptr ? buffer : now;
    if (now == nullptr || (SDL_MUSTLOCK(target) && sdl.SDL_LockSurface(target) != 0)) {
        return false;
    }
    const std::vector<Rect> touched = scaler.draw(shown, whole ? nullptr : previous, colours, black,
                                                  Pixels{static_cast<std::uint32_t*>(target->pixels), target->pitch});
    if (SDL_MUSTLOCK(target)) {
        sdl.SDL_UnlockSurface(target);
    }
    updated.clear();
    for (const Rect& rect : touched) {
        updated.push_back(SDL_Rect{rect.x, rect.y, rect.width, rect.height});
    }
    if (buffer != nullptr) {
        for (SDL_Rect rect : updated) {
            sdl.SDL_UpperBlit(buffer, &rect, surface, &rect);
        }
    }
    if (!updated.empty()) {
        sdl.SDL_UpdateWindowSurfaceRects(window, updated.data(), static_cast<int>(updated.size()));
    }
    return true;
}

bool SdlPresenter::readahead() const
{
#if defined(__unix__) && defined(SDL_VIDEO_DRIVER_X11)
    if (display != nullptr) {
        return QLength(static_cast<Display*>(display)) > 0;
    }
#endif
    return true;
}

bool SdlPresenter::wait(Clock::time_point until)
{
    if (until == Clock::time_point::max()) {
        return sdl.SDL_WaitEvent(nullptr) != 0;
    }
    // Rounded up, so that a wait that ends short of its time is not followed by another one.
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return sdl.SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(milliseconds, 1 << 30))) != 0;
}

// One look at the display connection, then only SDL's queue: SDL_PollEvent would look again for
// every event it returns.
void SdlPresenter::pump(Listener& listener)
{
    sdl.SDL_PumpEvents();
    SDL_Event event;
    while (sdl.SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle(event, listener);
    }
}

void SdlPresenter::handle(const SDL_Event& event, Listener& listener)
{
    switch (event.type) {
    case SDL_QUIT:
        listener.closed();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& keysym = event.key.keysym;
        KeyEvent key;
        key.key = sdlkey(keysym.sym, keysym.mod);
        key.physical = keysym.scancode;
        key.pressed = event.type == SDL_KEYDOWN;
        key.repeat = event.key.repeat != 0;
        key.alt = (keysym.mod & KMOD_ALT) != 0;
        key.modifier = modifier(keysym.scancode);
        listener.key(key);
        break;
    }
    case SDL_TEXTINPUT:
        for (const char* text = event.text.text; *text != '\0'; ++text) {
            if (*text >= 32 && *text <= 126) {
                listener.text(*text);
            }
        }
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (window != nullptr) {
                measurerefresh();
            }
            listener.exposed();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            listener.hidden();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            listener.exposed();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<Presenter> sdlpresenter(QuitSignals* signals, std::string& error)
{
    std::string why;
    library = loadsdl(why);
    if (library == nullptr) {
        error = why;
        return nullptr;
    }
    // The quit signals are the host's own, waited for by a thread of its own.
    if (signals != nullptr && signals->sleepmask() != nullptr) {
        library->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    if (!startvideo(why)) {
        error = "SDL: " + why;
        return nullptr;
    }
    return std::make_unique<SdlPresenter>(signals);
}

} // namespace window
