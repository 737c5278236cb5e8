// Key-to-picture latency and processor use of the window program while a game is played.
//
// Starts tumblix in a fresh folder on the current X display, starts a one-player game whose pieces
// fall very slowly (a settings file with speed 127), then for 20 seconds presses Left and Right in
// turn, ten times a second, through XTest. For every press it times how long the window takes to
// show the piece moved, reading the window back with XGetImage. Prints the median, 95th and 99th
// percentile and worst latency, the program's processor use over the 20 seconds and its peak memory.
//
// With `kill` it plays "2 Player Game - Kill" instead, both players' pieces falling as slowly, and
// presses player 1's Left, player 2's A, player 1's Right and player 2's D in turn, timing each
// press in the well of the player it belongs to.
//
// Usage: latency PATH-TO-TUMBLIX [kill]   (run it under xvfb-run, or on any X display)

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/spawn.h"
#include "tests/windowclient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string peakmemory(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return line.substr(6);
        }
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    const bool twoplayers = argc == 3 && std::strcmp(argv[2], "kill") == 0;
    if (argc != 2 && !twoplayers) {
        std::fprintf(stderr, "usage: latency PATH-TO-TUMBLIX [kill]\n");
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "latency: no X display\n");
        return 1;
    }

    const std::filesystem::path folder = makefolder("tumblix-latency");
    const unsigned char settings[34] = {0, 1, 1, 0, 127, 0, 0, 0,    0x4B, 0,    0x4D, 0,    0x48, 0,    0x50, 0x0D, 0,
                                        0, 0, 0, 0, 127, 1, 1, 0x41, 0,    0x44, 0,    0x53, 0,    0x58, 0,    9,    0};
    std::ofstream(folder / "TUMBLIX.SET", std::ios::binary).write(reinterpret_cast<const char*>(settings), 34);

    const pid_t child = spawn({program, "--here"}, {}, folder, folder / "errors", 0);

    Window window = None;
    for (int tries = 0; tries < 100 && window == None; ++tries) {
        std::this_thread::sleep_for(100ms);
        window = findwindow(display, child);
    }
    if (window == None) {
        std::fprintf(stderr, "latency: the window did not appear\n%s", readall(folder / "errors").c_str());
        kill(child, SIGTERM);
        return 1;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(1s);

    if (twoplayers) {
        typekey(display, XK_Down);
        typekey(display, XK_Down);
    }
    typekey(display, XK_Return); // "1 Player Game" or "2 Player Game - Kill"
    std::this_thread::sleep_for(2s);

    // The top rows of the well, where the first piece moves between columns 3 and 4, in window
    // pixels: the picture fills the window at 4:3, letterboxed. The one-player well's cells start
    // at x 109, player 1's at 206, player 2's at 15.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    const double scale = std::min(attributes.width / 320.0, attributes.height / 240.0);
    const int left = static_cast<int>((attributes.width - 320 * scale) / 2);
    const int top = static_cast<int>((attributes.height - 240 * scale) / 2);
    const double yscale = scale * 1.2;
    const int xs[2] = {left + static_cast<int>((twoplayers ? 227 : 130) * scale), left + static_cast<int>(36 * scale)};
    const int y = top + static_cast<int>(8 * yscale);
    const int width = static_cast<int>(80 * scale);
    const int height = static_cast<int>(20 * yscale);

    std::vector<double> latencies;
    int missed = 0;
    const long before = cputicks(child);
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < 20s; ++i) {
        const auto slot = start + i * 100ms;
        std::this_thread::sleep_until(slot);
        const KeySym keys[4] = {XK_Left, XK_a, XK_Right, XK_d};
        const KeySym key = twoplayers ? keys[i % 4] : i % 2 == 0 ? XK_Left : XK_Right;
        const int x = xs[key == XK_a || key == XK_d ? 1 : 0];
        if (const auto latency = keytochange(display, window, x, y, width, height, key, 90ms)) {
            latencies.push_back(*latency);
        } else {
            ++missed;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long used = cputicks(child) - before;
    const std::string memory = peakmemory(child);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove_all(folder);
    XCloseDisplay(display);

    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        std::fprintf(stderr, "latency: no press was seen\n");
        return 1;
    }
    const auto at = [&](double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
    };
    std::printf("presses seen %zu, missed %d\n", latencies.size(), missed);
    std::printf("key to picture: median %.1f ms, 95%% %.1f ms, 99%% %.1f ms, worst %.1f ms\n", at(0.5), at(0.95),
                at(0.99), latencies.back());
    std::printf("processor: %.2f%% of one core over %.1f s of play\n",
                100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds, seconds);
    std::printf("peak memory:%s\n", memory.c_str());
    std::printf("exit after SIGTERM: %s\n", WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)).c_str() : "signal");
    return 0;
}
