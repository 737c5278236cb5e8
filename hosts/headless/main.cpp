// tumblix-headless: the game on a virtual clock, driven by a script of keys, waits and pictures.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "hosts/cpu/computer.h"
#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"

namespace {

const char usage[] = "usage: tumblix-headless [--time SECONDS] [--cpu 1|2|1,2] [--skill 1-5] SCRIPT\n";

// A directory opens as a file here and then reads as nothing; a pipe could not be read twice.
bool openscript(const std::string& path, std::ifstream& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    file.open(path, std::ios::binary);
    return file.is_open();
}

// Reports every malformed line; true when there is none and the whole script could be read.
bool checkscript(const std::string& path)
{
    std::ifstream file;
    if (!openscript(path, file)) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    headless::ScriptReader reader(file);
    headless::Command command;
    headless::ScriptError error;
    bool good = true;
    for (;;) {
        const auto read = reader.next(command, error);
        if (read == headless::ScriptReader::Read::end) {
            break;
        }
        if (read == headless::ScriptReader::Read::error) {
            std::cerr << path << ':' << error.line << ": " << error.message << '\n';
            good = false;
        }
    }
    if (file.bad()) {
        std::cerr << "tumblix-headless: cannot read " << path << '\n';
        return false;
    }
    return good;
}

bool parsetime(const std::string& text, std::int64_t& seconds)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t calendar = 0;
    cpu::Options computer;
    std::string scriptname;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--time") {
            if (i + 1 == argc || !parsetime(argv[i + 1], calendar)) {
                std::cerr << "tumblix-headless: --time needs a whole number of seconds since 1970\n" << usage;
                return 2;
            }
            ++i;
        } else if (argument == "--cpu" || argument == "--skill") {
            std::string error = argument + " needs a value";
            const bool parsed = i + 1 < argc && (argument == "--cpu" ? cpu::parseplayers(argv[i + 1], computer, error)
                                                                     : cpu::parseskill(argv[i + 1], computer, error));
            if (!parsed) {
                std::cerr << "tumblix-headless: " << error << '\n' << usage;
                return 2;
            }
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::cerr << "tumblix-headless: unknown option " << argument << '\n' << usage;
            return 2;
        } else if (!scriptname.empty()) {
            std::cerr << "tumblix-headless: one script only\n" << usage;
            return 2;
        } else {
            scriptname = argument;
        }
    }
    if (scriptname.empty()) {
        std::cerr << usage;
        return 2;
    }

    // Read through once to report every mistake before the game starts; then again as the run goes.
    if (!checkscript(scriptname)) {
        return 2;
    }
    std::ifstream script;
    if (!openscript(scriptname, script)) {
        std::cerr << "tumblix-headless: cannot read " << scriptname << '\n';
        return 2;
    }
    headless::RunOptions options;
    options.calendar = calendar;
    options.computer = computer;
    return headless::runscript(script, scriptname, options);
}
