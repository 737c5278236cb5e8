/*
 * Carries out a script's commands beside a run whose time comes from outside. reach moves the
 * current time and performs what has fallen due, poll looks again at the same time, and end goes
 * through the rest whatever its waits.
 */
#include "hosts/headless/scriptstage.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "hosts/headless/runner.h"
#include "pc/pit.h"

namespace headless {

namespace {
constexpr std::uint64_t millisecond = 1'000'000;
} // namespace

ScriptStage::ScriptStage(std::uint64_t begin, const Program* script, const std::string& name,
                         gif::Animation* animation, std::function<void(const Command&)> keys)
    : current(begin), deadline(begin), name(name), animation(animation), keys(std::move(keys))
{
    if (script != nullptr) {
        commands.emplace(*script);
    }
    // With an error code, current_path does not throw; on failure `here` is empty and file names
    // stay relative.
    std::error_code error;
    here = std::filesystem::current_path(error);
}

void ScriptStage::reach(std::uint64_t time)
{
    current = time;
    if (animation != nullptr) {
        animation->observe(time);
    }
    runcommands(false);
}

void ScriptStage::runcommands(bool all)
{
    while (commands && (all || deadline <= current)) {
        if (!commands->next(command)) {
            commands.reset();
            return;
        }
        if (command.kind == Command::Kind::wait) {
            // Counted from the last deadline, not from `current`, so late calls add no drift: due
            // at 1000 but noticed at 1020, a wait of 500 counts ends at 1500.
            deadline += pc::pitcounts(command.milliseconds * millisecond);
            continue;
        }
        if (command.kind == Command::Kind::keys) {
            if (keys && !all) {
                keys(command);
            }
            continue;
        }
        // The replay runs in a folder of its own; its pictures belong where the script is run.
        const std::string file = (here / command.file).string();
        if (!capture(command, file)) {
            std::cerr << name << ':' << command.line << ": cannot write " << file << ": " << std::strerror(errno)
                      << '\n';
            result = 1;
        }
    }
}

} // namespace headless
