// Figures of the computer players.
//
//   1. The one-player game: rows cleared per game at each skill, the median of 20 seeds. A game
//      still running after two hours of game time counts with the rows it has cleared by then.
//   2. The kill game with the shop: wins of skill N against skill N-1 over 20 seeds, the stronger
//      side playing player 1 for odd seeds and player 2 for even ones. A game still running after
//      an hour of game time is a draw.
//   3. The processor: what the computer's planning costs, as the headless runner's processor time
//      for an hour of a race between two computers at skill 5 less that of an hour of the same race
//      without them, five runs each, medians; and, given the window program and an X display
//      (xvfb-run), its processor use during 30 seconds of such a race in the window, and without
//      the computer.
//
// Usage: computer PATH-TO-TUMBLIX-HEADLESS [PATH-TO-TUMBLIX]

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/cpu/planner.h"
#include "tests/json.h"
#include "tests/spawn.h"
#include "tests/windowclient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int seeds = 20;
constexpr int levelrows[10] = {10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
constexpr int cyclerows = 325;

class Folder {
public:
    Folder() : path(makefolder("tumblix-computer")) {}
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    fs::path path;
};

// Runs the headless runner in `folder` on `script`; returns the processor time it used, in seconds.
double runheadless(const std::string& runner, const fs::path& folder, const std::string& script,
                   const std::vector<std::string>& options)
{
    std::ofstream(folder / "script.txt") << script;
    std::vector<std::string> words = {runner};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("script.txt");
    const pid_t child = spawn(words, {}, folder, folder / "errors", 0);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "computer: the runner failed (%d)\n%s", status, readall(folder / "errors").c_str());
        std::exit(1);
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string sampled(const std::string& choose, int every, int count)
{
    std::string script = "wait 100\n" + choose + "\n";
    for (int n = 1; n <= count; ++n) {
        script += "wait " + std::to_string(every) + "\nstate s" + std::to_string(n) + ".json\n";
    }
    return script;
}

Json sample(const fs::path& folder, int n)
{
    return parsejson(readall(folder / ("s" + std::to_string(n) + ".json")));
}

int incycle(long long level, long long left)
{
    int rows = 0;
    for (int l = 0; l < level; ++l) {
        rows += levelrows[l];
    }
    return rows + levelrows[level] - static_cast<int>(left);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- 1. Rows in the one-player game

void oneplayer(const std::string& runner)
{
    constexpr int every = 20000;
    constexpr int count = 2 * 3600000 / every;
    std::printf("one-player game, rows cleared per game, %d seeds (a game alive at two hours counts as it stands):\n",
                seeds);
    for (int skill = 1; skill <= 5; ++skill) {
        std::vector<double> rows;
        int alive = 0;
        int fewest = 1 << 30;
        int most = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            const Folder folder;
            runheadless(runner, folder.path, sampled("key Enter", every, count),
                        {"--time", std::to_string(1000 + seed), "--cpu", "1", "--skill", std::to_string(skill)});
            int total = 0;
            int before = 0;
            bool over = false;
            for (int n = 1; n <= count && !over; ++n) {
                const Json state = sample(folder.path, n);
                const int now = incycle(state["player"][0]["level"].number, state["player"][0]["rows"].number);
                total += ((now - before) % cyclerows + cyclerows) % cyclerows;
                before = now;
                over = state["play"].null;
            }
            alive += over ? 0 : 1;
            fewest = std::min(fewest, total);
            most = std::max(most, total);
            rows.push_back(total);
        }
        std::printf("  skill %d: median %.0f rows (fewest %d, most %d; %d of %d still playing at two hours)\n", skill,
                    median(rows), fewest, most, alive, seeds);
        std::fflush(stdout);
    }
}

// ---- 2. Kill games between neighbouring skills

cpu::Board boardof(const Json& state, std::size_t i)
{
    cpu::Board board;
    board.max = static_cast<int>(std::clamp<long long>(state["player"][i]["max"].number, 0, cpu::depth));
    for (int y = 0; y < cpu::depth; ++y) {
        const std::string& row = state["map"][i][static_cast<std::size_t>(y)].text;
        for (int x = 0; x < cpu::columns; ++x) {
            if (row[static_cast<std::size_t>(x)] == '#' || y >= board.max) {
                board.row[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
            }
        }
    }
    return board;
}

// The player whose piece ended the game: it could not leave the top row, or garbage left it
// overlapping. -1 when it cannot be told.
int loser(const Json& state)
{
    int found = -1;
    for (std::size_t i = 0; i < 2; ++i) {
        const cpu::Board board = boardof(state, i);
        const Json& play = state["play"];
        const int shape = static_cast<int>(play["pc"][i].number);
        const int x = static_cast<int>(play["px"][i].number);
        const int y = static_cast<int>(play["py"][i].number);
        const int dir = static_cast<int>(play["dir"][i].number);
        if (!cpu::fits(board, shape, dir, x, y) || (y == 0 && !cpu::fits(board, shape, dir, x, 1))) {
            if (found >= 0) {
                return -1;
            }
            found = static_cast<int>(i);
        }
    }
    return found;
}

void kills(const std::string& runner)
{
    constexpr int count = 3600;
    std::printf("kill game with the shop, skill N against skill N-1, %d seeds, sides alternating:\n", seeds);
    for (int skill = 2; skill <= 5; ++skill) {
        int wins = 0;
        int losses = 0;
        int draws = 0;
        std::vector<double> lengths;
        for (int seed = 1; seed <= seeds; ++seed) {
            const int strong = seed % 2 == 1 ? 0 : 1;
            const std::string skills = strong == 0 ? std::to_string(skill) + "," + std::to_string(skill - 1)
                                                   : std::to_string(skill - 1) + "," + std::to_string(skill);
            const Folder folder;
            runheadless(runner, folder.path, sampled("key Down Down Enter", 1000, count),
                        {"--time", std::to_string(2000 + seed), "--cpu", "1,2", "--skill", skills});
            int lost = -2;
            for (int n = 1; n <= count && lost == -2; ++n) {
                const Json state = sample(folder.path, n);
                if (!state["play"].null && state["play"]["dead"][0].number != 0) {
                    lost = loser(state);
                    lengths.push_back(n);
                }
            }
            if (lost == -2 || lost == -1) {
                ++draws;
            } else if (lost == strong) {
                ++losses;
            } else {
                ++wins;
            }
        }
        std::printf("  skill %d against %d: %d wins, %d losses, %d draws; median game %.0f s\n", skill, skill - 1, wins,
                    losses, draws, lengths.empty() ? 0.0 : median(lengths));
        std::fflush(stdout);
    }
}

// ---- 3. The processor

void headlesscost(const std::string& runner)
{
    const std::string hour = "wait 100\nkey Down Enter\nwait 3600000\n";
    std::vector<double> with;
    std::vector<double> without;
    for (int run = 0; run < 5; ++run) {
        const Folder a;
        with.push_back(runheadless(runner, a.path, hour, {"--time", "1000", "--cpu", "1,2", "--skill", "5"}));
        const Folder b;
        without.push_back(runheadless(runner, b.path, hour, {"--time", "1000"}));
    }
    const double planning = median(with) - median(without);
    std::printf("headless, an hour of a race: %.3f s of processor with two computers at skill 5, %.3f s without;\n"
                "  the computers' planning is %.4f %% of one core over the hour of play\n",
                median(with), median(without), 100 * planning / 3600);
}

// Types `key` and gives the program a moment to take it.
void press(Display* display, KeySym key)
{
    typekey(display, key);
    std::this_thread::sleep_for(50ms);
}

// utime + stime, fields 14 and 15 of /proc/PID/stat, in clock ticks.
// Percent of one core the window program uses over 30 seconds of a race.
double windowrace(Display* display, const std::string& program, const std::vector<std::string>& options)
{
    const Folder folder;
    std::vector<std::string> words = {program, "--here"};
    words.insert(words.end(), options.begin(), options.end());
    const pid_t child = spawn(words, {}, folder.path, folder.path / "errors", 0);
    Window window = None;
    for (int tries = 0; tries < 100 && window == None; ++tries) {
        std::this_thread::sleep_for(100ms);
        window = findwindow(display, child);
    }
    double percent = -1;
    if (window != None) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(1s);
        press(display, XK_Down);
        press(display, XK_Return);
        std::this_thread::sleep_for(3s);
        const long before = cputicks(child);
        std::this_thread::sleep_for(30s);
        percent =
            100.0 * static_cast<double>(cputicks(child) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / 30;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::this_thread::sleep_for(500ms);
    return percent;
}

void windowcost(const std::string& program)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::printf("window: no X display (run under xvfb-run)\n");
        return;
    }
    const double with = windowrace(display, program, {"--cpu", "1,2", "--skill", "5"});
    const double without = windowrace(display, program, {});
    std::printf(
        "window, 30 s of a race: %.2f %% of one core with two computers at skill 5, %.2f %% with nobody playing\n",
        with, without);
    XCloseDisplay(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: computer PATH-TO-TUMBLIX-HEADLESS [PATH-TO-TUMBLIX]\n");
        return 2;
    }
    const std::string runner = fs::absolute(argv[1]).string();
    oneplayer(runner);
    kills(runner);
    headlesscost(runner);
    if (argc == 3) {
        windowcost(fs::absolute(argv[2]).string());
    }
    return 0;
}
