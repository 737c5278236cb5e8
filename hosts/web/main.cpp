// The game in a web page. The page loads the game's folder from the browser's storage before this
// starts (page.js), and saves it whenever the game has written a file. Each run is the program from
// its start: the game, recorded into a replay for the page to keep, a replay shown, or a game
// hosted elsewhere joined or watched over the network, recorded too.

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "game/main.h"
#include "game/settings.h"
#include "hosts/net/streamsource.h"
#include "hosts/replay/replay.h"
#include "hosts/replay/stop.h"
#include "hosts/web/pagejoin.h"
#include "hosts/web/webhost.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace {

// What the page wants of this run: 0 the game, recording it into `path` when that is not empty;
// 1 the replay in the file at `path`, which the player knows as `name`; 2 the game hosted at `path`
// (the host as the player wrote it) joined as its guest with the code `name`, 3 watched.
EM_JS(int, pagetask, (char* path, int pathsize, char* name, int namesize),
      { return Page.task(path, pathsize, name, namesize); });
// Where a joined or watched game is recorded, as a game here is: empty for nowhere.
EM_JS(void, pagerecording, (char* path, int size), { Page.recording(path, size); });
// A word for the player about the run, such as why it is not recorded.
EM_JS(void, pagenote, (const char* text), { Page.note(UTF8ToString(text)); });
// How far the replay shown is, in hundredths of a second, and whether it is paused or fast.
EM_JS(void, pagereplaying, (int hundredths, int paused, int fast), { Page.replaying(hundredths, paused, fast); });
// Where a joined game stands ("joining", "joined"), with a word for the player, empty for none.
EM_JS(void, pagejoining, (const char* state, const char* said),
      { Page.joining(UTF8ToString(state), UTF8ToString(said)); });

// As in the window: the transition's 130,000 pixels are shown in steps of this many, one step an
// animation frame, about half a second in all.
constexpr unsigned pixelsperpresent = 4400;
// Right held plays a replay this many times as fast.
constexpr std::uint64_t fastforward = 8;
// The status of a replay, or a joined game, the player left.
constexpr int stopped = 2;
// While paused, or far from the next moment of the run, the page is looked at this often.
constexpr double longestwait = 50;

web::WebHost host; // the picture's bytes, kept off the stack
std::function<std::string()> verdict;

// A replay in the page, in real time: Space pauses, Right held runs it fast, Escape ends it.
class PageStage : public replay::Stage {
public:
    explicit PageStage(std::uint64_t begin) : anchorrun(begin)
    {
        host.divertkeys([this](const web::PageKey& key) { this->key(key); });
    }

    void reach(std::uint64_t time) override
    {
        for (;;) {
            const double now = emscripten_get_now();
            const std::uint64_t position = at(now);
            tell(position);
            if (!paused && position >= time) {
                return;
            }
            double wait = longestwait;
            if (!paused) {
                wait = std::min(wait, pc::pitnanoseconds((time - position) / speed()) / 1e6);
            }
            host.sleep(std::max(wait, 0.5));
        }
    }

    void poll() override { host.service(); }
    void drawing() override { host.drawing(); }
    void displaymoved() override { host.displaymoved(); }
    void modeset(int mode) override { host.modeset(mode); }

private:
    std::uint64_t speed() const { return fast ? fastforward : 1; }

    std::uint64_t at(double now) const
    {
        if (paused) {
            return anchorrun;
        }
        const double since = std::max(now - anchorwall, 0.0);
        return anchorrun + pc::pitcounts(static_cast<std::uint64_t>(since * 1e6)) * speed();
    }

    void reanchor()
    {
        const double now = emscripten_get_now();
        anchorrun = at(now);
        anchorwall = now;
    }

    // Tells the page where the replay is, every tenth of a second of it.
    void tell(std::uint64_t position)
    {
        const auto hundredths = static_cast<int>((position - std::min(position, begin)) * 100 / pc::pitclock);
        if (hundredths / 10 != told / 10 || paused != toldpaused || fast != toldfast) {
            told = hundredths;
            toldpaused = paused;
            toldfast = fast;
            pagereplaying(hundredths, paused ? 1 : 0, fast ? 1 : 0);
        }
    }

    void key(const web::PageKey& key)
    {
        if (key.name == "Escape" && !key.up) {
            host.end(stopped, "");
        } else if (key.name == " " && !key.up) {
            reanchor();
            paused = !paused;
        } else if (key.name == "ArrowRight" && key.up == fast) {
            reanchor();
            fast = !key.up;
        }
    }

    double anchorwall = emscripten_get_now();
    std::uint64_t anchorrun;
    std::uint64_t begin = anchorrun;
    bool paused = false;
    bool fast = false;
    int told = -100;
    bool toldpaused = false;
    bool toldfast = false;
};

// The run's recording, into the file the page keeps, finished however the run ends.
class PageRecording {
public:
    // Into `path`, unless that is empty; a file that cannot be made is said to the player.
    explicit PageRecording(const std::string& path)
    {
        std::string problem;
        created = !path.empty() && recorder.create(path, problem);
        if (!path.empty() && !created) {
            pagenote(("This game is not recorded: " + problem).c_str());
        }
        host.onending([this] { finish(); });
    }
    PageRecording(const PageRecording&) = delete;
    PageRecording& operator=(const PageRecording&) = delete;

    // Records the run from `clock`'s time on.
    void start(pc::Host& clock)
    {
        if (created) {
            recorder.start(clock);
            pc::record(&recorder);
            started = true;
        }
    }

    // The page keeps what is written now.
    void blocking()
    {
        if (started) {
            recorder.blocking();
        }
    }

private:
    void finish()
    {
        if (started) {
            pc::record(nullptr);
            recorder.finish();
            started = false;
        }
    }

    // A chunk every half minute, as each costs the page a compression stream, more than a hundred
    // passes of the game do; and at every pause, after which the page keeps what is written (a
    // page hidden is paused). A page closed mid-game keeps its recording up to the last chunk.
    replay::Recorder recorder{"tumblix", std::chrono::seconds(30)};
    bool created = false;
    bool started = false;
};

[[noreturn]] void playgame(const std::string& path)
{
    PageRecording recording(path);
    host.onpause([&] { recording.blocking(); });
    recording.start(host);
    host.end(gamemain(), ""); // "Exit": the recording is finished while it is still here
}

[[noreturn]] void watch(const std::string& path, const std::string& name)
{
    std::string error;
    const std::unique_ptr<replay::Source> source = replay::openreplay(path, error);
    static replay::Beginning beginning; // off the stack, as its files may be large
    if (!source || !replay::readbeginning(*source, beginning, error)) {
        // The player knows the file by its name, not by where the page put it.
        host.end(1, source ? name + ": " + error : "cannot read " + name);
    }
    replay::ReplayFolder folder(beginning.files, "");
    if (!folder.ready()) {
        host.end(1, folder.error);
    }
    PageStage stage(beginning.begin);
    // Before the replayer, which may pace the drawing at every pixel from its start.
    pc::pacedrawing(pixelsperpresent);
    static replay::Replayer* shown = nullptr;
    replay::Replayer replayer(*source, beginning, stage, pixelsperpresent);
    shown = &replayer;
    verdict = [name] { return shown->verdict(name); };
    // The replayed game has returned by itself (its "Exit"); every other end comes through stoprun.
    replayer.play();
    host.end(replayer.status(), verdict());
}

// The host's game as its stream comes, as soon as it comes: run at full speed through what has
// come, drawn only once caught up.
class LiveStage : public replay::Stage {
public:
    // A peer that has not had to wait for the stream for this long is catching up on what it
    // missed (a late watcher), and shows no picture on the way.
    static constexpr double catchingup = 300;

    explicit LiveStage(const net::StreamSource& source) : source(source) {}

    void reach(std::uint64_t) override {}
    void poll() override { host.service(); }
    void drawing() override
    {
        if (!behind()) {
            host.drawing();
        }
    }
    void displaymoved() override
    {
        if (!behind()) {
            host.displaymoved();
        }
    }
    void modeset(int mode) override { host.modeset(mode); }

private:
    bool behind() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - source.caughtup()).count() >
               catchingup;
    }

    const net::StreamSource& source;
};

// Joins the game hosted at `where` with `code`, as its guest (player 2, with the page's own
// player-1 keys) or as a watcher. The host's game runs in a folder of its own, seeded with the
// host's files, so that the page's own are never touched.
[[noreturn]] void join(const std::string& where, const std::string& code, net::Role role)
{
    const bool guest = role == net::Role::guest;
    // The guest's keys are its own: player 1's in the page's settings, read before the run moves
    // to the host's files.
    setuptype own[2];
    std::memcpy(own, setupdefaults, sizeof own);
    std::size_t length = 0;
    readsetup("TUMBLIX.SET", own, length);

    // Recorded as a game here is: the game as this page replays it, from the host's files.
    char into[256];
    pagerecording(into, sizeof into);
    PageRecording recording(into);

    static web::PageJoin joining(role, code, where);
    // Escape leaves, from the first moment; the guest's other keys are commands for player 2.
    host.divertkeys([guest, own](const web::PageKey& key) {
        if (key.up) {
            return;
        }
        if (key.name == "Escape") {
            joining.leave();
            host.end(stopped, "");
        }
        const unsigned char ch1 = static_cast<unsigned char>(std::toupper(key.code.character));
        const char command = tablecom(own[0], setupdefaults[0], ch1, key.code.character != 0 ? 0 : key.code.code);
        if (guest && command != comnone) {
            joining.send(command);
        }
    });
    joining.start();
    std::string told;
    const auto tell = [&told] {
        const std::string state = joining.state() == web::PageJoin::State::joined ? "joined" : "joining";
        const std::string news = joining.news();
        if (state != told || !news.empty()) {
            told = state;
            pagejoining(state.c_str(), news.c_str());
        }
    };
    tell();
    static net::StreamSource source([&tell](std::string& bytes, bool wait) {
        for (;;) {
            const bool ended = joining.state() == web::PageJoin::State::ended;
            joining.take(bytes);
            if (!bytes.empty()) {
                tell();
                return true;
            }
            if (!ended) {
                tell();
            }
            if (ended || !wait) {
                return !ended;
            }
            host.sleep(250); // a message from the host ends it at once, as a key does
        }
    });
    static replay::Beginning beginning; // off the stack, as its files may be large
    if (std::string error; !replay::readbeginning(source, beginning, error)) {
        host.end(1, joining.state() == web::PageJoin::State::ended ? joining.why() : "the host's stream: " + error);
    }
    replay::ReplayFolder folder(beginning.files, "");
    if (!folder.ready()) {
        joining.leave();
        host.end(1, folder.error);
    }
    LiveStage stage(source);
    pc::pacedrawing(pixelsperpresent);
    static replay::Replayer* shown = nullptr;
    replay::Replayer replayer(source, beginning, stage, pixelsperpresent);
    shown = &replayer;
    replay::ReplayClock clock(replayer);
    recording.start(clock);
    verdict = [] {
        switch (shown->outcome()) {
        case replay::Replayer::Outcome::diverged:
            return shown->verdict("the host's game");
        case replay::Replayer::Outcome::broken:
            return "the host's stream is damaged: " + source.why();
        case replay::Replayer::Outcome::matched:
            return std::string("the host has left");
        default:
            return joining.why();
        }
    };
    replayer.play();
    joining.leave();
    host.end(replayer.status(), verdict());
}

} // namespace

namespace replay {

// A replay's end, a divergence or a recording run out: the page is told with the replay's verdict.
void stoprun(int status)
{
    host.end(status, verdict ? verdict() : "");
}

} // namespace replay

int main()
{
    char path[256];
    char name[256];
    const int task = pagetask(path, sizeof path, name, sizeof name);
    pc::attach(&host);
    pc::pacedrawing(pixelsperpresent);
    if (task == 1) {
        watch(path, name);
    }
    if (task == 2 || task == 3) {
        join(path, name, task == 2 ? net::Role::guest : net::Role::watcher);
    }
    playgame(path);
}
