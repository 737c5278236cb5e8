/*
 * Plays a recorded run back and lets a script and a GIF follow it on the run's own clock. The
 * replayer calls the stage as time passes; the stage first shows the animation the picture, then
 * carries out the script commands that are due. After the run the stage works through the rest of
 * the script, and the GIF is finished only if the replay did not diverge and the script had no
 * failure.
 */
#include "hosts/headless/replayrun.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "hosts/gif.h"
#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"
#include "hosts/replay.h"
#include "pc/pit.h"

namespace headless {

namespace {

constexpr std::uint64_t millisecond = 1'000'000;
// Stands for no end. at() passes it through unchanged, as converting it would wrap around.
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

// What surrounds a headless replay: the script's waits and pictures, and the GIF, on the run's clock.
class ScriptStage : public replay::Stage {
public:
    ScriptStage(std::uint64_t begin, std::istream* script, const std::string& name, gif::Animation* animation)
        : current(begin), deadline(begin), name(name), animation(animation)
    {
        // Without a script the reader stays null and runcommands() does nothing.
        if (script != nullptr) {
            reader = std::make_unique<ScriptReader>(*script);
        }
        std::error_code error;
        // Taken while the stage is built, before the replay's folder is set up, so that it is the
        // caller's directory.
        here = std::filesystem::current_path(error);
    }

    void reach(std::uint64_t time) override
    {
        // Set before the commands run, since they are due by comparison with it.
        current = time;
        if (animation != nullptr) {
            animation->observe(time);
        }
        runcommands(false);
    }

    void poll() override { runcommands(false); }

    // The run is over: the rest of the script sees how it ended.
    void end() { runcommands(true); }

    int status() const { return result; }

private:
    void runcommands(bool all)
    {
        // Commands run until a wait puts the deadline past the present; `all` ignores deadlines. A
        // malformed line (2) stops the script for good, a failed write (1) does not.
        while (reader && result != 2 && (all || deadline <= current)) {
            Command command;
            ScriptError error;
            const ScriptReader::Read read = reader->next(command, error);
            if (read == ScriptReader::Read::end) {
                reader.reset();
                return;
            }
            if (read == ScriptReader::Read::error || command.kind == Command::Kind::keys) {
                std::cerr << name << ':' << (read == ScriptReader::Read::error ? error.line : command.line) << ": "
                          << (read == ScriptReader::Read::error ? error.message : "a replay brings its own keys")
                          << '\n';
                result = 2;
                return;
            }
            if (command.kind == Command::Kind::wait) {
                // Counted from the previous deadline, not from now, so late calls do not add up:
                // two waits of 100 ms fall due at 100 and 200 ms even if the first is noticed at
                // 103.
                deadline += pc::pitcounts(command.milliseconds * millisecond);
                continue;
            }
            // The replay runs in a folder of its own; its pictures belong where the script is run.
            const std::string file = (here / command.file).string();
            if (!capture(command, file)) {
                std::cerr << name << ':' << command.line << ": cannot write " << file << '\n';
                result = 1;
            }
        }
    }

    std::uint64_t current;
    std::uint64_t deadline;
    std::unique_ptr<ScriptReader> reader;
    // A reference, so the caller's string has to outlive the stage.
    const std::string& name;
    std::filesystem::path here;
    gif::Animation* animation;
    int result = 0;
};

} // namespace

int replayrun(std::istream* script, const std::string& name, const ReplayOptions& options)
{
    replay::Recording recording;
    std::string note;
    if (std::string error; !replay::readfile(options.replay, recording, note, error)) {
        std::cerr << "tumblix-headless: " << error << '\n';
        return 1;
    }
    const auto at = [&](std::uint64_t milliseconds) {
        return milliseconds == never ? never : recording.begin + pc::pitcounts(milliseconds * millisecond);
    };
    std::unique_ptr<gif::Animation> animation;
    if (!options.gif.empty()) {
        std::error_code error;
        // Made absolute before the replay's folder is set up, so a relative name refers to the
        // caller's directory.
        animation = std::make_unique<gif::Animation>(std::filesystem::absolute(options.gif, error).string(),
                                                     at(options.from), at(options.to), options.scale);
    }
    // The stage borrows the animation, which is declared earlier and so is destroyed later.
    ScriptStage stage(recording.begin, script, name, animation.get());

    replay::ReplayFolder folder(recording, options.keep);
    if (!folder.ready()) {
        std::cerr << "tumblix-headless: " << folder.error << '\n';
        return 1;
    }
    replay::Replayer host(recording, stage, 0);
    host.play();
    stage.end();

    const std::string& path = options.replay;
    if (host.outcome() == replay::Replayer::Outcome::diverged) {
        std::cerr << "tumblix-headless: " << host.verdict(path, note) << '\n';
        // Returning here, or for a script's failure below, leaves the GIF unfinished, and its
        // destructor removes the temporary file.
        return 1;
    }
    // A recording that was cut short is reported but is no failure: the GIF is still finished and
    // the status can be 0.
    if (host.outcome() == replay::Replayer::Outcome::cutshort) {
        std::cerr << "tumblix-headless: " << host.verdict(path, note) << "; replayed that far\n";
    }
    if (stage.status() != 0) {
        return stage.status();
    }
    if (animation) {
        std::string error;
        if (!animation->finish(host.time(), error)) {
            std::cerr << "tumblix-headless: " << error << '\n';
            return 1;
        }
    }
    std::cout << path << ": " << replay::secondsinto(recording, host.time()) << " s replayed, "
              << host.checkpointsmatched() << " checkpoints matched"
              << (host.outcome() == replay::Replayer::Outcome::matched ? ", the end included" : "") << '\n';
    return 0;
}

} // namespace headless
