// A guest's key to the guest's picture over the network, and the processor use of both ends.
//
// A headless host hosts "2 Player Game - Kill" with both players' pieces falling very slowly (a
// settings file with speed 127); a guest window on the current X display joins it. For SECONDS
// (30) the guest's Left and Right are pressed in turn through XTest, three times a second, and
// each press is timed from the press to the guest's window showing player 2's piece moved: the
// key goes to the host as a command, the host's game moves the piece, and the move comes back in
// the stream. Prints the median, 95th and 99th percentile and worst, and the processor use of the
// host and of the guest over the presses.
//
// The host and the guest run on this machine's loopback, or, with --host-prefix and
// --guest-prefix, under commands that put them elsewhere (the hosts of a lab of network
// namespaces, bench/net-latency.sh) with the host's address given by --address.
//
// Usage: netlatency HEADLESS TUMBLIX [--seconds N] [--address A] [--host-prefix "WORDS"] [--guest-prefix "WORDS"]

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/spawn.h"
#include "tests/windowclient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* code = "tabo-vike-rasi-dome";
constexpr int port = 7346;

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;) {
        all.push_back(word);
    }
    return all;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: netlatency HEADLESS TUMBLIX [--seconds N] [--address A] [--host-prefix \"WORDS\"] "
                             "[--guest-prefix \"WORDS\"]\n");
        return 2;
    }
    const std::string headless = std::filesystem::absolute(argv[1]).string();
    const std::string tumblix = std::filesystem::absolute(argv[2]).string();
    int seconds = 30;
    std::string address = "127.0.0.1";
    std::vector<std::string> hostprefix;
    std::vector<std::string> guestprefix;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") {
            seconds = std::stoi(argv[i + 1]);
        } else if (option == "--address") {
            address = argv[i + 1];
        } else if (option == "--host-prefix") {
            hostprefix = words(argv[i + 1]);
        } else if (option == "--guest-prefix") {
            guestprefix = words(argv[i + 1]);
        } else {
            std::fprintf(stderr, "netlatency: no option %s\n", option.c_str());
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "netlatency: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignorexerror);

    // Both players' pieces fall at speed 127; the keys are the usual ones.
    const std::filesystem::path hostfolder = makefolder("tumblix-nethost");
    const unsigned char settings[34] = {0, 1, 1, 0, 127, 0, 0, 0,    0x4B, 0,    0x4D, 0,    0x48, 0,    0x50, 0x0D, 0,
                                        0, 0, 0, 0, 127, 1, 1, 0x41, 0,    0x44, 0,    0x53, 0,    0x58, 0,    9,    0};
    std::ofstream(hostfolder / "TUMBLIX.SET", std::ios::binary).write(reinterpret_cast<const char*>(settings), 34);
    std::ofstream(hostfolder / "script.txt")
        << "wait 2500\nkey Down Down Enter\nwait " << (seconds + 60) * 1000 << "\n";
    std::vector<std::string> host = hostprefix;
    for (const std::string& word : {headless, std::string("--host"), std::to_string(port), std::string("--bind"),
                                    address, std::string("--code"), std::string(code), std::string("script.txt")}) {
        host.push_back(word);
    }
    const pid_t hostpid = spawn(host, {}, hostfolder, hostfolder / "errors", 0);
    std::this_thread::sleep_for(500ms);

    const std::filesystem::path guestfolder = makefolder("tumblix-netguest");
    std::vector<std::string> guest = guestprefix;
    for (const std::string& word : {tumblix, std::string("--here"), std::string("--join"),
                                    address + ":" + std::to_string(port), std::string(code)}) {
        guest.push_back(word);
    }
    const pid_t guestpid = spawn(guest, {}, guestfolder, guestfolder / "errors", 0);
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "netlatency: %s\nhost: %sguest: %s", why.c_str(), readall(hostfolder / "errors").c_str(),
                     readall(guestfolder / "errors").c_str());
        end(guestpid);
        end(hostpid);
        return 1;
    };

    Window window = None;
    for (int tries = 0; tries < 100 && window == None; ++tries) {
        std::this_thread::sleep_for(100ms);
        window = findwindow(display, guestpid);
    }
    if (window == None) {
        return fail("the guest's window did not appear");
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(4s); // the host starts the Kill game

    // Player 2's well, the left one: the top rows where its first piece moves, in window pixels
    // (the picture fills the window at 4:3, letterboxed).
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    const double scale = std::min(attributes.width / 320.0, attributes.height / 240.0);
    const int left = static_cast<int>((attributes.width - 320 * scale) / 2);
    const int top = static_cast<int>((attributes.height - 240 * scale) / 2);
    const double yscale = scale * 1.2;
    const int x = left + static_cast<int>(36 * scale);
    const int y = top + static_cast<int>(8 * yscale);
    const int width = static_cast<int>(80 * scale);
    const int height = static_cast<int>(20 * yscale);

    std::vector<double> latencies;
    int missed = 0;
    const long hostbefore = cputicks(hostpid);
    const long guestbefore = cputicks(guestpid);
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::seconds(seconds); ++i) {
        std::this_thread::sleep_until(start + i * 333ms);
        if (const auto latency =
                keytochange(display, window, x, y, width, height, i % 2 == 0 ? XK_Left : XK_Right, 300ms)) {
            latencies.push_back(*latency);
        } else {
            ++missed;
        }
    }
    const double measured = std::chrono::duration<double>(Clock::now() - start).count();
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double hostcpu = 100.0 * static_cast<double>(cputicks(hostpid) - hostbefore) / hz / measured;
    const double guestcpu = 100.0 * static_cast<double>(cputicks(guestpid) - guestbefore) / hz / measured;
    end(guestpid);
    end(hostpid);
    std::filesystem::remove_all(hostfolder);
    std::filesystem::remove_all(guestfolder);
    XCloseDisplay(display);

    if (latencies.empty()) {
        std::fprintf(stderr, "netlatency: no press was seen\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
    };
    std::printf("presses seen %zu, missed %d\n", latencies.size(), missed);
    std::printf("guest key to guest picture: median %.1f ms, 95%% %.1f ms, 99%% %.1f ms, worst %.1f ms\n", at(0.5),
                at(0.95), at(0.99), latencies.back());
    std::printf("processor over %.1f s: host %.2f%% of one core, guest %.2f%%\n", measured, hostcpu, guestcpu);
    return 0;
}
