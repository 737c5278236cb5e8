// Records the games kept in tests/replays: each played in the real window, its keys typed through
// XTest as a person's would be, the one-player game's worked out by tests/autoplay for the seed
// the run took, player 2 of the two-player games played by the window program's computer player.
// Run by hand, after ./test.sh has built everything:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/recordgames tests/replays

#include <X11/keysym.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/autoplay.h"
#include "tests/spawn.h"
#include "tests/windowclient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One run of the window program, recording into game.replay in a folder of its own.
class Session {
public:
    Session(Display* display, const std::vector<std::string>& options) : display(display)
    {
        folder = makefolder("tumblix-record");
        std::vector<std::string> words = {TUMBLIX_WINDOW_PROGRAM, "--here", "--record", "game.replay"};
        words.insert(words.end(), options.begin(), options.end());
        child = spawn(words, {}, folder, folder / "stderr", 600);
        for (int i = 0; i < 200 && window == None; ++i) {
            std::this_thread::sleep_for(50ms);
            window = findwindow(display, child);
        }
        if (window == None) {
            throw std::runtime_error("no window appeared");
        }
        std::this_thread::sleep_for(300ms);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
    }

    void press(KeySym key, std::chrono::milliseconds after = 60ms)
    {
        typekey(display, key);
        std::this_thread::sleep_for(after);
    }

    // The seed the run took, from the recording as far as it is written.
    std::uint16_t seed() const
    {
        for (int i = 0; i < 100; ++i) {
            if (const auto seconds = calendarsofar(folder / "game.replay")) {
                return static_cast<std::uint16_t>(*seconds);
            }
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("the recording holds no calendar reading");
    }

    // Waits for the program to end by itself and keeps the recording as `name`.
    void keep(const fs::path& name)
    {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("the program failed: " + readall(folder / "stderr"));
        }
        fs::copy_file(folder / "game.replay", name, fs::copy_options::overwrite_existing);
        std::printf("%s: %zu bytes\n", name.c_str(), static_cast<std::size_t>(fs::file_size(name)));
        fs::remove_all(folder);
    }

private:
    Display* display;
    fs::path folder;
    pid_t child = -1;
    Window window = None;
};

KeySym keysym(const std::string& name)
{
    static const std::map<std::string, KeySym> keys = {
        {"Left", XK_Left}, {"Right", XK_Right}, {"Up", XK_Up}, {"Down", XK_Down}, {"Enter", XK_Return}};
    return keys.at(name);
}

void menu(Session& session, int item)
{
    for (int i = 0; i < item; ++i) {
        session.press(XK_Down);
    }
    session.press(XK_Return, 1500ms);
}

// A one-player game that clears rows, tops out, takes a name, and the table viewed; then Exit.
void oneplayer(Display* display, const fs::path& out)
{
    Session session(display, {});
    autoplay::OnePlayer game(session.seed(), 0);
    session.press(XK_Return, 1000ms);
    bool over = false;
    for (int piece = 0; piece < 30 && !over; ++piece) {
        const autoplay::Step step = game.lower();
        for (const std::string& key : step.keys) {
            session.press(keysym(key), 40ms);
        }
        over = step.over;
        std::this_thread::sleep_for(100ms);
    }
    // Then straight drops until the well is full.
    for (int piece = 0; piece < 40 && !over; ++piece) {
        over = game.drop().over;
        session.press(XK_Return, 400ms);
    }
    std::this_thread::sleep_for(3000ms);
    session.press(XK_space, 1500ms);
    for (const KeySym key : {XK_Right, XK_Right, XK_Return, XK_Return, XK_Right, XK_Return}) {
        session.press(key, 100ms);
    }
    std::this_thread::sleep_for(1000ms);
    session.press(XK_space, 1500ms);
    menu(session, 4);
    session.press(XK_space, 1500ms);
    menu(session, 5);
    session.keep(out);
}

// A race: player 1 moves, turns and drops until the well is full, through the banner, the name and
// the table and on into a new game, while the computer plays player 2; Escape, and Exit.
void race(Display* display, const fs::path& out)
{
    Session session(display, {"--cpu", "2", "--skill", "3"});
    menu(session, 1);
    const KeySym moves[] = {XK_Left, XK_Up, XK_Right, XK_Right, XK_Left, XK_Up, XK_Up};
    for (int i = 0; i < 90; ++i) {
        session.press(moves[i % 7], 80ms);
        session.press(i % 3 == 2 ? XK_Down : XK_Return, 350ms);
    }
    session.press(XK_Escape, 1500ms);
    menu(session, 5);
    session.keep(out);
}

// A kill game with the shop: the computer at player 2 clears its level's rows first while player
// 1's pieces fall by themselves; in the shop player 1 goes down to "DONE"; some play; Escape, Exit.
void kill(Display* display, const fs::path& out)
{
    Session session(display, {"--cpu", "2", "--skill", "5"});
    menu(session, 2);
    std::this_thread::sleep_for(18s);
    for (int i = 0; i < 12; ++i) {
        session.press(XK_Down, 100ms);
    }
    session.press(XK_Return, 1000ms);
    for (int i = 0; i < 12; ++i) {
        session.press(i % 2 == 0 ? XK_Left : XK_Up, 200ms);
        session.press(XK_Return, 500ms);
    }
    session.press(XK_Escape, 1500ms);
    menu(session, 5);
    session.keep(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: recordgames FOLDER\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "recordgames: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignorexerror);
    const fs::path folder = argv[1];
    try {
        oneplayer(display, folder / "oneplayer.replay");
        race(display, folder / "race.replay");
        kill(display, folder / "kill.replay");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "recordgames: %s\n", error.what());
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}
