#pragma once
// Runs the built tumblix-headless on a script in a fresh directory of its own, for tests of the
// whole program.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/spawn.h"

// Its exit status, and what it wrote on stdout and stderr.
using HeadlessResult = Finished;

class HeadlessRun {
public:
    HeadlessRun();
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Puts a file into the working directory before the run (settings, high scores, ...).
    void put(const std::string& name, const std::string& bytes) const;
    // Runs `script` (saved as script.txt) in the working directory, with `arguments` before it. A run
    // still going after `seconds` is ended by an alarm, so a hanging game fails a test, not the suite.
    HeadlessResult run(const std::string& script, const std::vector<std::string>& arguments = {},
                       unsigned seconds = 120) const;
    // Runs with `arguments` alone, no script.
    HeadlessResult runwith(const std::vector<std::string>& arguments, unsigned seconds = 120) const;

    bool exists(const std::string& name) const;
    std::vector<unsigned char> bytes(const std::string& name) const;
    std::string text(const std::string& name) const;
    // The working directory of the run, where the game finds and leaves its files.
    const std::filesystem::path& directory() const { return work; }

private:
    std::filesystem::path work;
};
