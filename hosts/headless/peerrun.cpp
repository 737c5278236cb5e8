/*
 * Joins a host over the network and replays its game from the incoming stream, with an optional
 * script running alongside. The stage given to the replayer advances the script and, for a guest,
 * lets the computer act. A guest's commands travel the other way: they are sent to the host and
 * show in the local game only when the stream brings them back as keys. A HostStop thrown by the
 * stage or the key handler ends the run early, and the outcome, script status and recording
 * together decide the exit status.
 */
#include "hosts/headless/peerrun.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>

#ifdef __unix__
#include <poll.h>
#endif

#include "game/settings.h"
#include "hosts/headless/scriptstage.h"
#include "hosts/net/streamsource.h"
#include "hosts/replay/replay.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/pit.h"

namespace headless {

namespace {

// A command the guest's computer sent counts as on its way until its key comes back in the
// stream, or for this long of the game's time.
constexpr std::uint64_t commandtrip = pc::pitclock;

void sleepon(net::Waker& waker, int milliseconds)
{
#ifdef __unix__
    // With a negative descriptor the count is 0, so poll watches nothing and simply waits out the
    // timeout.
    pollfd fd{waker.fd(), POLLIN, 0};
    ::poll(&fd, fd.fd >= 0 ? 1 : 0, milliseconds);
#else
    (void)waker;
    (void)milliseconds;
#endif
}

// The script, and for a guest its keys and its computer, along the stream's clock; the end of
// the script ends the run.
class PeerStage : public ScriptStage {
public:
    PeerStage(std::uint64_t begin, const Program* script, const std::string& name,
              std::function<void(const Command&)> keys, cpu::Computer* computer)
        : ScriptStage(begin, script, name, nullptr, std::move(keys)), scripted(script != nullptr), time(begin),
          computer(computer)
    {}

    void reach(std::uint64_t at) override
    {
        time = at;
        ScriptStage::reach(at);
        stopifdone();
    }

    void poll() override
    {
        ScriptStage::poll();
        stopifdone();
        // While a command is under way the computer must not act, as the game it sees does not
        // show that command yet and it could choose the same one again. The time limit keeps it
        // from waiting forever on a command that never comes back.
        if (computer != nullptr && (!sending || time - sentat >= commandtrip)) {
            // Cleared before act(), because act() may send a command and so set it again through
            // sent(); clearing it afterwards would lose that.
            sending = false;
            computer->act(pc::pitnanoseconds(time));
        }
    }

    // A key of player 2 came back: the command sent is through.
    void keyed(std::uint8_t character, std::uint8_t code) override
    {
        const unsigned char ch1 = static_cast<unsigned char>(std::toupper(character));
        // The code counts only for keys without a character: 'a' is looked up as 'A' with code 0.
        // Any command of player 2 (index 1) ends the wait, not just the one sent.
        if (getcom(ch1, character != 0 ? 0 : code, 1) != comnone) {
            sending = false;
        }
    }

    void sent()
    {
        sending = true;
        sentat = time;
    }

    // The run stopped because the script ended.
    bool done() const { return stopped; }

private:
    void stopifdone()
    {
        // Without a script there is nothing to finish, so the run goes on until the stream or the
        // guest ends it.
        if (scripted && finished()) {
            stopped = true;
            throw pc::HostStop{0};
        }
    }

    bool stopped = false;
    bool scripted;
    std::uint64_t time;
    cpu::Computer* computer;
    bool sending = false;
    std::uint64_t sentat = 0;
};

} // namespace

int peerrun(const Program* script, const std::string& name, const PeerOptions& options)
{
    const bool guest = options.join.role == net::Role::guest;
    // The guest's keys are its own: player 1's in the settings where it runs, before the run
    // moves to the host's files.
    setuptype own[2];
    std::memcpy(own, setupdefaults, sizeof own);
    std::size_t length = 0;
    readsetup("TUMBLIX.SET", own, length);

    replay::Recorder recorder("tumblix-headless");
    if (!options.record.empty()) {
        // Created before joining, so a file that cannot be made ends the run before the host is
        // contacted.
        if (std::string error; !recorder.create(options.record, error)) {
            std::cerr << "tumblix-headless: " << error << '\n';
            return 1;
        }
    }

    net::Joining joining(options.join);
    joining.start();
    net::StreamSource source(net::joinedstream(
        joining, [](const std::string& news) { std::cerr << "tumblix-headless: " << news << '\n'; },
        [&] { sleepon(joining.waker(), 1000); }));
    replay::Beginning beginning;
    if (std::string error; !replay::readbeginning(source, beginning, error)) {
        std::cerr << "tumblix-headless: "
                  << (joining.state() == net::Joining::State::ended ? joining.why() : "the host's stream: " + error)
                  << '\n';
        return 1;
    }

    cpu::Computer computer(options.computer, static_cast<std::int64_t>(beginning.begin));
    // The computer's callback needs the stage and the stage needs the computer, so the callback
    // goes through this pointer, which must be set before play() starts.
    PeerStage* stagepointer = nullptr;
    bool left = false;
    const auto keys = [&](const Command& command) {
        for (const Key& key : command.keys) {
            if (key.character == pc::key::escape) {
                left = true;
                throw pc::HostStop{0};
            }
            const unsigned char ch1 = static_cast<unsigned char>(std::toupper(key.character));
            // The guest's own settings turn the key into a command, and only the command is sent.
            // Keys that mean none are dropped.
            const char said = tablecom(own[0], setupdefaults[0], ch1, key.character != 0 ? 0 : key.code);
            if (said != comnone) {
                joining.send(said);
            }
        }
    };
    computer.typeinto([&](int player, char command) {
        if (player == 1) {
            joining.send(command);
            stagepointer->sent();
        }
    });
    // A watcher gets neither a key handler nor a computer, so it can send nothing.
    PeerStage stage(beginning.begin, script, name, guest ? std::function<void(const Command&)>(keys) : nullptr,
                    guest && options.computer.plays[1] ? &computer : nullptr);
    stagepointer = &stage;

    replay::ReplayFolder folder(beginning.files, "");
    if (!folder.ready()) {
        std::cerr << "tumblix-headless: " << folder.error << '\n';
        return 1;
    }
    replay::Replayer host(source, beginning, stage, 0);
    replay::ReplayClock clock(host);
    if (!options.record.empty()) {
        recorder.start(clock);
        pc::record(&recorder);
    }
    host.play();
    // Unhooked before the recorder is finished, so the game no longer writes to it.
    pc::record(nullptr);
    const bool recorded = recorder.finish();
    stage.end();
    // Asked before leave(), so the answer is about the host and not this peer's own leaving.
    const bool hostleft = joining.hostleft();
    joining.leave();

    // The script's status comes first: a 2 from the script stays 2 even if the recording failed,
    // while 0 with a failed recording becomes 1.
    int status = stage.status() != 0 ? stage.status() : recorded ? 0 : 1;
    switch (host.outcome()) {
    case replay::Replayer::Outcome::diverged:
        std::cerr << "tumblix-headless: " << host.verdict("the host's game") << '\n';
        return 1;
    case replay::Replayer::Outcome::broken:
        std::cerr << "tumblix-headless: the host's stream is damaged: " << source.why() << '\n';
        return 1;
    case replay::Replayer::Outcome::stopped:
        // The script ended, or the guest left.
        return status;
    case replay::Replayer::Outcome::matched:
        std::cerr << "tumblix-headless: the host has left\n";
        return status;
    case replay::Replayer::Outcome::running:
    case replay::Replayer::Outcome::cutshort:
        break;
    }
    if (left || stage.done()) {
        return status;
    }
    std::cerr << "tumblix-headless: " << joining.why() << '\n';
    return hostleft ? status : 1;
}

} // namespace headless
