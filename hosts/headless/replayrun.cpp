/*
 * Replays a recording from its file and reports how far it matched. The beginning read from the
 * source sets the starting time and the files for the folder; the replayer then plays the game
 * while the stage runs the script and feeds the optional GIF. Replay errors outrank the script's
 * status, which in turn outranks a recording cut short.
 */
#include "hosts/headless/replayrun.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"
#include "hosts/headless/scriptstage.h"
#include "hosts/replay/gif.h"
#include "hosts/replay/replay.h"
#include "pc/pit.h"

namespace headless {

namespace {

constexpr std::uint64_t millisecond = 1'000'000;
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

} // namespace

int replayrun(const Program* script, const std::string& name, const ReplayOptions& options)
{
    const std::string& path = options.replay;
    std::string error;
    const std::unique_ptr<replay::Source> source = replay::openreplay(path, error);
    replay::Beginning beginning;
    // The null check must come first, since readbeginning dereferences the source.
    if (!source || !replay::readbeginning(*source, beginning, error)) {
        std::cerr << "tumblix-headless: " << (source ? path + ": " : "") << error << '\n';
        return 1;
    }
    const auto at = [&](std::uint64_t milliseconds) {
        // The no-limit value passes through unchanged, as converting it would overflow. Otherwise
        // 1500 becomes 1,500,000,000 nanoseconds, then timer counts added to the run's beginning.
        return milliseconds == never ? never : beginning.begin + pc::pitcounts(milliseconds * millisecond);
    };
    std::unique_ptr<gif::Animation> animation;
    if (!options.gif.empty()) {
        std::error_code failed;
        // As a recording is never made over a file, nor is a GIF.
        if (std::filesystem::exists(std::filesystem::symlink_status(options.gif, failed))) {
            // The check does not follow links, so even a link to nothing counts as an existing
            // file.
            std::cerr << "tumblix-headless: " << options.gif << " already exists; write the GIF to a new file\n";
            return 1;
        }
        // Made absolute now, because the replay runs in a folder of its own and a relative path
        // would then point there.
        animation = std::make_unique<gif::Animation>(std::filesystem::absolute(options.gif, failed).string(),
                                                     at(options.from), at(options.to), options.scale);
    }
    ScriptStage stage(beginning.begin, script, name, animation.get());

    replay::ReplayFolder folder(beginning.files, options.keep);
    if (!folder.ready()) {
        std::cerr << "tumblix-headless: " << folder.error << '\n';
        return 1;
    }
    replay::Replayer host(*source, beginning, stage, 0);
    host.play();
    stage.end();

    const int status = host.status();
    if (status == 1) {
        std::cerr << "tumblix-headless: " << host.verdict(path) << '\n';
        return 1;
    }
    // A cut recording is still a usable replay: the GIF is finished and the summary printed, and
    // the status stays 3.
    if (host.outcome() == replay::Replayer::Outcome::cutshort) {
        std::cerr << "tumblix-headless: " << host.verdict(path) << "; replayed that far\n";
    }
    if (stage.status() != 0) {
        return stage.status();
    }
    if (animation && !animation->finish(host.time(), error)) {
        std::cerr << "tumblix-headless: " << error << '\n';
        return 1;
    }
    std::cout << path << ": " << replay::secondsinto(beginning.begin, host.time()) << " s replayed, "
              << host.checkpointsmatched() << " checkpoints matched"
              << (host.outcome() == replay::Replayer::Outcome::matched ? ", the end included" : "") << '\n';
    return status;
}

} // namespace headless
