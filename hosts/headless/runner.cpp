/*
 * Runs the game on a virtual clock and feeds it from a script. The host sets itself a deadline,
 * and when the run gets there reached() carries out commands until a wait sets the next one, so
 * that everything between two waits happens at one instant of game time. The end of the script, a
 * bad line or the time limit leaves the game by throwing HostStop, which runscript catches and
 * turns into the exit status.
 */
#include "hosts/headless/runner.h"

#include <cstdio>
#include <iostream>

#include "game/main.h"
#include "hosts/headless/script.h"
#include "hosts/headless/state.h"
#include "hosts/png.h"
#include "hosts/replay.h"
#include "hosts/virtualhost.h"
#include "hosts/wholefile.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace headless {

namespace {

constexpr std::uint64_t millisecond = 1'000'000;

bool writefile(const std::string& path, const char* bytes, std::size_t size)
{
    return writewhole(path, [&](std::FILE* file) { return std::fwrite(bytes, 1, size, file) == size; });
}

class ScriptHost : public pc::VirtualHost {
public:
    ScriptHost(std::istream& script, const std::string& name, const RunOptions& options)
        : VirtualHost(options.calendar), reader(script), name(name), options(options)
    {
        // With the default stopafter, the largest 64-bit number, the multiplication below would
        // wrap round. Capping it at the whole milliseconds left before `never` keeps the sum in
        // range.
        const std::uint64_t longest = (never - now()) / millisecond;
        stop = now() + (options.stopafter < longest ? options.stopafter : longest) * millisecond;
        // A deadline at the present moment makes the commands before the first wait run at the
        // very start.
        setdeadline(now());
    }

    bool writefailed() const { return failed; }

protected:
    void reached() override
    {
        // Tested before anything is read, so a command due at the stop itself is not carried out.
        if (now() >= stop) {
            throw pc::HostStop{0};
        }
        for (;;) {
            switch (reader.next(current, problem)) {
            case ScriptReader::Read::end:
                if (reader.failed()) {
                    std::cerr << name << ": cannot read the script on\n";
                    throw pc::HostStop{2};
                }
                throw pc::HostStop{0};
            case ScriptReader::Read::error:
                std::cerr << name << ':' << problem.line << ": " << problem.message << '\n';
                throw pc::HostStop{2};
            case ScriptReader::Read::command:
                break;
            }
            if (current.kind == Command::Kind::wait) {
                // Cannot go below zero, as the test above saw now() before stop and commands take
                // no game time. With 300 ms left, a wait of 500 sets the deadline at stop, where
                // the next call ends the run.
                const std::uint64_t left = (stop - now()) / millisecond;
                setdeadline(current.milliseconds < left ? now() + current.milliseconds * millisecond : stop);
                return;
            }
            run(current);
        }
    }

private:
    void run(const Command& command)
    {
        const std::string& file = options.everyfile.empty() ? command.file : options.everyfile;
        if (command.kind == Command::Kind::keys) {
            for (const Key& key : command.keys) {
                queuekey(key.character, key.code);
            }
        } else if (!capture(command, file)) {
            // A failed write does not end the run; it is remembered, and runscript reports it at
            // the end.
            std::cerr << name << ':' << command.line << ": cannot write " << file << '\n';
            failed = true;
        }
    }

    ScriptReader reader;
    // Kept from line to line, so that a line needs no memory of its own.
    Command current;
    ScriptError problem;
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

int runscript(std::istream& script, const std::string& name, const RunOptions& options)
{
    ScriptHost host(script, name, options);
    cpu::Computer players(options.computer, options.calendar);
    if (options.computer.any()) {
        host.setcomputer(&players);
    }
    pc::attach(&host);
    if (options.recorder != nullptr) {
        options.recorder->start(host);
        pc::record(options.recorder);
    }
    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    // Recording is switched off before finish(), which still reads the clock of `host` and so has
    // to come while that lives.
    if (options.recorder != nullptr) {
        pc::record(nullptr);
        options.recorder->finish();
    }
    pc::attach(nullptr);
    // Only a status of 0 gives way to 1, so that a malformed line or the game's own status is not
    // hidden.
    if (status == 0 && host.writefailed()) {
        status = 1;
    }
    return status;
}

} // namespace headless
