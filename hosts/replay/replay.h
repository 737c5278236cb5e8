#pragma once
// Recording a run and replaying it, for both hosts. The recorder takes what the PC hands the game
// and writes it to a replay file as the run goes; the replayer is a host that hands the game the
// same inputs again, at the same points, and checks the checkpoints on the way.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/replay/replayfile.h"
#include "pc/host.h"

namespace replay {

// The hashes a checkpoint holds: the picture as shown, and the game's state.
std::uint64_t picturehash();
std::uint64_t statehash();

// A game file in the working folder as the game would find it.
GameFile readgamefile(const char* name);

// Seconds into the run that began at `begin` at `counts`, as text ("12.34").
std::string secondsinto(std::uint64_t begin, std::uint64_t counts);

// The replay file at `path`, read as its records are needed; it must be a regular file (anything
// else might make us wait). Null, with `error` (one line that names the file), when it cannot be
// opened.
std::unique_ptr<Source> openreplay(const std::string& path, std::string& error);

// How a run began: the host's time then and the game's files as they were.
struct Beginning {
    std::uint64_t begin = 0;
    std::array<GameFile, gamefiles> files;
};

// Takes the records of how a run began from `source`, which then holds the run's own. False, with
// `error` (one line, no file name), when it has no whole beginning: no replay, or one damaged or
// cut short before its first whole chunk.
bool readbeginning(Source& source, Beginning& beginning, std::string& error);

class Recorder : public pc::Recorder {
public:
    // Where the bytes of a live recording go as they are written; false stops the recording.
    using Sink = std::function<bool(const std::string&)>;

    // A chunk is written at least every `flushevery`, and when its records reach chunkrecords.
    explicit Recorder(std::string program, std::chrono::seconds flushevery = std::chrono::seconds(1))
        : program(std::move(program)), flushevery(flushevery)
    {}
    // A live recording, for peers that replay it as it is made: its bytes go to `sink`, header
    // first, in chunks cut as soon as a peer can use them (after each key, while the picture
    // changes) instead of a chunk a second.
    Recorder(std::string program, Sink sink)
        : program(std::move(program)), flushevery(std::chrono::seconds(1)), sink(std::move(sink))
    {}
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates `path`, which must not exist yet. False with `error` (one line) when it cannot.
    bool create(const std::string& path, std::string& error);
    // Takes the game's files from the working folder and starts recording from `host`'s time.
    void start(pc::Host& host);
    // The run is over, however it ended: writes its end and closes the file. False when the
    // recording could not be written whole (it was said when it stopped).
    bool finish();

    void calendar(std::int64_t seconds) override;
    void clock(std::uint64_t counts) override;
    void key(std::uint8_t character, std::uint8_t code, std::uint64_t observation) override;
    void blocking() override;
    void idling() override;

private:
    std::uint64_t time() const;
    void flushifdue();
    void flushlive();
    void flush();
    bool recording() const { return file != nullptr || sink; }

    std::string program;
    std::chrono::seconds flushevery;
    std::string path;
    std::FILE* file = nullptr;
    Sink sink;
    // Whether the game has looked at the keyboard where it could see the latest key.
    bool keyseen() const;

    bool keyed = false; // a key came whose observation was not over at the last chunk
    std::uint64_t keyobservation = 0;
    std::uint64_t flushedchanges = 0; // pc::changes() at the last chunk
    pc::Host* host = nullptr;
    Writer writer;
    std::uint64_t samples = 0;
    std::uint64_t nextcheckpoint = 0;
    std::chrono::steady_clock::time_point lastflush;
    bool failed = false;
};

// Hands every input to each of several recorders: a file and the network, say.
class Recorders : public pc::Recorder {
public:
    void add(pc::Recorder* recorder) { all.push_back(recorder); }

    void calendar(std::int64_t seconds) override;
    void clock(std::uint64_t counts) override;
    void key(std::uint8_t character, std::uint8_t code, std::uint64_t observation) override;
    void blocking() override;
    void idling() override;

private:
    std::vector<pc::Recorder*> all;
};

// What surrounds a replay: the window, or the headless runner's script and GIF.
class Stage {
public:
    virtual ~Stage() = default;
    // The run has come to `time` (input-clock counts, as the recording's times are).
    virtual void reach(std::uint64_t) {}
    virtual void poll() {}
    virtual void drawing() {}
    virtual void displaymoved() {}
    virtual void modeset(int) {}
    // A recorded key has just gone into the key buffer.
    virtual void keyed(std::uint8_t, std::uint8_t) {}
};

class Replayer;

// A replay's time as a host's clock, for a recorder of the replayed run: reading it takes nothing
// from the replay.
class ReplayClock : public pc::Host {
public:
    explicit ReplayClock(const Replayer& replayer) : replayer(replayer) {}
    std::uint64_t now() override;
    std::int64_t calendar() override { return 0; }
    void poll() override {}
    void idle(std::uint32_t) override {}
    void waitkey() override {}
    void modeset(int) override {}

private:
    const Replayer& replayer;
};

class Replayer : public pc::Host {
public:
    enum class Outcome {
        running,
        matched,  // to its end, which matched, with nothing after it
        cutshort, // to where the recording stops without its end, every checkpoint on the way matched
        diverged, // a checkpoint, the end or what the game asked for differs
        broken,   // to where the recording is damaged or cannot be read, or it has bytes after its end
        stopped,  // the stage stopped it
    };

    // Replays the run of `source`, after its beginning. `pacing` is the drawing pace the PC was set
    // to for `stage`, 0 for none.
    Replayer(Source& source, const Beginning& beginning, Stage& stage, unsigned pacing);

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int mode) override;
    void drawing() override;
    void displaymoved() override;

    // Runs the game on this host until the game returns or the host stops it: at the recorded end,
    // at a divergence, where the records stop, or as the stage asks.
    void play();

    Outcome outcome() const { return result; }
    // The exit status the outcome means: 0 matched (or stopped by the stage), 3 cut short, 1 else.
    int status() const;
    // What a replay of `path` that did not match says of it, on one line: where and how it
    // diverged, how far a recording cut short went, or what is wrong with the file. Empty when it
    // matched.
    std::string verdict(const std::string& path) const;
    std::uint64_t checkpointsmatched() const { return matched; }
    std::uint64_t time() const { return current; }

private:
    // The next record once the keys before it are waiting to be pressed; null when there is none.
    const Record* ahead();
    void pullkeys();
    // Looks at the next record, for the end.
    void lookahead();
    // The game returned by itself.
    void returned();
    void reach(std::uint64_t time);
    void feed();
    bool atend() const;
    // At the recorded end: throws to stop the run, having compared it.
    void checkend();
    void compareend();
    static std::string differences(bool picture, bool state);
    [[noreturn]] void diverge(const std::string& what);
    [[noreturn]] void runout(const std::string& what);
    [[noreturn]] void stop(Outcome outcome);

    Source& source;
    std::uint64_t begin;
    Stage& stage;
    unsigned pacing;
    std::deque<Key> keys; // taken from the source, not yet pressed
    std::optional<End> end;
    std::uint64_t samples = 0;
    std::uint64_t current;
    std::uint64_t matched = 0;
    bool endzone = false;
    unsigned sincedrawing = 0;
    Outcome result = Outcome::running;
    std::string said;
};

// The folder a replay runs in, seeded with the recorded files; the working folder while it lives.
// A temporary folder, removed afterwards, unless `keep` names a new folder to leave behind.
class ReplayFolder {
public:
    ReplayFolder(const std::array<GameFile, gamefiles>& files, const std::string& keep);
    ~ReplayFolder();
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;

    // False when the folder could not be made; `error` says why.
    bool ready() const { return error.empty(); }
    std::string error;

private:
    std::filesystem::path folder;
    std::filesystem::path previous;
    bool kept;
};

} // namespace replay
