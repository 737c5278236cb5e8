#pragma once
// Recording a run and replaying it, for both hosts. The recorder takes what the PC hands the game
// and writes it to a replay file as the run goes; the replayer is a host that hands the game the
// same inputs again, at the same points, and checks the checkpoints on the way.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hosts/replayfile.h"
#include "pc/host.h"

namespace replay {

// The hashes a checkpoint holds: the picture as shown, and the game's state.
std::uint64_t picturehash();
std::uint64_t statehash();

// A game file in the working folder as the game would find it.
GameFile readgamefile(const char* name);

// Seconds into the run at `counts`, as text ("12.34").
std::string secondsinto(const Recording& recording, std::uint64_t counts);

// Reads the replay file at `path`, which must be a regular file (anything else might make us
// wait). False, with `error` (one line that names the file), when it cannot be read or is no replay.
bool readfile(const std::string& path, Recording& recording, std::string& note, std::string& error);

class Recorder : public pc::Recorder {
public:
    explicit Recorder(std::string program) : program(std::move(program)) {}
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates `path`, which must not exist yet. False with `error` (one line) when it cannot.
    bool create(const std::string& path, std::string& error);
    // Takes the game's files from the working folder and starts recording from `host`'s time.
    void start(pc::Host& host);
    // The run is over, however it ended: writes its end and closes the file.
    void finish();

    void calendar(std::int64_t seconds) override;
    void clock(std::uint64_t counts) override;
    void key(std::uint8_t character, std::uint8_t code, std::uint64_t observation) override;
    void blocking() override;

private:
    std::uint64_t time() const;
    void flushifdue();
    void flush();

    std::string program;
    std::string path;
    std::FILE* file = nullptr;
    pc::Host* host = nullptr;
    Writer writer;
    std::uint64_t samples = 0;
    std::uint64_t nextcheckpoint = 0;
    std::chrono::steady_clock::time_point lastflush;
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
};

class Replayer : public pc::Host {
public:
    enum class Outcome { running, matched, cutshort, diverged };

    // `pacing` is the drawing pace the PC was set to for `stage`, 0 for none.
    Replayer(const Recording& recording, Stage& stage, unsigned pacing);

    std::uint64_t now() override;
    std::int64_t calendar() override;
    void poll() override;
    void idle(std::uint32_t microseconds) override;
    void waitkey() override;
    void modeset(int mode) override;
    void drawing() override;
    void displaymoved() override;

    // Runs the game on this host until the game returns or the host stops it: at the recorded end,
    // at a divergence, or as the stage asks. Returns the status it ended with.
    int play();

    Outcome outcome() const { return result; }
    // What a replay of `path` that did not match says of it, on one line: where and how it
    // diverged, or how far a recording cut short went (with the reader's `note` of it). Empty when
    // it matched.
    std::string verdict(const std::string& path, const std::string& note) const;
    std::uint64_t checkpointsmatched() const { return matched; }
    std::uint64_t time() const { return current; }

private:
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

    const Recording& recording;
    Stage& stage;
    unsigned pacing;
    Samples::Cursor cursor;
    std::size_t nextcalendar = 0;
    std::size_t nextkey = 0;
    std::size_t nextcheckpoint = 0;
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
    ReplayFolder(const Recording& recording, const std::string& keep);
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
