#pragma once
// Networked runs of the headless runner for the tests: programs started side by side, on this
// machine's loopback or on the hosts of a lab of network namespaces (../shared/netlab), and the
// scenarios the tests play in either place.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/replay/replayfile.h"

// Where the programs run. Loopback: every program on 127.0.0.1. A lab: program N on lab host N.
class Where {
public:
    virtual ~Where() = default;
    // What goes before a program's words to run it on `host` (1, 2, ...).
    virtual std::vector<std::string> prefix(int host) const = 0;
    virtual std::string address(int host) const = 0;
    // Cuts `host` off from the others, and heals it.
    virtual void partition(int) {}
    virtual void heal() {}
};

class Loopback : public Where {
public:
    std::vector<std::string> prefix(int) const override { return {}; }
    std::string address(int) const override { return "127.0.0.1"; }
};

// A lab of `hosts` namespaces, each sending with `delay` +- `jitter` ms and losing `loss` % of its
// packets; taken down when the object goes, whatever happened. ready() is false, with `why` set,
// when there is no lab to be had here (not root, no netlab), and the test is to be skipped.
class Lab : public Where {
public:
    Lab(const std::string& name, int hosts, int delay = 0, int jitter = 0, int loss = 0);
    ~Lab() override;
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    bool ready() const { return up; }
    std::string why;

    std::vector<std::string> prefix(int host) const override;
    std::string address(int host) const override;
    void partition(int host) override;
    void heal() override;

private:
    bool netlab(const std::vector<std::string>& words, std::string& errors) const;

    std::string name;
    bool up = false;
};

// A program running for a test, in a folder of its own with its streams in files there. Ended
// with SIGKILL when the object goes, if it still runs.
class Program {
public:
    Program(const Where& where, int host, const std::filesystem::path& folder, std::vector<std::string> words,
            unsigned seconds = 120);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Its exit status (128 + the signal that ended it), or nothing if it has not ended within `seconds`.
    std::optional<int> wait(double seconds);
    void signal(int number) const;
    // Whether `text` has come on its stderr (or stdout) within `seconds`.
    bool says(const std::string& text, double seconds, bool output = false) const;
    std::string errors() const;
    std::string output() const;

private:
    std::filesystem::path folder;
    pid_t pid;
    std::optional<int> status;
};

// The port a hosting program printed; 0 if it printed none within `seconds`.
int hostport(const Program& host, double seconds = 20);

// What a test looks at in a recording: its keys, and its end if it has one.
struct Recorded {
    std::vector<replay::Key> keys;
    std::optional<replay::End> end;
};

// The recording in the file, or nothing (with a failure) if it does not read.
std::optional<Recorded> readrecording(const std::filesystem::path& path);

// The scenarios, each a whole test in `where`: a Kill game with the shop between a host and a
// guest, each played by its computer, with a watcher who joins in the middle; the guest cut off
// for five seconds and joining again; the host killed.
void killgame(const Where& where);
void guestcutoff(Where& where);
void hostkilled(const Where& where);
