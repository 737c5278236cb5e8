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
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/autoplay.h"
#include "tests/disklimit.h"
#include "tests/replayrecords.h"
#include "tests/spawn.h"
#include "tests/windowclient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto windowappears = 10s;
// Generous: a loaded machine running the sanitized build and many tests at once is slow to draw.
constexpr auto pictureshows = 10s;
constexpr auto programends = 10s;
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

// tumblix in a fresh working directory of its own, where it keeps its files unless the arguments
// say otherwise; killed if a test leaves it running. Its home folder is one of its own too.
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
            const bool leakoptions = text.rfind("LSAN_OPTIONS=", 0) == 0 || text.rfind("HOME=", 0) == 0 ||
                                     text.rfind("XDG_DATA_HOME=", 0) == 0;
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
        environment.push_back("HOME=" + (root / "home").string());
        std::vector<std::string> words = {programpath};
        const bool where = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
            return argument == "--here" || argument == "--folder" || argument == "--desktop";
        });
        if (programpath == TUMBLIX_WINDOW_PROGRAM && !where) {
            words.push_back("--here");
        }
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

// Each case runs on both ways of drawing the window: X11 itself and SDL.
class WindowTest : public ::testing::TestWithParam<const char*> {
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

    // The arguments with the presenter of the case.
    std::vector<std::string> withvideo(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.end(), {"--video", GetParam()});
        return arguments;
    }

    virtual void launch(const std::vector<std::string>& arguments)
    {
        program.emplace(true, withvideo(arguments), prepare);
    }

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
    // Given the working directory before each start.
    std::function<void(const fs::path&)> prepare;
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

TEST_P(WindowTest, CursorKeysMoveTheMenuHighlight)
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

TEST_P(WindowTest, PictureIsFourByThreeWithSharpPixels)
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

TEST_P(WindowTest, ResizedWindowIsLetterboxedInBlack)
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

TEST_P(WindowTest, AltEnterIsNotPassedToTheGame)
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

TEST_P(WindowTest, PrintScreenSavesThePictureAndIsNotPassedToTheGame)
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

TEST_P(WindowTest, ExitRunsTheTransitionVisiblyAndEndsWithStatusZero)
{
    for (int i = 0; i < exititem; ++i) {
        press(XK_Down);
    }
    ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, exititem); }));
    press(XK_Return);
    const auto chosen = Clock::now();

    // The transition draws without pauses of its own; paced by the window, a person sees it happen:
    // it takes a good part of a second and passes through pictures of its own. A loaded machine
    // only makes it longer, but may catch fewer of its pictures.
    std::set<std::vector<int>> inbetween;
    const auto deadline = chosen + programends;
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
    EXPECT_GE(Clock::now() - chosen, 250ms) << "the transition went by too fast to be seen";
    EXPECT_GE(inbetween.size(), 2u) << "the transition showed no picture between the menu and the end";
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    EXPECT_EQ(findwindow(display, program->pid()), None);
}

TEST_P(WindowTest, ClosingTheWindowOrAQuitSignalEndsWithStatusZero)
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

// A close that comes in while the program waits for the display's answer to a present is read
// with that answer; the program must not then sleep on a connection with nothing more to say.
// The test holds the X server so that the close comes in just then: the key redraws the menu, the
// present's answer waits for the server, and the close is sent before the server is let go.
TEST_P(WindowTest, ACloseReadWithAPresentsAnswerEndsTheGame)
{
    struct Held {
        Display* display;
        ~Held()
        {
            XUngrabServer(display);
            XSync(display, False);
        }
    };
    // A first key from the test's keyboard makes the program read that keyboard's map; the second
    // is then only a key.
    press(XK_Down);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 1); }));
    {
        XGrabServer(display);
        const Held held{display};
        typekey(display, XK_Up);
        std::this_thread::sleep_for(300ms);
        closewindow(display, window);
    }
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
}

// A close asked for at any moment ends the game at once: in the menu, in play, in the banner, in
// the name entry and in the table, with every processor kept busy beside it. A close the window
// host let slip would wait for whatever next woke it (a key, a second close). TUMBLIX_CLOSE_ROUNDS
// sets how many closes are tried (one at each moment by default), TUMBLIX_CLOSE_SEED their
// randomness; a failure names the seed.
TEST_P(WindowTest, AWindowClosedAtAnyMomentEndsTheGameAtOnce)
{
    const char* roundsvariable = std::getenv("TUMBLIX_CLOSE_ROUNDS");
    const char* seedvariable = std::getenv("TUMBLIX_CLOSE_SEED");
    const int rounds = roundsvariable != nullptr ? std::atoi(roundsvariable) : 5;
    const unsigned seed = seedvariable != nullptr ? static_cast<unsigned>(std::strtoul(seedvariable, nullptr, 0))
                                                  : static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed);
    const auto upto = [&](int milliseconds) {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, milliseconds)(random));
    };

    // Busy threads, one for each processor, while the closes are tried.
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        load.emplace_back([&busy] {
            volatile unsigned long spin = 0;
            while (busy.load(std::memory_order_relaxed)) {
                spin = spin + 1;
            }
        });
    }
    struct Stop {
        std::atomic<bool>& busy;
        std::vector<std::thread>& load;
        ~Stop()
        {
            busy = false;
            for (std::thread& thread : load) {
                thread.join();
            }
        }
    } stop{busy, load};

    // The tenth level, where pieces fall fast enough to end a game by themselves.
    prepare = [](const fs::path& work) {
        std::ofstream(work / "TUMBLIX.SET", std::ios::binary)
            << std::string("\x09\x01\x01\x00\x04\x00\x00\x4B\x00\x4D\x00\x48\x00\x50\x0D\x00\x00"
                           "\x00\x00\x00\x00\x04\x01\x01\x41\x00\x44\x00\x53\x00\x58\x00\x09\x00",
                           34);
    };
    start();
    const char* moments[] = {"menu", "play", "banner", "name entry", "table"};
    const auto over = [](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).empty(); };
    for (int round = 0; round < rounds; ++round) {
        const int moment = round % 5;
        if (round > 0) {
            start();
        }
        if (moment > 0) {
            press(XK_Return);
            ASSERT_TRUE(waitfor([](const Capture& shot) {
                return framed(shot, onewellsides) && wellcells(shot).size() == 4;
            })) << "round "
                << round << ": the first piece";
        }
        if (moment == 1) {
            for (auto until = Clock::now() + upto(3000); Clock::now() < until;) {
                press(std::uniform_int_distribution<int>(0, 1)(random) == 0 ? XK_Left : XK_Return);
                std::this_thread::sleep_for(upto(300));
            }
        } else if (moment >= 2) {
            // A few pieces dropped straight down, and the rest falling by themselves, stack up to
            // the top; a key pressed once the game is over would end the banner unseen, so no more
            // are dropped than can never end a game (three pieces are at most twelve rows).
            for (int drop = 0; drop < 3; ++drop) {
                press(XK_Return);
                std::this_thread::sleep_for(200ms);
            }
            // Long enough for a machine far busier than the test makes it.
            ASSERT_TRUE(waitfor(over, 60s)) << "round " << round << ": the game did not end";
            if (moment >= 3) {
                std::this_thread::sleep_for(1200ms);
                press(XK_space);
            }
            if (moment == 4) {
                for (const KeySym key : {XK_Return, XK_Return, XK_Return}) {
                    press(key);
                }
            }
        }
        std::this_thread::sleep_for(upto(moment == 2 ? 2500 : 1500));
        const auto closed = Clock::now();
        closewindow(display, window);
        const std::optional<int> status = program->wait(programends);
        ASSERT_EQ(status, std::optional<int>(0)) << "round " << round << " (seed " << seed << "), closed in the "
                                                 << moments[moment] << ": " << program->errors();
        EXPECT_LT(Clock::now() - closed, 2s)
            << "round " << round << " (seed " << seed << "), closed in the " << moments[moment];
    }
}

TEST_P(WindowTest, WindowCarriesTheGamesIcon)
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

// Without a bus named or at its usual place, the D-Bus library that SDL starts looks for one
// through dbus-launch, which the program spares itself where there is none; where there is one, it
// is still asked.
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
        true, {"--video", "sdl"}, launcher, TUMBLIX_WINDOW_PROGRAM,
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

// A replay in the window ends as the recording did, as the headless runner's does: 0 for a whole
// recording that matched, 3 for one cut short (replayed to the cut), 1 for damage, bytes after its
// end or a file that cannot be read; each but the first said on one line.
TEST(WindowReplay, TheExitStatusSaysHowTheRecordingEnded)
{
    const fs::path folder = makefolder("tumblix-window-replays");
    std::ofstream(folder / "script.txt") << "wait 1500\n";
    const Finished recorded = runprogram({TUMBLIX_HEADLESS_PROGRAM, "--record", "menu.replay", "script.txt"}, folder);
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    const std::string whole = readall(folder / "menu.replay");
    // The second chunk, after the one the run began with.
    const std::size_t first = 8 + (static_cast<unsigned char>(whole[16]) | static_cast<unsigned char>(whole[17]) << 8);
    const std::size_t second = 16 + first;
    ASSERT_LT(second + 20, whole.size());
    std::string damaged = whole;
    damaged[second + 12] ^= 0x40;
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string said; // what stderr starts with after the file's name
    };
    const Case cases[] = {
        {"whole.replay", whole, 0, ""},
        {"cut.replay", whole.substr(0, whole.size() - 10), 3, "the recording stops at "},
        {"damaged.replay", damaged, 1, "damaged at byte " + std::to_string(second) + "; "},
        {"trailing.replay", whole + "xx", 1, "bytes after its end, from byte " + std::to_string(whole.size()) + "; "},
        {"/proc/self/mem", "", 1, "cannot be read: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = c.name;
        if (path.is_relative()) {
            path = folder / c.name;
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        Program program(true, {"--replay", path.string()});
        EXPECT_EQ(program.wait(10s), std::optional<int>(c.status));
        const std::string errors = program.errors();
        if (c.said.empty()) {
            EXPECT_EQ(errors, "");
            continue;
        }
        EXPECT_EQ(errors.rfind("tumblix: " + path.string() + ": " + c.said, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A recording that cannot be written whole (the disk is full) says so as it stops; the game plays
// on, and exits 1 when it is left.
TEST(WindowRecording, ThatCannotBeWrittenWholeFailsTheRunWhenItIsOver)
{
    std::optional<Program> program;
    {
        const DiskLimit full(300); // the first seconds of the main menu do not fit
        program.emplace(true, std::vector<std::string>{"--record", "game.replay"});
    }
    const auto deadline = Clock::now() + 10s;
    while (program->errors().empty() && Clock::now() < deadline && !program->wait(50ms)) {
    }
    EXPECT_EQ(program->errors(), "tumblix: cannot write the recording " +
                                     (program->directory() / "game.replay").string() +
                                     ": File too large; it stops here\n");
    EXPECT_FALSE(program->wait(0s)) << "the game goes on";
    kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(programends), std::optional<int>(1));
}

TEST(WindowOptions, BadValuesAreRefusedWithStatusTwoBeforeAnyWindow)
{
    const std::vector<std::vector<std::string>> refused = {{"--cpu", "3"},   {"--cpu"},
                                                           {"--skill", "0"}, {"--cpu", "2", "--skill", "nine"},
                                                           {"--colour"},     {"--video", "vga"}};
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

TEST_P(WindowTest, OnePlayerGameMovesAndDropsThePieceAsTheKeysSay)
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
TEST_P(WindowTest, TwoPlayerGameMovesEachPlayersPieceWithThatPlayersKeys)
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

// Network play in two windows on one display, over loopback: the host's window shows where to join
// in its title; the guest's own keys (its player 1 keys, the arrows), typed into the guest's window,
// move player 2 in both windows' pictures, and Escape there leaves the game to the host.
class NetWindowTest : public WindowTest {
protected:
    void launch(const std::vector<std::string>& arguments) override
    {
        std::vector<std::string> all = {"--host", "0", "--bind", "127.0.0.1"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        program.emplace(true, all);
    }
};

TEST_F(NetWindowTest, TheGuestsKeysInItsWindowMovePlayerTwoInBothWindows)
{
    const std::string title = windowtitle(display, window);
    const std::string join = "--join ";
    ASSERT_NE(title.find(join), std::string::npos) << title;
    std::istringstream words(title.substr(title.find(join) + join.size()));
    std::string at;
    std::string code;
    words >> at >> code;
    Program guest(true, {"--join", at, code});
    Window guestwindow = None;
    for (auto deadline = Clock::now() + windowappears; guestwindow == None && Clock::now() < deadline;) {
        guestwindow = findwindow(display, guest.pid());
        if (guestwindow == None || !viewable(display, guestwindow)) {
            guestwindow = None;
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_NE(guestwindow, None) << guest.errors();
    // Side by side: a window under another would be read as the one above it.
    XMoveResizeWindow(display, window, 0, 0, 640, 480);
    XMoveResizeWindow(display, guestwindow, 640, 0, 640, 480);
    XSync(display, False);

    const auto both = [&](int one, int two) {
        return [&, one, two](const Capture& shot) {
            return framed(shot, twowellsides) && leftmost(wellcells(shot, rightwell)) == one &&
                   leftmost(wellcells(shot, leftwell)) == two;
        };
    };
    const auto guestshows = [&](const std::function<bool(const Capture&)>& wanted) {
        for (auto deadline = Clock::now() + pictureshows; Clock::now() < deadline;) {
            if (const auto shot = capture(display, guestwindow); shot && wanted(*shot)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(guestshows([](const Capture& shot) { return showsmenu(shot, 0); })) << "no menu on the guest";
    // The guest's window may have taken the keyboard as it came.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    press(XK_Down);
    press(XK_Down);
    press(XK_Return);
    ASSERT_TRUE(waitfor(both(4, 4))) << "no Kill game on the host";
    ASSERT_TRUE(guestshows(both(4, 4))) << "no Kill game on the guest";

    XSetInputFocus(display, guestwindow, RevertToParent, CurrentTime);
    XSync(display, False);
    for (int i = 0; i < 3; ++i) {
        press(XK_Left);
    }
    EXPECT_TRUE(guestshows(both(4, 1))) << "three Lefts on the guest take player 2's piece to column 1 there";
    EXPECT_TRUE(waitfor(both(4, 1))) << "and on the host";

    press(XK_Escape);
    EXPECT_EQ(guest.wait(10s), 0) << guest.errors();
    EXPECT_TRUE(waitfor([&](const Capture&) {
        return windowtitle(display, window).find("player 2's connection") == std::string::npos &&
               windowtitle(display, window).find("no player 2") != std::string::npos;
    })) << windowtitle(display, window);
}

// With the computer at player 2, a person's keys still move player 1's piece, and only that one,
// while the computer plays its pieces into the other well.
TEST_P(WindowTest, ComputerPlaysPlayerTwoWhilePlayerOnesKeysMovePlayerOne)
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
TEST_P(WindowTest, GamePlayedInTheWindowAndRecordedReplaysHeadlessExactly)
{
    start({"--record", "game.replay"});
    const fs::path file = program->directory() / "game.replay";
    std::optional<std::int64_t> sofar;
    for (auto deadline = Clock::now() + pictureshows; !sofar && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        sofar = calendarsofar(file);
    }
    ASSERT_TRUE(sofar) << "the recording should hold the calendar reading by the time the menu waits";

    // Dropped straight down, the seed's pieces stack up and end the game after this many.
    autoplay::OnePlayer game(static_cast<std::uint16_t>(*sofar), 0);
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

// Paused in a one-player game, nothing moves for longer than a piece takes to fall a row, the
// title says so, the key that goes on is not the game's, and the recording holds a run in which
// the pause never was: it is shorter than the wall time by the pause, and replays exactly.
TEST_P(WindowTest, PauseStopsTheGameAndItsClockAndItsRecordingReplaysExactly)
{
    const auto began = Clock::now();
    start({"--record", "game.replay"});
    press(XK_Return);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).size() == 4; }))
        << "the first piece";
    const auto title = [&](const std::string& wanted) {
        const auto deadline = Clock::now() + pictureshows;
        while (windowtitle(display, window) != wanted && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return windowtitle(display, window) == wanted;
    };

    press(XK_Pause);
    ASSERT_TRUE(title("TUMBLIX (paused)"));
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    const auto paused = wellcells(last);
    // A piece falls a row a second at the first level.
    constexpr auto pausefor = 2500ms;
    std::this_thread::sleep_for(pausefor);
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    EXPECT_EQ(wellcells(last), paused) << "paused, the piece does not fall";

    press(XK_Left);
    EXPECT_TRUE(title("TUMBLIX")) << "any key goes on";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    EXPECT_EQ(leftmost(wellcells(last)), 4) << "the key that went on is not the game's";
    press(XK_Left);
    EXPECT_TRUE(waitfor([](const Capture& shot) { return leftmost(wellcells(shot)) == 3; }))
        << "the next key is the game's again";

    press(XK_Escape);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return showsmenu(shot, 0); })) << "back in the main menu";
    closewindow(display, window);
    ASSERT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    const auto wall = Clock::now() - began;

    const Decoded recording = decodeall(readall(program->directory() / "game.replay"));
    ASSERT_TRUE(recording.ended) << recording.error;
    const auto recorded = std::chrono::nanoseconds(
        (recording.records.back().end.time - recording.records.front().counts) * 1'000'000'000 / 1'193'182);
    EXPECT_LT(recorded, wall - pausefor) << "the game's clock stood still while paused";
    const Finished replayed = runheadless({"--replay", "game.replay"}, program->directory());
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(replayed.errors, "");
}

// Minimised, the window pauses the game (as window managers minimise: the window unmapped); shown
// again it stays paused until a key.
TEST_P(WindowTest, MinimisedWindowPausesTheGame)
{
    press(XK_Return);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).size() == 4; }))
        << "the first piece";
    XUnmapWindow(display, window);
    XSync(display, False);
    for (auto deadline = Clock::now() + pictureshows;
         windowtitle(display, window) != "TUMBLIX (paused)" && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(windowtitle(display, window), "TUMBLIX (paused)");
    std::this_thread::sleep_for(1500ms);
    XMapWindow(display, window);
    XSync(display, False);
    // The piece may have fallen a row before the game heard that the window went away; from then
    // on the game stands still, shown again or not, until a key.
    const auto piece = [](const Capture& shot) { return framed(shot, onewellsides) && wellcells(shot).size() == 4; };
    ASSERT_TRUE(waitfor(piece));
    const auto before = wellcells(last);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(waitfor(piece));
    EXPECT_EQ(wellcells(last), before) << "the piece has not fallen while the game was paused";
    EXPECT_EQ(windowtitle(display, window), "TUMBLIX (paused)");
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    press(XK_space);
    for (auto deadline = Clock::now() + pictureshows;
         windowtitle(display, window) != "TUMBLIX" && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(windowtitle(display, window), "TUMBLIX");
}

// The font is read where it comes with the program, not copied among the player's files; one the
// player put in their folder comes first. The recording holds the font the game read.
TEST_P(WindowTest, TheFontComesWithTheProgramUnlessThePlayersFolderHasOne)
{
    const std::string given = readall(fs::path(TUMBLIX_WINDOW_PROGRAM).parent_path() / "ALPHA.SET");
    ASSERT_EQ(given.size(), 3276u);
    const std::string mine(3276, '\x0F');
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "a font of the player's" : "none of the player's");
        program.reset();
        program.emplace(true, std::vector<std::string>{"--folder", "games", "--record", "game.replay"},
                        [&](const fs::path& work) {
                            if (own) {
                                fs::create_directory(work / "games");
                                std::ofstream(work / "games/ALPHA.SET", std::ios::binary) << mine;
                            }
                        });
        const fs::path file = program->directory() / "game.replay";
        for (auto deadline = Clock::now() + windowappears; !calendarsofar(file) && Clock::now() < deadline;) {
            std::this_thread::sleep_for(50ms);
        }
        const Decoded recording = decodeall(readall(file));
        const auto font = std::find_if(recording.records.begin(), recording.records.end(), [](const auto& record) {
            return record.kind == replay::Record::Kind::file && record.index == 2;
        });
        ASSERT_NE(font, recording.records.end()) << program->errors();
        EXPECT_EQ(font->file.state, replay::GameFile::State::present);
        EXPECT_EQ(font->file.bytes, own ? mine : given);
        EXPECT_TRUE(fs::is_regular_file(program->directory() / "games/TUMBLIX.SET"));
        EXPECT_EQ(fs::exists(program->directory() / "games/ALPHA.SET"), own) << "never copied there";
        kill(program->pid(), SIGTERM);
        EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    }
}

namespace {

// The keys screen: where a command's row is (player 0 is player 1, on the right), and whether the
// highlight is on it, as the menus light their entries.
constexpr int keycolumns[2] = {170, 50};

bool keyasked(const Capture& shot, int player, int command)
{
    const int y = 50 + 10 * (command + 1) + 2;
    return near(picturepixel(shot, keycolumns[player] - 3, y), highlightgrey);
}

// The settings as the tests put them: options of their own, and the default keys.
std::string settingsbefore()
{
    return {0x02, 0x00, 0x01, 0x01, 0x03, 0x00, 0x00, 0,   0x4B, 0,   0x4D, 0,   0x48, 0,   0x50, 0x0D, 0,
            0x05, 0x01, 0x00, 0x02, 0x06, 0x00, 0x01, 'A', 0,    'D', 0,    'S', 0,    'X', 0,    0x09, 0};
}

} // namespace

// tumblix --keys with real keys: each player's commands are asked for in turn, the highlight going
// from one to the next; a key another command was given already is refused and asked for again;
// the keys are written into TUMBLIX.SET, the options there are left as they were, and the
// program leaves at a key once it has said so.
TEST_P(WindowTest, KeysAreSetByPressingThem)
{
    prepare = [](const fs::path& work) { std::ofstream(work / "TUMBLIX.SET", std::ios::binary) << settingsbefore(); };
    start({"--keys"}, false);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return keyasked(shot, 0, 0); }))
        << "player 1's left key is asked for first";
    struct Step {
        KeySym key;
        std::vector<KeySym> held;
        int player, command; // asked for afterwards
    };
    const Step steps[] = {
        {XK_j, {}, 0, 1},     {XK_l, {}, 0, 2},           {XK_i, {}, 0, 3},    {XK_k, {}, 0, 4},
        {XK_space, {}, 1, 0}, {XK_J, {XK_Shift_L}, 1, 0}, // J is player 1's left: asked again
        {XK_Left, {}, 1, 1},  {XK_F5, {}, 1, 2},          {XK_Home, {}, 1, 3}, {XK_Return, {}, 1, 4},
    };
    for (const Step& step : steps) {
        press(step.key, step.held);
        EXPECT_TRUE(waitfor([&](const Capture& shot) { return keyasked(shot, step.player, step.command); }))
            << "after " << XKeysymToString(step.key) << ", player " << step.player + 1 << "'s command " << step.command
            << " is asked for";
    }
    press(XK_Return); // Enter is player 2's lower key now: taken
    press(XK_Tab);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(program->wait(100ms), std::nullopt) << "the program waits for a key once the keys are written";
    press(XK_x);
    ASSERT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    std::string expected = settingsbefore();
    const std::string one = {'J', 0, 'L', 0, 'I', 0, 'K', 0, ' ', 0};
    const std::string two = {0, 0x4B, 0, 0x3F, 0, 0x47, 13, 0, 9, 0};
    expected.replace(7, 10, one);
    expected.replace(24, 10, two);
    EXPECT_EQ(readall(program->directory() / "TUMBLIX.SET"), expected);
}

// Escape leaves the keys screen at once, and nothing is written.
TEST_P(WindowTest, EscapeLeavesTheKeysScreenWithoutWriting)
{
    prepare = [](const fs::path& work) { std::ofstream(work / "TUMBLIX.SET", std::ios::binary) << settingsbefore(); };
    start({"--keys"}, false);
    ASSERT_TRUE(waitfor([](const Capture& shot) { return keyasked(shot, 0, 0); }));
    for (const KeySym key : {XK_q, XK_w, XK_e, XK_r, XK_t, XK_y, XK_u, XK_Escape}) {
        press(key);
    }
    ASSERT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    EXPECT_EQ(readall(program->directory() / "TUMBLIX.SET"), settingsbefore());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program->directory())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"TUMBLIX.SET"}) << "nothing else was written";
}

// A kept game watched in the window: keys other than the replay's own change nothing (a key that
// reached the game would make the replay differ and end with status 1), Space holds the picture
// still and lets it go on, Right held runs it fast enough to end in a few seconds.
TEST_P(WindowTest, ReplayPausesRunsFastAndHearsNoOtherKey)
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

TEST_P(WindowTest, EscapeEndsAReplay)
{
    start({"--replay", std::string(TUMBLIX_REPLAYS) + "/kill.replay"}, false);
    std::this_thread::sleep_for(1s);
    press(XK_Escape);
    EXPECT_EQ(program->wait(programends), std::optional<int>(0)) << program->errors();
    EXPECT_EQ(program->errors(), "");
}

// The window closed while the opening transition is being drawn: the recording ends inside that
// drawing, and its replay stops at the same pixel and finds everything as the window left it.
TEST_P(WindowTest, RecordingClosedInTheMiddleOfADrawingReplaysToItsEnd)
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
        const std::vector<std::string> rest = withvideo(arguments);
        words.insert(words.end(), rest.begin(), rest.end());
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
    // wakes the program through its device file; a virtual one has none, so the program looks for
    // its pads at every step.
    void attach()
    {
        send("attach");
        std::this_thread::sleep_for(400ms);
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

TEST_P(GamepadTest, PadWorksTheMenusWithTheArrowsEnterAndEscape)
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

TEST_P(GamepadTest, PadPlaysAsPlayerOnesKeysFromTheSettings)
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

// Paused, a pad's press goes on as a key does, and is no more the game's: held, it does not repeat
// into the game either.
TEST_P(GamepadTest, APadsPressEndsAPauseAndIsNotTheGames)
{
    attach();
    startgame(0);
    press(XK_Pause);
    for (auto deadline = Clock::now() + pictureshows;
         windowtitle(display, window) != "TUMBLIX (paused)" && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(windowtitle(display, window), "TUMBLIX (paused)");
    send("press 0 dpleft");
    for (auto deadline = Clock::now() + pictureshows;
         windowtitle(display, window) != "TUMBLIX" && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(windowtitle(display, window), "TUMBLIX") << "the pad's press goes on";
    std::this_thread::sleep_for(1s);
    send("release 0 dpleft");
    // Seen let go before the next press.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(waitfor([](const Capture&) { return true; }));
    EXPECT_EQ(leftmost(wellcells(last)), 4) << "neither the press nor its repeats reach the game";
    tap(0, "dpleft");
    EXPECT_TRUE(waitfor([](const Capture& shot) { return leftmost(wellcells(shot)) == 3; }))
        << "the next press is the game's";
}

TEST_P(GamepadTest, TwoPadsMoveEachPlayersPieceInATwoPlayerGame)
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

TEST_P(GamepadTest, ASecondPadIsPlayerTwoAndANewPadTakesTheFreePlace)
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

INSTANTIATE_TEST_SUITE_P(Presenters, GamepadTest, ::testing::Values("x11", "sdl"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

INSTANTIATE_TEST_SUITE_P(Presenters, WindowTest, ::testing::Values("x11", "sdl"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
