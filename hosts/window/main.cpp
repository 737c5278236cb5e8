// The program people play: the game in a window; with --record it also writes a replay of the run,
// with --replay it shows one.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "game/main.h"
#include "hosts/cpu/computer.h"
#include "hosts/replay.h"
#include "hosts/window/datafolder.h"
#include "hosts/window/options.h"
#include "hosts/window/quitsignals.h"
#include "hosts/window/window.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace {

// The transition draws about 130,000 pixels without a pause; a present every this many pixels
// spreads it over some thirty refreshes, about half a second.
constexpr unsigned pixelsperpresent = 4400;
// Held Right plays a replay this many times as fast.
constexpr std::uint64_t fastforward = 8;
// While paused, or far from the next moment of the run, the window is looked at this often.
constexpr auto longestwait = std::chrono::milliseconds(50);

int play(const sdl::QuitSignals& signals, const cpu::Options& options, replay::Recorder* recorder)
{
    // Seeded from the calendar time, as the game's own generator is.
    cpu::Computer computer(options, static_cast<std::int64_t>(std::time(nullptr)));
    sdl::WindowHost host(&signals, options.any() ? &computer : nullptr);
    pc::attach(&host);
    pc::pacedrawing(pixelsperpresent);
    if (recorder != nullptr) {
        recorder->start(host);
        pc::record(recorder);
    }
    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    if (recorder != nullptr) {
        pc::record(nullptr);
        recorder->finish();
    }
    pc::pacedrawing(0);
    pc::attach(nullptr);
    return status;
}

// A replay in the window, in real time: Space pauses, Right held runs it fast, Escape ends it.
class WindowStage : public replay::Stage {
public:
    explicit WindowStage(sdl::WindowHost& window, std::uint64_t begin) : window(window), anchorrun(begin)
    {
        window.divertkeys([this](SDL_Keycode key, bool pressed, bool repeated) { this->key(key, pressed, repeated); });
    }

    void reach(std::uint64_t time) override
    {
        for (;;) {
            if (stopped) {
                throw pc::HostStop{0};
            }
            const auto now = sdl::Clock::now();
            const std::uint64_t position = at(now);
            if (!paused && position >= time) {
                return;
            }
            std::chrono::nanoseconds wait = longestwait;
            if (!paused) {
                const auto left = std::chrono::nanoseconds(pc::pitnanoseconds((time - position) / speed()));
                wait = std::min<std::chrono::nanoseconds>(left, longestwait);
            }
            window.idle(static_cast<std::uint32_t>(
                std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(wait).count())));
        }
    }

    void poll() override
    {
        window.poll();
        if (stopped) {
            throw pc::HostStop{0};
        }
    }

    void drawing() override { window.drawing(); }
    void displaymoved() override { window.displaymoved(); }
    void modeset(int mode) override { window.modeset(mode); }

private:
    std::uint64_t speed() const { return fast ? fastforward : 1; }

    // Where the run is at `now` of the wall clock.
    std::uint64_t at(sdl::Clock::time_point now) const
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
        const auto now = sdl::Clock::now();
        anchorrun = at(now);
        anchorwall = now;
    }

    void key(SDL_Keycode key, bool pressed, bool repeated)
    {
        if (key == SDLK_ESCAPE && pressed) {
            stopped = true;
        } else if (key == SDLK_SPACE && pressed && !repeated) {
            reanchor();
            paused = !paused;
        } else if (key == SDLK_RIGHT && pressed != fast) {
            reanchor();
            fast = pressed;
        }
    }

    sdl::WindowHost& window;
    sdl::Clock::time_point anchorwall = sdl::Clock::now();
    std::uint64_t anchorrun;
    bool paused = false;
    bool fast = false;
    bool stopped = false;
};

int watch(const sdl::QuitSignals& signals, const std::string& path, const replay::Recording& recording,
          const std::string& note)
{
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored);
    replay::ReplayFolder folder(recording, "");
    if (!folder.ready()) {
        std::fprintf(stderr, "tumblix: %s\n", folder.error.c_str());
        return 1;
    }
    sdl::WindowHost window(&signals, nullptr);
    window.screenshotsin(here);
    WindowStage stage(window, recording.begin);
    // Before the replayer, which may pace the drawing at every pixel from its start.
    pc::pacedrawing(pixelsperpresent);
    replay::Replayer host(recording, stage, pixelsperpresent);
    const int status = host.play();
    if (const std::string verdict = host.verdict(path, note); !verdict.empty()) {
        std::fprintf(stderr, "tumblix: %s\n", verdict.c_str());
    }
    if (host.outcome() == replay::Replayer::Outcome::diverged) {
        return 1;
    }
    return status == 1 ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    sdl::Options options;
    if (const std::optional<int> status = sdl::parseoptions(argc, argv, options)) {
        return *status;
    }
    if (options.desktop) {
        // Files named on the command line are where the shell that started the game is.
        std::error_code ignored;
        for (std::string* path : {&options.record, &options.replay}) {
            if (!path->empty()) {
                *path = std::filesystem::absolute(*path, ignored).string();
            }
        }
        if (std::string error; !sdl::enterdatafolder(error)) {
            std::fprintf(stderr, "tumblix: %s\n", error.c_str());
            return 1;
        }
    }

    replay::Recording recording;
    std::string note;
    if (std::string error; !options.replay.empty() && !replay::readfile(options.replay, recording, note, error)) {
        std::fprintf(stderr, "tumblix: %s\n", error.c_str());
        return 1;
    }
    int status = 1;
    {
        const sdl::QuitSignals signals;
        if (std::string error; !sdl::startvideo(error)) {
            std::fprintf(stderr, "tumblix: no display to open a window on (SDL: %s)\n", error.c_str());
        } else if (!options.replay.empty()) {
            status = watch(signals, options.replay, recording, note);
        } else if (!options.record.empty()) {
            replay::Recorder recorder("tumblix");
            if (std::string problem; !recorder.create(options.record, problem)) {
                std::fprintf(stderr, "tumblix: %s\n", problem.c_str());
            } else {
                status = play(signals, options.computer, &recorder);
            }
        } else {
            status = play(signals, options.computer, nullptr);
        }
    }
    SDL_Quit();
    return status;
}
