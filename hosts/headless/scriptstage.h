#pragma once
// What surrounds a headless replay, or a networked peer's run: the script's waits, pictures and
// states on the run's clock, and the GIF. A replay brings its own keys; a guest's script types
// keys of its own, which go to `keys`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "hosts/headless/script.h"
#include "hosts/replay/gif.h"
#include "hosts/replay/replay.h"

namespace headless {

class ScriptStage : public replay::Stage {
public:
    // `script` may be null; so may `animation`. Without `keys`, key commands are passed over (the
    // script was refused before the run if it had any).
    ScriptStage(std::uint64_t begin, const Program* script, const std::string& name, gif::Animation* animation,
                std::function<void(const Command&)> keys = {});

    void reach(std::uint64_t time) override;
    void poll() override { runcommands(false); }

    // The run is over: the rest of the script sees how it ended.
    void end() { runcommands(true); }
    // The script has been gone through to its end (or there is none).
    bool finished() const { return !commands; }
    // 0, or 1 when a file could not be written, 2 at a malformed line.
    int status() const { return result; }

private:
    void runcommands(bool all);

    std::uint64_t current;
    std::uint64_t deadline;
    std::optional<Program::Cursor> commands;
    Command command; // kept from command to command
    const std::string& name;
    std::filesystem::path here;
    gif::Animation* animation;
    std::function<void(const Command&)> keys;
    int result = 0;
};

} // namespace headless
