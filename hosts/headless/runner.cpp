/*
 * Plays the game along a script and turns the way it ended into an exit status. runscript picks
 * the clock and the recorders; playgame attaches the host, enters the game and detaches everything
 * afterwards. While the game runs, the clock calls reached when a deadline comes, which performs
 * commands up to the next wait and sets the deadline anew. The script's end or the time limit
 * leaves the game by a thrown HostStop, which playgame catches.
 */
#include "hosts/headless/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "game/main.h"
#include "hosts/files/png.h"
#include "hosts/headless/realhost.h"
#include "hosts/headless/script.h"
#include "hosts/headless/state.h"
#include "hosts/headless/virtualhost.h"
#include "hosts/replay/replay.h"
#include "pc/files.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace headless {

namespace {

constexpr std::uint64_t millisecond = 1'000'000;

bool writefile(const std::string& path, const char* bytes, std::size_t size)
{
    return pc::writewhole(path, [&](std::FILE* file) { return std::fwrite(bytes, 1, size, file) == size; });
}

// A script's run, on the virtual clock or, hosting a networked game, on the real one.
template <typename Clock> class ScriptHost : public Clock {
public:
    using Clock::never;
    using Clock::now;
    using Clock::queuekey;
    using Clock::setdeadline;

    // Keeps references to `name` and `options` and a cursor into `script`, so all three must
    // outlive the host.
    template <typename... Arguments>
    ScriptHost(const Program& script, const std::string& name, const RunOptions& options, Arguments&... arguments)
        : Clock(options.calendar, arguments...), commands(script), name(name), options(options)
    {
        // The limit is cut to the milliseconds left before `never`: the default stopafter, the
        // largest 64-bit number, would overflow when multiplied into nanoseconds.
        const std::uint64_t longest = (never - now()) / millisecond;
        stop = now() + (options.stopafter < longest ? options.stopafter : longest) * millisecond;
        // Already due, so on the virtual clock the first commands run at the game's first poll,
        // idle or waitkey.
        setdeadline(now());
    }

    bool writefailed() const { return failed; }

protected:
    void reached() override
    {
        // Checked before the commands, so that nothing after a wait cut short at `stop` is carried
        // out.
        if (now() >= stop) {
            throw pc::HostStop{0};
        }
        while (commands.next(current)) {
            if (current.kind == Command::Kind::wait) {
                // Compared in milliseconds before anything is added, so a huge wait cannot
                // overflow the clock. With 3 ms left, a wait of 10 puts the deadline at `stop`,
                // one of 2 puts it 2 ms ahead.
                const std::uint64_t left = (stop - now()) / millisecond;
                setdeadline(current.milliseconds < left ? now() + current.milliseconds * millisecond : stop);
                return;
            }
            run(current);
        }
        throw pc::HostStop{0};
    }

private:
    void run(const Command& command)
    {
        if (command.kind == Command::Kind::keys) {
            for (const Key& key : command.keys) {
                queuekey(key.character, key.code);
            }
            return;
        }
        // An absolute file name in the script replaces `outputs`, as the path's / operator has it.
        const std::string file =
            !options.everyfile.empty() ? options.everyfile : (options.outputs / command.file).string();
        if (!capture(command, file)) {
            std::cerr << name << ':' << command.line << ": cannot write " << file << ": " << std::strerror(errno)
                      << '\n';
            // The script goes on after a failed write; playgame reads the flag at the end.
            failed = true;
        }
    }

    Program::Cursor commands;
    // Kept from command to command, so that a command needs no memory of its own.
    Command current;
    const std::string& name;
    const RunOptions& options;
    std::uint64_t stop;
    bool failed = false;
};

} // namespace

bool capture(const Command& command, const std::string& file)
{
    unsigned char picture[pc::picturesize];
    switch (command.kind) {
    case Command::Kind::shot:
        pc::shown(picture);
        return pc::writepng(file, picture);
    case Command::Kind::dump:
        pc::shown(picture);
        return writefile(file, reinterpret_cast<const char*>(picture), sizeof picture);
    case Command::Kind::state: {
        const std::string json = statejson();
        return writefile(file, json.data(), json.size());
    }
    case Command::Kind::keys:
    case Command::Kind::wait:
        break;
    }
    return true;
}

namespace {

template <typename Host> int playgame(Host& host, const RunOptions& options, std::vector<replay::Recorder*> recorders)
{
    cpu::Computer players(options.computer, options.calendar);
    if (options.computer.any()) {
        host.setcomputer(&players);
    }
    pc::attach(&host);
    // Only a recording keeps the count of changed pixels (its end holds it, a live one cuts its
    // chunks by it); without one nothing here reads it.
    pc::countchanges(!recorders.empty());
    replay::Recorders all;
    for (replay::Recorder* recorder : recorders) {
        recorder->start(host);
        all.add(recorder);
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
    for (replay::Recorder* recorder : recorders) {
        // finish comes before the status test, so each recorder is finished even when an earlier
        // one failed.
        if (!recorder->finish() && status == 0) {
            status = 1;
        }
    }
    pc::countchanges(true);
    pc::attach(nullptr);
    // A failed write changes only a status of 0; the game's own nonzero status is kept.
    if (status == 0 && host.writefailed()) {
        status = 1;
    }
    return status;
}

} // namespace

int runscript(const Program& script, const std::string& name, const RunOptions& options)
{
    std::vector<replay::Recorder*> recorders;
    if (options.recorder != nullptr) {
        recorders.push_back(options.recorder);
    }
    if (options.hosting == nullptr) {
        ScriptHost<pc::VirtualHost> host(script, name, options);
        return playgame(host, options, recorders);
    }
    // Hands recorded bytes on to the hosting, reporting success each time. It must live until
    // playgame returns, which uses it through a pointer.
    replay::Recorder live("tumblix-headless", [&](const std::string& bytes) {
        options.hosting->publish(bytes);
        return true;
    });
    recorders.push_back(&live);
    ScriptHost<RealHost> host(script, name, options, *options.hosting);
    return playgame(host, options, recorders);
}

} // namespace headless
