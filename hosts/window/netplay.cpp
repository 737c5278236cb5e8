#include "hosts/window/netplay.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#ifdef __unix__
#include <poll.h>
#endif

#include "game/settings.h"
#include "hosts/net/joining.h"
#include "hosts/net/streamsource.h"
#include "hosts/replay/replay.h"
#include "hosts/window/keys.h"
#include "hosts/window/window.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace window {

namespace {

using namespace std::chrono_literals;

// A peer that has not had to wait for the stream for this long is catching up on what it missed
// (a late watcher), and shows no picture on the way.
constexpr auto catchingup = 300ms;

// The host's game in the window as its stream comes, as soon as it comes; Escape to leave.
class LiveStage : public replay::Stage {
public:
    LiveStage(WindowHost& shown, const net::StreamSource& source, bool guest, std::function<void(pc::KeyCode)> keys)
        : shown(shown), source(source), guest(guest), keys(std::move(keys))
    {
        // The keys the window tells apart come as such, the printable ones as their text.
        shown.divertkeys(
            [this](Key key, bool pressed, bool) {
                if (!pressed) {
                    return;
                }
                if (key == Key::escape) {
                    stopped = true;
                } else if (this->guest) {
                    this->keys(pckey(key));
                }
            },
            [this](char character) {
                if (this->guest) {
                    this->keys({static_cast<std::uint8_t>(character), 0});
                }
            });
    }

    void reach(std::uint64_t) override
    {
        if (stopped) {
            throw pc::HostStop{0};
        }
    }

    void poll() override
    {
        shown.poll();
        if (stopped) {
            throw pc::HostStop{0};
        }
    }

    void drawing() override
    {
        if (!behind()) {
            shown.drawing();
        }
    }
    void displaymoved() override
    {
        if (!behind()) {
            shown.displaymoved();
        }
    }
    void modeset(int mode) override { shown.modeset(mode); }

    bool left() const { return stopped; }

    // After the game: the last picture stays until the window is closed or Escape pressed.
    void linger()
    {
        try {
            while (!stopped) {
                shown.idle(100000);
            }
        } catch (const pc::HostStop&) {
        }
    }

private:
    bool behind() const { return std::chrono::steady_clock::now() - source.caughtup() > catchingup; }

    WindowHost& shown;
    const net::StreamSource& source;
    bool guest;
    std::function<void(pc::KeyCode)> keys;
    bool stopped = false;
};

void sleepon(const net::Waker& waker, int milliseconds)
{
#ifdef __unix__
    pollfd fd{waker.fd(), POLLIN, 0};
    ::poll(&fd, fd.fd >= 0 ? 1 : 0, milliseconds);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

} // namespace

void wakewindow(net::Waker& waker, Presenter& presenter)
{
    waker.alsocall([&presenter] { presenter.nudge(); });
}

int joingame(Presenter& presenter, QuitSignals& signals, const Options& options)
{
    const bool guest = options.join.role == net::Role::guest;
    const std::string where = options.join.address + ":" + std::to_string(options.join.port);
    const std::string title = guest ? "TUMBLIX - player 2 of " + where : "TUMBLIX - watching " + where;
    // The guest's keys are its own: player 1's in its own settings, read before the game moves to
    // the host's files.
    setuptype own[2];
    std::memcpy(own, setupdefaults, sizeof own);
    std::size_t length = 0;
    readsetup("TUMBLIX.SET", own, length);
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored);

    replay::Recorder recorder("tumblix");
    if (std::string error; !options.record.empty() && !recorder.create(options.record, error)) {
        std::fprintf(stderr, "tumblix: %s\n", error.c_str());
        return 1;
    }

    net::Joining joining(options.join);
    wakewindow(joining.waker(), presenter);
    joining.start();
    WindowHost* shown = nullptr;
    const auto say = [&](const std::string& line, const std::string& state) {
        std::fprintf(stderr, "tumblix: %s\n", line.c_str());
        if (shown != nullptr) {
            shown->title(state.empty() ? title : title + " - " + state);
        }
    };
    net::StreamSource source(net::joinedstream(
        joining,
        [&](const std::string& news) {
            say(news, joining.state() == net::Joining::State::joined ? "" : "joining again");
        },
        [&] {
            if (shown != nullptr) {
                shown->idle(100000);
            } else {
                sleepon(joining.waker(), 100);
            }
        }));
    replay::Beginning beginning;
    if (std::string error; !replay::readbeginning(source, beginning, error)) {
        std::fprintf(
            stderr, "tumblix: %s\n",
            (joining.state() == net::Joining::State::ended ? joining.why() : "the host's stream: " + error).c_str());
        return 1;
    }

    replay::ReplayFolder folder(beginning.files, "");
    if (!folder.ready()) {
        std::fprintf(stderr, "tumblix: %s\n", folder.error.c_str());
        return 1;
    }
    WindowHost view(presenter, &signals, nullptr);
    shown = &view;
    view.screenshotsin(here);
    view.title(title);
    // A wake ends the window's sleep; the stream's bytes are read where the game wants them.
    view.network(joining.waker().fd(), [&] { joining.waker().take(); });
    LiveStage stage(view, source, guest, [&](pc::KeyCode key) {
        const unsigned char ch1 = static_cast<unsigned char>(std::toupper(key.character));
        const char command = tablecom(own[0], setupdefaults[0], ch1, key.character != 0 ? 0 : key.code);
        if (command != comnone) {
            joining.send(command);
        }
    });
    // Before the replayer, which may pace the drawing at every pixel from its start.
    pc::pacedrawing(pixelsperpresent);
    int status = 0;
    {
        replay::Replayer host(source, beginning, stage, pixelsperpresent);
        replay::ReplayClock clock(host);
        if (!options.record.empty()) {
            recorder.start(clock);
            pc::record(&recorder);
        }
        host.play();
        pc::record(nullptr);
        if (!recorder.finish()) {
            status = 1;
        }
        if (stage.left()) {
            return status;
        }
        switch (host.outcome()) {
        case replay::Replayer::Outcome::diverged:
            say(host.verdict("the host's game"), "differs from the host's game");
            status = 1;
            break;
        case replay::Replayer::Outcome::broken:
            say("the host's stream is damaged: " + source.why(), "the host's stream is damaged");
            status = 1;
            break;
        case replay::Replayer::Outcome::matched:
            say("the host has left", "the host has left");
            break;
        case replay::Replayer::Outcome::stopped:
            return status; // the window was closed
        case replay::Replayer::Outcome::running:
        case replay::Replayer::Outcome::cutshort:
            if (joining.hostleft()) {
                say(joining.why(), "the host has left");
            } else {
                say(joining.why(), joining.why());
                status = 1;
            }
            break;
        }
    }
    joining.leave();
    stage.linger();
    return status;
}

} // namespace window
