// The window program for real, under an X server (Xvfb in CI): keys go in through XTest as if
// typed, and the picture is read back from the window and compared with the main menu.

// Before Xlib, whose None and Bool macros would clash with GoogleTest's names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hosts/replayfile.h"
#include "tests/autoplay.h"
#include "tests/spawn.h"
#include "tests/windowclient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto windowappears = 10s;
constexpr auto pictureshows = 5s;
constexpr auto programends = 5s;
constexpr auto keygap = 30ms;
// A run that hangs is ended by the alarm it takes along, so a broken program fails a test only.
constexpr unsigned longestrun = 60;

// The main menu as the game draws it into the 320 x 200 picture.
constexpr int menuitems = 6;
constexpr int exititem = 5;
constexpr int boxleft = 60, boxtop = 50, boxright = 259, boxbottom = 98;
// Band columns left and right of the longest item text, so bar interior whatever the font.
constexpr int bandmargins[] = {70, 71, 72, 247, 248, 249};

struct Rgb {
    int r, g, b;
};
constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};
constexpr Rgb highlightgrey{130, 130, 130}; // palette index 25, 6-bit grey 32

bool near(Rgb a, Rgb b)
{
    constexpr int slack = 12;
    return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack && std::abs(a.b - b.b) <= slack;
}

bool hasdisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// tumblix in a fresh working directory of its own; killed if a test leaves it running.
class Program {
public:
    // `prepare` is given the working directory before the program starts in it. `variables` change
    // its environment: "NAME=value" sets one, "NAME" takes it away.
    explicit Program(bool withdisplay = true, const std::vector<std::string>& arguments = {},
                     const std::function<void(const fs::path&)>& prepare = {},
                     const std::string& programpath = TUMBLIX_WINDOW_PROGRAM,
                     const std::vector<std::string>& variables = {})
    {
        root = makefolder("tumblix-window");
        work = root / "work";
        fs::create_directory(work);
        if (prepare) {
            prepare(work);
        }

        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const bool namesadisplay = text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0;
            const bool leakoptions = text.rfind("LSAN_OPTIONS=", 0) == 0;
            const bool changed = std::any_of(variables.begin(), variables.end(), [&](const std::string& variable) {
                const std::string name = variable.substr(0, variable.find('='));
                return text.rfind(name + "=", 0) == 0;
            });
            if ((withdisplay || !namesadisplay) && !leakoptions && !changed) {
                environment.push_back(text);
            }
        }
        for (const std::string& variable : variables) {
            if (variable.find('=') != std::string::npos) {
                environment.push_back(variable);
            }
        }
        // In the sanitizer build: D-Bus and the GL driver that SDL loads keep allocations to the
        // end, and a leak report about them would replace the exit status under test.
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> words = {programpath};
        words.insert(words.end(), arguments.begin(), arguments.end());
        child = spawn(words, environment, work, root / "stderr", longestrun);
    }

    ~Program()
    {
        if (!status) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return child; }

    const fs::path& directory() const { return work; }

    std::string errors() const { return readall(root / "stderr"); }

    // The exit status if the program ends within `limit`: 128 + the signal if one ended it.
    std::optional<int> wait(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        while (!status) {
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else if (Clock::now() >= deadline) {
                break;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status;
    }

private:
    fs::path root; // holds the working directory and what the program printed
    fs::path work;
    pid_t child = -1;
    std::optional<int> status;
};

bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

struct Capture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

int channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

std::optional<Capture> capture(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Capture shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back(
                {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return shot;
}

// Where the 320 x 200 picture should lie in a window: the largest centred 4:3 rectangle.
struct Area {
    double x, y, width, height;
};

Area picturearea(int width, int height)
{
    if (width * 3 > height * 4) {
        const double inner = height * 4.0 / 3.0;
        return {(width - inner) / 2, 0, inner, static_cast<double>(height)};
    }
    const double inner = width * 3.0 / 4.0;
    return {0, (height - inner) / 2, static_cast<double>(width), inner};
}

// The colour at the centre of picture pixel (x, y), where no filtering blurs it.
Rgb picturepixel(const Capture& shot, int x, int y)
{
    const Area area = picturearea(shot.width, shot.height);
    const int wx = static_cast<int>(area.x + (x + 0.5) * area.width / 320);
    const int wy = static_cast<int>(area.y + (y + 0.5) * area.height / 200);
    return shot.at(wx, wy);
}

bool menuboxshown(const Capture& shot)
{
    for (int x = boxleft; x <= boxright; ++x) {
        if (!near(picturepixel(shot, x, boxtop), white) || !near(picturepixel(shot, x, boxbottom), white)) {
            return false;
        }
    }
    for (int y = boxtop; y <= boxbottom; ++y) {
        if (!near(picturepixel(shot, boxleft, y), white) || !near(picturepixel(shot, boxright, y), white)) {
            return false;
        }
    }
    return true;
}

// The item under the highlight band; -1 when no single band is lit and all others dark.
int highlighteditem(const Capture& shot)
{
    int lit = -1;
    for (int item = 0; item < menuitems; ++item) {
        int grey = 0;
        int dark = 0;
        int samples = 0;
        // Rows of the band that no neighbouring band shares.
        for (int y = 60 + 6 * item; y <= 64 + 6 * item; ++y) {
            for (const int x : bandmargins) {
                const Rgb pixel = picturepixel(shot, x, y);
                grey += near(pixel, highlightgrey);
                dark += near(pixel, black);
                ++samples;
            }
        }
        if (grey == samples && lit == -1) {
            lit = item;
        } else if (dark != samples) {
            return -1;
        }
    }
    return lit;
}

bool showsmenu(const Capture& shot, int item)
{
    return menuboxshown(shot) && highlighteditem(shot) == item;
}

// The first and last window positions along a line of the capture whose pixels are white.
std::pair<int, int> whiteextent(const Capture& shot, bool alongrow, int line)
{
    int first = -1;
    int last = -1;
    const int length = alongrow ? shot.width : shot.height;
    for (int i = 0; i < length; ++i) {
        if (near(alongrow ? shot.at(i, line) : shot.at(line, i), white)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return {first, last};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasdisplay()) {
            GTEST_SKIP() << "no X display; run the tests under xvfb-run";
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "cannot open the X display";
        XSetErrorHandler(ignorexerror);
        start();
    }

    void TearDown() override
    {
        program.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    virtual void launch(const std::vector<std::string>& arguments) { program.emplace(true, arguments); }

    // A fresh program, its window found and given the keyboard, the main menu on show.
    // A fresh program; unless `menu` is false, the main menu on show before this returns.
    void start(const std::vector<std::string>& arguments = {}, bool menu = true)
    {
        program.reset();
        launch(arguments);
        window = None;

        const auto deadline = Clock::now() + windowappears;
        while (Clock::now() < deadline) {
            window = findwindow(display, program->pid());
            if (window != None && viewable(display, window)) {
                break;
            }
            window = None;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(window, None) << "no TUMBLIX window appeared; stderr: " << program->errors();
        // No window manager under Xvfb gives the window the keyboard, so take it ourselves.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        if (menu) {
            ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 0); }))
                << "the main menu with its first item lit did not appear";
        }
    }

    void press(KeySym key, const std::vector<KeySym>& held = {})
    {
        typekey(display, key, held);
        // Presses closer together than a person's would look to SDL like the key repeating.
        std::this_thread::sleep_for(keygap);
    }

    // Reads the window until `wanted` holds for it, at most `limit`; the last reading is kept.
    bool waitfor(const std::function<bool(const Capture&)>& wanted, Clock::duration limit = pictureshows)
    {
        const auto deadline = Clock::now() + limit;
        do {
            if (auto shot = capture(display, window)) {
                last = std::move(*shot);
                if (wanted(last)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return false;
    }

    void resize(int width, int height)
    {
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
    }

    Display* display = nullptr;
    Window window = None;
    std::optional<Program> program;
    Capture last;
};

// The left edges of the two-player wells' cells: player 1's on the right, player 2's on the left.
constexpr int rightwell = 206;
constexpr int leftwell = 15;

// The sides of the wells' frames, two pixels each: the one-player well's, and both two-player wells'.
constexpr int onewellsides[] = {106, 107, 209, 210};
constexpr int twowellsides[] = {12, 13, 115, 116, 203, 204, 306, 307};

// Whether the frames are drawn: white down every side, halfway down the picture.
template <std::size_t n> bool framed(const Capture& shot, const int (&sides)[n])
{
    return std::all_of(std::begin(sides), std::end(sides),
                       [&](int x) { return near(picturepixel(shot, x, 100), white); });
}

// The cells of a well (by default the one-player well, cells from (109, 8), 10 pixels apart)
// whose centre dot is lit.
std::set<std::pair<int, int>> wellcells(const Capture& shot, int wellx = 109)
{
    std::set<std::pair<int, int>> cells;
    for (int column = 0; column < 10; ++column) {
        for (int row = 0; row < 19; ++row) {
            if (!near(picturepixel(shot, wellx + 10 * column + 4, 8 + 10 * row + 4), black)) {
                cells.insert({column, row});
            }
        }
    }
    return cells;
}

int leftmost(const std::set<std::pair<int, int>>& cells)
{
    int column = 10;
    for (const auto& cell : cells) {
        column = std::min(column, cell.first);
    }
    return column;
}

TEST_F(WindowTest, CursorKeysMoveTheMenuHighlight)
{
    struct Step {
        const char* name;
        KeySym key;
        int item; // lit afterwards
    };
    const Step steps[] = {
        {"Down", XK_Down, 1},       {"Down", XK_Down, 2},  {"Right", XK_Right, 3},
        {"Up", XK_Up, 2},           {"Left", XK_Left, 1},  {"keypad Down", XK_KP_Down, 2},
        {"keypad Up", XK_KP_Up, 1}, {"letter p", XK_p, 1}, {"Up", XK_Up, 0},
    };
    for (const Step& step : steps) {
        press(step.key);
        EXPECT_TRUE(waitfor([&](const Capture& shot) { return showsmenu(shot, step.item); }))
            << step.name << " should leave item " << step.item << " lit; lit: " << highlighteditem(last);
    }
}

TEST_F(WindowTest, PictureIsFourByThreeWithSharpPixels)
{
    ASSERT_EQ(last.width, 960);
    ASSERT_EQ(last.height, 720);
    // 320 x 200 stretched to 960 x 720: three window pixels a column, 3.6 a row. The box outline is
    // one picture pixel wide; its ends show where picture pixels land.
    const auto [left, right] = whiteextent(last, true, static_cast<int>((boxtop + 0.5) * 3.6));
    const auto [top, bottom] = whiteextent(last, false, static_cast<int>((boxleft + 0.5) * 3));
    EXPECT_NEAR(left, boxleft * 3, 1);
    EXPECT_NEAR(right, (boxright + 1) * 3 - 1, 1);
    EXPECT_NEAR(top, boxtop * 3.6, 2);
    EXPECT_NEAR(bottom, (boxbottom + 1) * 3.6 - 1, 2);
    // Sharp: a one-pixel line three window pixels wide is white across, not smeared into grey.
    const int row = static_cast<int>((boxtop + 20 + 0.5) * 3.6);
    for (int x = boxleft * 3; x < (boxleft + 1) * 3; ++x) {
        EXPECT_TRUE(near(last.at(x, row), white)) << "column " << x;
    }
    EXPECT_TRUE(near(last.at(boxleft * 3 - 1, row), black));
}

TEST_F(WindowTest, ResizedWindowIsLetterboxedInBlack)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1000, 600}, Size{640, 800}, Size{960, 720}}) {
        resize(size.width, size.height);
        const bool redrawn = waitfor([&](const Capture& shot) {
            return shot.width == size.width && shot.height == size.height && showsmenu(shot, 0);
        });
        ASSERT_TRUE(redrawn) << "the menu was not redrawn at " << size.width << " x " << size.height;

        const Area area = picturearea(size.width, size.height);
        const int boxtoprow = static_cast<int>(area.y + (boxtop + 0.5) * area.height / 200);
        const auto [left, right] = whiteextent(last, true, boxtoprow);
        EXPECT_NEAR(left, area.x + boxleft * area.width / 320, 2) << size.width << " x " << size.height;
        EXPECT_NEAR(right, area.x + (boxright + 1) * area.width / 320 - 1, 2) << size.width << " x " << size.height;
        int bars = 0;
        int blackbars = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
                if (!inside) {
                    ++bars;
                    blackbars += near(last.at(x, y), black);
                }
            }
        }
        EXPECT_EQ(blackbars, bars) << size.width << " x " << size.height;
    }
}

TEST_F(WindowTest, AltEnterIsNotPassedToTheGame)
{
    // Without a window manager under Xvfb full screen never takes effect, so this is about the
    // keys: had the game seen Enter it would be in a one-player game now, deaf to the exit below.
    press(XK_Return, {XK_Alt_L});
    press(XK_Return, {XK_Alt_L});
    for (int i = 0; i < exititem; ++i) {
        press(XK_Down);
    }
    press(XK_Return);
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
}

TEST_F(WindowTest, PrintScreenSavesThePictureAndIsNotPassedToTheGame)
{
    press(XK_Print);
    press(XK_Print);
    press(XK_Down);
    EXPECT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 1); }));

    const std::regex name(R"(tumblix-\d{8}-\d{6}(-\d+)?\.png)");
    std::set<std::string> shots;
    const auto deadline = Clock::now() + pictureshows;
    while (shots.size() < 2 && Clock::now() < deadline) {
        shots.clear();
        for (const auto& entry : fs::directory_iterator(program->directory())) {
            const std::string file = entry.path().filename().string();
            if (std::regex_match(file, name)) {
                shots.insert(file);
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(shots.size(), 2u) << "each PrintScreen should write a file of its own";
    for (const std::string& file : shots) {
        const std::string bytes = readall(program->directory() / file);
        ASSERT_GE(bytes.size(), 24u) << file;
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << file;
        // IHDR: width 320, height 200, as the game sees its screen.
        EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xc8", 8)) << file;
    }
}

TEST_F(WindowTest, ExitRunsTheTransitionVisiblyAndEndsWithStatusZero)
{
    for (int i = 0; i < exititem; ++i) {
        press(XK_Down);
    }
    ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, exititem); }));
    press(XK_Return);

    // The transition draws without pauses of its own; paced by the window, a person sees it happen.
    std::set<std::vector<int>> inbetween;
    const auto deadline = Clock::now() + programends;
    while (Clock::now() < deadline) {
        const auto shot = capture(display, window);
        if (!shot) {
            break;
        }
        if (!showsmenu(*shot, exititem)) {
            std::vector<int> signature;
            for (int y = 0; y < 200; y += 4) {
                for (int x = 0; x < 320; x += 4) {
                    const Rgb pixel = picturepixel(*shot, x, y);
                    signature.push_back(pixel.r << 16 | pixel.g << 8 | pixel.b);
                }
            }
            inbetween.insert(signature);
        }
        if (program->wait(0ms)) {
            break;
        }
    }
    EXPECT_GE(inbetween.size(), 4u) << "the transition went by too fast to be seen";
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    EXPECT_EQ(findwindow(display, program->pid()), None);
}

TEST_F(WindowTest, ClosingTheWindowOrAQuitSignalEndsWithStatusZero)
{
    struct Quit {
        const char* name;
        std::function<void()> make;
    };
    const Quit quits[] = {
        {"window close", [&] { closewindow(display, window); }},
        {"SIGTERM", [&] { kill(program->pid(), SIGTERM); }},
        {"SIGINT", [&] { kill(program->pid(), SIGINT); }},
    };
    bool first = true;
    for (const Quit& quit : quits) {
        if (!first) {
            start();
        }
        first = false;
        quit.make();
        EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << quit.name << ": " << program->errors();
    }
}

TEST_F(WindowTest, WindowCarriesTheGamesIcon)
{
    const Atom iconatom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, iconatom, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no icon";
    // Width, height, then a pixel to a long as 0xAARRGGBB, row by row.
    std::vector<unsigned long> icon(reinterpret_cast<unsigned long*>(data),
                                    reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    ASSERT_GE(icon.size(), 2u);
    const unsigned long size = icon[0];
    ASSERT_EQ(icon[1], size);
    ASSERT_EQ(icon.size(), 2 + size * size);
    const auto pixel = [&](double x, double y) {
        return icon[2 + static_cast<std::size_t>(y * size) * size + static_cast<std::size_t>(x * size)] & 0xFFFFFFFFu;
    };
    EXPECT_EQ(pixel(0, 0) >> 24, 0u) << "transparent outside the frame";
    EXPECT_EQ(pixel(0.5, 0.5), 0xFF000000u) << "the well is black";
    EXPECT_EQ(pixel(2.5 / 80, 0.5), 0xFFFFFFFFu) << "inside a white frame";
}

// Without a bus named or at its usual place, the D-Bus library looks for one through dbus-launch,
// which the program spares itself where there is none; where there is one, it is still asked.
TEST(WindowSessionBus, ALauncherOnThePathIsStillAskedForTheBus)
{
    if (!hasdisplay()) {
        GTEST_SKIP() << "no X display";
    }
    const char* path = std::getenv("PATH");
    const auto launcher = [](const fs::path& work) {
        fs::create_directory(work / "bin");
        std::ofstream(work / "bin" / "dbus-launch") << "#!/bin/sh\necho \"$@\" > asked\nexit 1\n";
        fs::permissions(work / "bin" / "dbus-launch", fs::perms::owner_all);
    };
    Program program(
        true, {}, launcher, TUMBLIX_WINDOW_PROGRAM,
        {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH=bin:" + std::string(path ? path : "/usr/bin")});
    const auto asked = program.directory() / "asked";
    const auto deadline = Clock::now() + 10s;
    while (!fs::exists(asked) && Clock::now() < deadline && !program.wait(20ms)) {
    }
    EXPECT_TRUE(fs::exists(asked)) << program.errors();
    EXPECT_NE(readall(asked).find("--autolaunch"), std::string::npos) << readall(asked);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(programends), std::optional<int>(0)) << program.errors();
}

TEST(WindowWithoutDisplay, SaysSoOnOneLineAndExitsWithStatusOne)
{
    Program program(false);
    EXPECT_EQ(program.wait(programends), std::optional<int>(1));
    const std::string errors = program.errors();
    EXPECT_EQ(errors.rfind("tumblix: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(fs::is_empty(program.directory())) << "nothing should be left in the working directory";
}

TEST(WindowReplay, AFileThatIsNoReplayIsRefusedBeforeAnyWindow)
{
    const std::string replays = TUMBLIX_REPLAYS;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--replay", replays + "/../window_test.cpp"}, ": not a replay\n"},
        {{"--replay", replays + "/none.replay"}, "tumblix: cannot read " + replays + "/none.replay\n"},
    };
    for (const Case& c : cases) {
        Program program(true, c.arguments);
        EXPECT_EQ(program.wait(programends), std::optional<int>(1)) << c.arguments[1];
        const std::string errors = program.errors();
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_TRUE(fs::is_empty(program.directory())) << "nothing is written";
    }
}

TEST(WindowOptions, BadValuesAreRefusedWithStatusTwoBeforeAnyWindow)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--cpu", "3"}, {"--cpu"}, {"--skill", "0"}, {"--cpu", "2", "--skill", "nine"}, {"--colour"}};
    for (const auto& arguments : refused) {
        SCOPED_TRACE(arguments.front());
        Program program(false, arguments);
        EXPECT_EQ(program.wait(programends), std::optional<int>(2));
        const std::string errors = program.errors();
        EXPECT_EQ(errors.rfind("tumblix: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find("tumblix --help"), std::string::npos) << errors;
    }
}

} // namespace

TEST_F(WindowTest, OnePlayerGameMovesAndDropsThePieceAsTheKeysSay)
{
    press(XK_Return);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return framed(shot, onewellsides) && !wellcells(shot).empty(); }))
        << "no framed well with a piece in it";
    const auto first = wellcells(last);
    ASSERT_EQ(leftmost(first), 4) << "a new piece starts in column 4";

    const auto piecein = [&](int column) {
        return [&, column](const Capture& shot) {
            const auto cells = wellcells(shot);
            return cells.size() == first.size() && leftmost(cells) == column;
        };
    };
    for (int i = 0; i < 3; ++i) {
        press(XK_Left);
    }
    EXPECT_TRUE(waitfor(piecein(1))) << "three Lefts take the piece to column 1";
    for (int i = 0; i < 5; ++i) {
        press(XK_Right);
    }
    EXPECT_TRUE(waitfor(piecein(6))) << "five Rights take it to column 6";

    press(XK_Return);
    const auto landed = [&](const Capture& shot) {
        const auto cells = wellcells(shot);
        const bool bottom = std::any_of(cells.begin(), cells.end(),
                                        [](const auto& cell) { return cell.second == 18 && cell.first >= 6; });
        const bool top = std::any_of(cells.begin(), cells.end(), [](const auto& cell) {
            return cell.second == 0 && cell.first >= 4 && cell.first <= 7;
        });
        return bottom && top && cells.size() > first.size();
    };
    EXPECT_TRUE(waitfor(landed)) << "the drop lands the piece at the bottom, and the next one appears";
}

// Player 1 on the right with the arrows, player 2 on the left with A and D: each player's keys move
// that player's piece and leave the other's where it is.
TEST_F(WindowTest, TwoPlayerGameMovesEachPlayersPieceWithThatPlayersKeys)
{
    press(XK_Down);
    press(XK_Return);
    ASSERT_TRUE(waitfor([](const Capture& shot) {
        return framed(shot, twowellsides) && !wellcells(shot, rightwell).empty() && !wellcells(shot, leftwell).empty();
    })) << "no two framed wells with a piece in each";
    ASSERT_EQ(leftmost(wellcells(last, rightwell)), 4);
    ASSERT_EQ(leftmost(wellcells(last, leftwell)), 4);

    const auto pieces = [&](int one, int two) {
        return [&, one, two](const Capture& shot) {
            return leftmost(wellcells(shot, rightwell)) == one && leftmost(wellcells(shot, leftwell)) == two;
        };
    };
    for (int i = 0; i < 3; ++i) {
        press(XK_a);
    }
    EXPECT_TRUE(waitfor(pieces(4, 1))) << "three A take player 2's piece to column 1 and leave player 1's";
    for (int i = 0; i < 2; ++i) {
        press(XK_Right);
    }
    EXPECT_TRUE(waitfor(pieces(6, 1))) << "two Rights take player 1's piece to column 6 and leave player 2's";
    press(XK_d);
    press(XK_Left);
    press(XK_d);
    EXPECT_TRUE(waitfor(pieces(5, 3))) << "keys of both players in turn move both";
}

// With the computer at player 2, a person's keys still move player 1's piece, and only that one,
// while the computer plays its pieces into the other well.
TEST_F(WindowTest, ComputerPlaysPlayerTwoWhilePlayerOnesKeysMovePlayerOne)
{
    start({"--cpu", "2", "--skill", "5"});
    press(XK_Down);
    press(XK_Return);
    ASSERT_TRUE(waitfor([](const Capture& shot) {
        return framed(shot, twowellsides) && !wellcells(shot, rightwell).empty();
    })) << "no two framed wells with a piece in player 1's";
    const std::size_t piece = wellcells(last, rightwell).size();
    ASSERT_EQ(leftmost(wellcells(last, rightwell)), 4);

    for (int i = 0; i < 3; ++i) {
        press(XK_Left);
    }
    const auto playeronemoved = [&](const Capture& shot) {
        const auto cells = wellcells(shot, rightwell);
        return cells.size() == piece && leftmost(cells) == 1;
    };
    EXPECT_TRUE(waitfor(playeronemoved)) << "three Lefts take player 1's piece to column 1";

    // A piece falls a row a second at the first level, so player 1's is still in the air while the
    // computer lands piece after piece.
    const auto computerplayed = [&](const Capture& shot) {
        const auto cells = wellcells(shot, leftwell);
        const bool bottom = std::any_of(cells.begin(), cells.end(), [](const auto& cell) { return cell.second == 18; });
        return playeronemoved(shot) && bottom && cells.size() >= 12;
    };
    EXPECT_TRUE(waitfor(computerplayed, 10s))
        << "the computer's pieces land in player 2's well; there are " << wellcells(last, leftwell).size() << " cells";
}

namespace {

// Runs the headless runner with `words` in `folder`.
Finished runheadless(std::vector<std::string> words, const fs::path& folder)
{
    words.insert(words.begin(), TUMBLIX_HEADLESS_PROGRAM);
    return runprogram(words, folder, {}, longestrun);
}

} // namespace

// A game played with real keys in the real window, replayed by the headless runner: every
// checkpoint matches and the high-score table comes out byte for byte as the window's run left it.
TEST_F(WindowTest, GamePlayedInTheWindowAndRecordedReplaysHeadlessExactly)
{
    start({"--record", "game.replay"});
    const fs::path file = program->directory() / "game.replay";
    std::optional<replay::Recording> sofar;
    for (auto deadline = Clock::now() + pictureshows; !sofar && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        sofar = recordingsofar(file);
    }
    ASSERT_TRUE(sofar) << "the recording should hold the calendar reading by the time the menu waits";

    // Dropped straight down, the seed's pieces stack up and end the game after this many.
    autoplay::OnePlayer game(static_cast<std::uint16_t>(sofar->calendar.front()), 0);
    int drops = 0;
    while (!game.drop().over && drops < 40) {
        ++drops;
    }
    press(XK_Return);
    // The well's frame is drawn once the opening transition is over.
    ASSERT_TRUE(waitfor([](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).size() == 4; }))
        << "the first piece";
    // Each drop lands before the next is pressed: one pressed while a piece still falls is lost. A
    // piece that appears over the stack ends the game by itself when its fall is due.
    const auto over = [](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).empty(); };
    for (int i = 0; i <= drops && !over(last); ++i) {
        const std::size_t cells = wellcells(last).size();
        press(XK_Return);
        ASSERT_TRUE(waitfor([&](const Capture& shot) { return over(shot) || wellcells(shot).size() == cells + 4; }))
            << "drop " << i + 1 << " of " << drops + 1 << " lands and the next piece appears: " << cells
            << " cells, now " << wellcells(last).size();
    }
    ASSERT_TRUE(waitfor(over)) << "the last piece cannot leave the top row: the well is cleared for the banner";
    press(XK_space);
    std::this_thread::sleep_for(1s);
    for (const KeySym key : {XK_Right, XK_Return, XK_Right, XK_Return, XK_Return}) {
        press(key);
    }
    std::this_thread::sleep_for(1s);
    press(XK_space);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 0); })) << "back in the main menu";

    closewindow(display, window);
    ASSERT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();

    const std::string table = readall(program->directory() / "TUMBLIX.HI");
    ASSERT_EQ(table.size(), 90u);
    EXPECT_EQ(table.substr(0, 4), std::string("BCC\0", 4)) << "the name entered, at the top of a fresh table";

    const Finished replayed = runheadless({"--replay", "game.replay", "--keep", "replayed"}, program->directory());
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(replayed.errors, "");
    EXPECT_EQ(readall(program->directory() / "replayed" / "TUMBLIX.HI"), table);
}

// A kept game watched in the window: keys other than the replay's own change nothing (a key that
// reached the game would make the replay differ and end with status 1), Space holds the picture
// still and lets it go on, Right held runs it fast enough to end in a few seconds.
TEST_F(WindowTest, ReplayPausesRunsFastAndHearsNoOtherKey)
{
    start({"--replay", std::string(TUMBLIX_REPLAYS) + "/oneplayer.replay"}, false);
    const auto inplay = [](const Capture& shot) { return framed(shot, onewellsides) && !wellcells(shot).empty(); };
    ASSERT_TRUE(waitfor(inplay)) << "the replayed game begins";
    for (const KeySym key : {XK_Left, XK_Return, XK_Up, XK_a, XK_Down}) {
        press(key);
    }
    press(XK_space);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    const std::vector<Rgb> paused = last.pixels;
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    EXPECT_TRUE(std::equal(paused.begin(), paused.end(), last.pixels.begin(), last.pixels.end(), [](Rgb a, Rgb b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    })) << "paused, the picture stays as it is";
    press(XK_space);
    EXPECT_TRUE(waitfor([&](const Capture& shot) {
        return !std::equal(paused.begin(), paused.end(), shot.pixels.begin(), shot.pixels.end(),
                           [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
    })) << "let go, the game goes on";

    // Forty seconds of the run are left: eight times as fast, five.
    const auto fast = Clock::now();
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Right), True, CurrentTime);
    XSync(display, False);
    const std::optional<int> status = program->wait(20s);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Right), False, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(status, std::optional<int>(0)) << program->errors();
    EXPECT_EQ(program->errors(), "");
    EXPECT_LT(Clock::now() - fast, 15s);
}

TEST_F(WindowTest, EscapeEndsAReplay)
{
    start({"--replay", std::string(TUMBLIX_REPLAYS) + "/kill.replay"}, false);
    std::this_thread::sleep_for(1s);
    press(XK_Escape);
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    EXPECT_EQ(program->errors(), "");
}

// The window closed while the opening transition is being drawn: the recording ends inside that
// drawing, and its replay stops at the same pixel and finds everything as the window left it.
TEST_F(WindowTest, RecordingClosedInTheMiddleOfADrawingReplaysToItsEnd)
{
    start({"--record", "game.replay"});
    press(XK_Return);
    std::this_thread::sleep_for(150ms);
    closewindow(display, window);
    ASSERT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();

    const Finished replayed = runheadless({"--replay", "game.replay"}, program->directory());
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(replayed.errors, "");
}

namespace {

// Player 1 on letters, so that a pad sending the arrows in play would move nothing.
std::string letterkeys()
{
    std::string bytes = {0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 'J', 0, 'L', 0, 'I', 0, 'K', 0, ' ',  0,
                         0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 'A', 0, 'D', 0, 'S', 0, 'X', 0, 0x09, 0};
    return bytes;
}

// The window program with virtual pads, plugged in and pressed through a pipe.
class GamepadTest : public WindowTest {
protected:
    void launch(const std::vector<std::string>& arguments) override
    {
        std::vector<std::string> words = {"pads"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const auto prepare = [](const fs::path& work) {
            ASSERT_EQ(mkfifo((work / "pads").c_str(), 0600), 0);
            std::ofstream(work / "TUMBLIX.SET", std::ios::binary) << letterkeys();
        };
        program.emplace(true, words, prepare, TUMBLIX_PAD_WINDOW);
        // Read and write: opening never waits for the other end.
        pipe = open((program->directory() / "pads").c_str(), O_RDWR);
        ASSERT_GE(pipe, 0);
    }

    void TearDown() override
    {
        if (pipe >= 0) {
            close(pipe);
        }
        WindowTest::TearDown();
    }

    void send(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(write(pipe, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // A new pad, given the time to be noticed: what it holds when first seen is no press. A real pad
    // wakes the program through its device file; a virtual one has none, so the pointer moving over
    // the window stands in for that.
    void attach()
    {
        send("attach");
        std::this_thread::sleep_for(100ms);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        XTestFakeMotionEvent(display, -1, attributes.x + attributes.width / 2 + nudge, attributes.y + 10, CurrentTime);
        nudge = 1 - nudge;
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
    }

    void tap(int pad, const std::string& button)
    {
        send("press " + std::to_string(pad) + " " + button);
        std::this_thread::sleep_for(80ms);
        send("release " + std::to_string(pad) + " " + button);
        std::this_thread::sleep_for(80ms);
    }

    void startgame(int pad)
    {
        tap(pad, "a");
        ASSERT_TRUE(waitfor([](const Capture& shot) { return framed(shot, onewellsides) && !wellcells(shot).empty(); }))
            << "A on the menu should start the one-player game";
        first = wellcells(last);
        ASSERT_EQ(leftmost(first), 4);
    }

    std::function<bool(const Capture&)> piecein(int column)
    {
        return [this, column](const Capture& shot) {
            const auto cells = wellcells(shot);
            return cells.size() == first.size() && leftmost(cells) == column;
        };
    }

    int pipe = -1;
    int nudge = 0;
    std::set<std::pair<int, int>> first;
};

int rightmost(const std::set<std::pair<int, int>>& cells)
{
    int column = -1;
    for (const auto& cell : cells) {
        column = std::max(column, cell.first);
    }
    return column;
}

TEST_F(GamepadTest, PadWorksTheMenusWithTheArrowsEnterAndEscape)
{
    attach();
    struct Step {
        const char* what;
        std::vector<std::string> lines;
        int item;
    };
    const Step steps[] = {
        {"d-pad down", {"press 0 dpdown", "release 0 dpdown"}, 1},
        {"d-pad down", {"press 0 dpdown", "release 0 dpdown"}, 2},
        {"d-pad up", {"press 0 dpup", "release 0 dpup"}, 1},
        {"stick down", {"axis 0 lefty 30000", "axis 0 lefty 0"}, 2},
        {"stick up", {"axis 0 lefty -30000", "axis 0 lefty 0"}, 1},
        {"d-pad right", {"press 0 dpright", "release 0 dpright"}, 2},
        {"back, as Escape, and B change nothing here",
         {"press 0 back", "release 0 back", "press 0 b", "release 0 b"},
         2},
    };
    for (const Step& step : steps) {
        for (const std::string& line : step.lines) {
            send(line);
            std::this_thread::sleep_for(80ms);
        }
        EXPECT_TRUE(waitfor([&](const Capture& shot) { return showsmenu(shot, step.item); }))
            << step.what << " should leave item " << step.item << " lit; lit: " << highlighteditem(last);
    }
    // Held, the direction repeats as a held key does: the highlight runs down to "Exit".
    send("press 0 dpdown");
    EXPECT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, exititem); }, 3s))
        << "a held d-pad should repeat; lit: " << highlighteditem(last);
    send("release 0 dpdown");
    tap(0, "start");
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << "Start on Exit should leave; " << program->errors();
}

TEST_F(GamepadTest, PadPlaysAsPlayerOnesKeysFromTheSettings)
{
    attach();
    startgame(0);
    for (int i = 0; i < 3; ++i) {
        tap(0, "dpleft");
    }
    EXPECT_TRUE(waitfor(piecein(1))) << "three lefts, sent as J, take the piece to column 1";
    // The stick held right repeats until the piece is against the wall.
    send("axis 0 leftx 32767");
    EXPECT_TRUE(waitfor([](const Capture& shot) { return rightmost(wellcells(shot)) == 9; }, 3s))
        << "the stick held right should take the piece to the right wall";
    send("axis 0 leftx 0");
    tap(0, "b");
    const auto landed = [&](const Capture& shot) {
        const auto cells = wellcells(shot);
        return std::any_of(cells.begin(), cells.end(), [](const auto& cell) { return cell.second == 18; }) &&
               cells.size() > first.size();
    };
    EXPECT_TRUE(waitfor(landed)) << "B, sent as Space, drops the piece";
    tap(0, "back");
    EXPECT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 0); }))
        << "Back, as Escape, leaves the game for the main menu";
}

TEST_F(GamepadTest, TwoPadsMoveEachPlayersPieceInATwoPlayerGame)
{
    attach();
    attach();
    tap(1, "dpdown");
    tap(1, "a");
    ASSERT_TRUE(waitfor([](const Capture& shot) {
        return framed(shot, twowellsides) && !wellcells(shot, rightwell).empty() && !wellcells(shot, leftwell).empty();
    })) << "the second pad should start the Race game from the menu";
    const auto pieces = [&](int one, int two) {
        return [&, one, two](const Capture& shot) {
            return leftmost(wellcells(shot, rightwell)) == one && leftmost(wellcells(shot, leftwell)) == two;
        };
    };
    ASSERT_TRUE(waitfor(pieces(4, 4)));
    for (int i = 0; i < 3; ++i) {
        tap(1, "dpleft");
    }
    EXPECT_TRUE(waitfor(pieces(4, 1))) << "the second pad moves player 2's piece, sending A, and not player 1's";
    tap(0, "dpright");
    tap(0, "dpright");
    EXPECT_TRUE(waitfor(pieces(6, 1))) << "the first pad moves player 1's piece, sending L, and not player 2's";
}

TEST_F(GamepadTest, ASecondPadIsPlayerTwoAndANewPadTakesTheFreePlace)
{
    attach();
    attach();
    startgame(1); // any pad works the menus
    tap(1, "dpleft");
    tap(1, "dpleft");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(waitfor(piecein(4))) << "the second pad sends player 2's keys, which the one-player game ignores";

    send("detach 0");
    std::this_thread::sleep_for(300ms);
    tap(1, "dpleft");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(waitfor(piecein(4))) << "the second pad stays player 2's when the first is pulled out";

    attach();
    tap(2, "dpleft");
    tap(2, "dpleft");
    EXPECT_TRUE(waitfor(piecein(2))) << "a pad plugged in now takes player 1's place";
}

} // namespace
