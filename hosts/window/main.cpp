// The program people play: the game in a window; with --record it also writes a replay of the run,
// with --replay it shows one; with --host others join it over the network, with --join and --watch
// it joins a game hosted elsewhere.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/main.h"
#include "hosts/cpu/computer.h"
#include "hosts/files/gamefolder.h"
#include "hosts/keys/keyscreen.h"
#include "hosts/net/guestkeys.h"
#include "hosts/net/hosting.h"
#include "hosts/replay/replay.h"
#include "hosts/window/font.h"
#include "hosts/window/netplay.h"
#include "hosts/window/options.h"
#include "hosts/window/presenter.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/sdllibrary.h"
#include "hosts/window/window.h"
#include "pc/files.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace {

// Held Right plays a replay this many times as fast.
constexpr std::uint64_t fastforward = 8;
// While paused, or far from the next moment of the run, the window is looked at this often.
constexpr auto longestwait = std::chrono::milliseconds(50);

// The game in the window; with `hosting`, also for peers on the network: its stream goes to them as
// it is recorded, the guest's commands come into the key buffer, and the title says who is there.
int play(window::Presenter& presenter, window::QuitSignals& signals, const cpu::Options& options,
         replay::Recorder* recorder, net::Hosting* hosting)
{
    // Seeded from the calendar time, as the game's own generator is.
    cpu::Computer computer(options, static_cast<std::int64_t>(std::time(nullptr)));
    window::WindowHost host(presenter, &signals, options.any() ? &computer : nullptr);
    std::vector<replay::Recorder*> recorders;
    if (recorder != nullptr) {
        recorders.push_back(recorder);
    }
    replay::Recorder live("tumblix", [hosting](const std::string& bytes) {
        hosting->publish(bytes);
        return true;
    });
    std::optional<net::GuestKeys> guestkeys;
    if (hosting != nullptr) {
        recorders.push_back(&live);
        guestkeys.emplace(*hosting);
        host.title(hosting->title({}));
        window::wakewindow(hosting->waker(), presenter);
        host.network(hosting->waker().fd(), [&] {
            hosting->waker().take();
            guestkeys->type();
            bool changed = false;
            if (const net::Presence presence = hosting->presence(changed); changed) {
                host.title(hosting->title(presence));
            }
        });
    }
    pc::attach(&host);
    pc::pacedrawing(window::pixelsperpresent);
    replay::Recorders all;
    for (replay::Recorder* each : recorders) {
        each->start(host);
        all.add(each);
    }
    if (!recorders.empty()) {
        pc::record(&all);
    }
    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    // A recording that could not be written whole fails the run, once it is over.
    pc::record(nullptr);
    for (replay::Recorder* each : recorders) {
        if (!each->finish() && status == 0) {
            status = 1;
        }
    }
    pc::pacedrawing(0);
    pc::attach(nullptr);
    return status;
}

// The keys screen in the window; gamepads are not bound there.
int definekeys(window::Presenter& presenter, window::QuitSignals& signals)
{
    window::WindowHost host(presenter, &signals, nullptr);
    host.withoutpads();
    pc::attach(&host);
    int status = 0;
    try {
        status = keys::definekeys("tumblix");
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    pc::attach(nullptr);
    return status;
}

// A replay in the window, in real time: Space (or Pause) pauses, Right held runs it fast, Escape ends it.
class WindowStage : public replay::Stage {
public:
    explicit WindowStage(window::WindowHost& host, std::uint64_t begin) : host(host), anchorrun(begin)
    {
        host.divertkeys([this](window::Key key, bool pressed, bool repeated) { this->key(key, pressed, repeated); });
    }

    void reach(std::uint64_t time) override
    {
        for (;;) {
            if (stopped) {
                throw pc::HostStop{0};
            }
            const auto now = window::Clock::now();
            const std::uint64_t position = at(now);
            if (!paused && position >= time) {
                return;
            }
            std::chrono::nanoseconds wait = longestwait;
            if (!paused) {
                const auto left = std::chrono::nanoseconds(pc::pitnanoseconds((time - position) / speed()));
                wait = std::min<std::chrono::nanoseconds>(left, longestwait);
            }
            host.idle(static_cast<std::uint32_t>(
                std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(wait).count())));
        }
    }

    void poll() override
    {
        host.poll();
        if (stopped) {
            throw pc::HostStop{0};
        }
    }

    void drawing() override { host.drawing(); }
    void displaymoved() override { host.displaymoved(); }
    void modeset(int mode) override { host.modeset(mode); }

private:
    std::uint64_t speed() const { return fast ? fastforward : 1; }

    // Where the run is at `now` of the wall clock.
    std::uint64_t at(window::Clock::time_point now) const
    {
        if (paused) {
            return anchorrun;
        }
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchorwall).count();
        return anchorrun + pc::pitcounts(static_cast<std::uint64_t>(std::max<std::int64_t>(since, 0))) * speed();
    }

    // The run goes on from where it is, at its new pace.
    void reanchor()
    {
        const auto now = window::Clock::now();
        anchorrun = at(now);
        anchorwall = now;
    }

    void key(window::Key key, bool pressed, bool repeated)
    {
        if (key == window::Key::escape && pressed) {
            stopped = true;
        } else if ((key == window::Key::space || key == window::Key::pause) && pressed && !repeated) {
            reanchor();
            paused = !paused;
            host.markpaused(paused);
        } else if (key == window::Key::right && pressed != fast) {
            reanchor();
            fast = pressed;
        }
    }

    window::WindowHost& host;
    window::Clock::time_point anchorwall = window::Clock::now();
    std::uint64_t anchorrun;
    bool paused = false;
    bool fast = false;
    bool stopped = false;
};

int watch(window::Presenter& presenter, window::QuitSignals& signals, const std::string& path, replay::Source& source,
          const replay::Beginning& beginning)
{
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored);
    replay::ReplayFolder folder(beginning.files, "");
    if (!folder.ready()) {
        std::fprintf(stderr, "tumblix: %s\n", folder.error.c_str());
        return 1;
    }
    window::WindowHost shown(presenter, &signals, nullptr);
    shown.screenshotsin(here);
    WindowStage stage(shown, beginning.begin);
    // Before the replayer, which may pace the drawing at every pixel from its start.
    pc::pacedrawing(window::pixelsperpresent);
    replay::Replayer host(source, beginning, stage, window::pixelsperpresent);
    host.play();
    if (const std::string verdict = host.verdict(path); !verdict.empty()) {
        std::fprintf(stderr, "tumblix: %s\n", verdict.c_str());
    }
    return host.status();
}

} // namespace

int main(int argc, char* argv[])
{
    window::Options options;
    if (const std::optional<int> status = window::parseoptions(argc, argv, options)) {
        return *status;
    }
    // A replay brings its own files, and plays them in a folder of its own.
    if (options.replay.empty()) {
        // Files named on the command line are where the shell that started the game is.
        std::error_code ignored;
        if (!options.record.empty()) {
            options.record = std::filesystem::absolute(options.record, ignored).string();
        }
        if (std::string error; !home::enter(options.folder, "tumblix", error)) {
            std::fprintf(stderr, "tumblix: %s\n", error.c_str());
            return 1;
        }
        // A font of the player's own comes first, then the one that comes with the game.
        pc::readelsewhere("ALPHA.SET", window::installedfont());
    }

    // A replay that cannot be had is refused before any window opens.
    std::unique_ptr<replay::Source> source;
    replay::Beginning beginning;
    if (!options.replay.empty()) {
        std::string error;
        source = replay::openreplay(options.replay, error);
        if (!source || !replay::readbeginning(*source, beginning, error)) {
            std::fprintf(stderr, "tumblix: %s%s\n", source ? (options.replay + ": ").c_str() : "", error.c_str());
            return 1;
        }
    }
    int status = 1;
    {
        window::QuitSignals signals;
        std::string error;
        const std::unique_ptr<window::Presenter> presenter = window::choosepresenter(options.video, &signals, error);
        if (!presenter) {
            std::fprintf(stderr, "tumblix: no display to open a window on (%s)\n", error.c_str());
        } else if (options.keys) {
            status = definekeys(*presenter, signals);
        } else if (!options.replay.empty()) {
            status = watch(*presenter, signals, options.replay, *source, beginning);
        } else if (options.joining) {
            status = window::joingame(*presenter, signals, options);
        } else {
            replay::Recorder recorder("tumblix");
            std::optional<net::Hosting> hosting;
            if (std::string problem; !options.record.empty() && !recorder.create(options.record, problem)) {
                std::fprintf(stderr, "tumblix: %s\n", problem.c_str());
            } else if (options.hosting && (hosting.emplace(options.host), !hosting->start(problem))) {
                std::fprintf(stderr, "tumblix: %s\n", problem.c_str());
            } else {
                if (hosting) {
                    std::printf("tumblix: %s\n", hosting->invitation().c_str());
                    std::fflush(stdout);
                }
                status = play(*presenter, signals, options.computer, options.record.empty() ? nullptr : &recorder,
                              hosting ? &*hosting : nullptr);
                if (hosting) {
                    hosting->finish();
                }
            }
        }
    }
    window::quitsdl();
    return status;
}
