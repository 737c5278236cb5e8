// tumblix-headless: the game on a virtual clock, driven by a script of keys, waits and pictures.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/main.h"
#include "hosts/headless/script.h"
#include "hosts/headless/state.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "hosts/png.h"
#include "hosts/virtualhost.h"

namespace {

constexpr std::uint64_t millisecond = 1'000'000;

const char usage[] = "usage: tumblix-headless [--time SECONDS] SCRIPT\n";

// Through a temporary file, as the PNG is, so that a file is either whole or not there.
bool writefile(const std::string& path, const char* bytes, std::size_t size)
{
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

class ScriptHost : public pc::VirtualHost {
public:
    ScriptHost(std::int64_t calendar, std::string scriptname, std::vector<headless::Command> commands)
        : VirtualHost(calendar), scriptname(std::move(scriptname)), commands(std::move(commands))
    {
        setdeadline(now());
    }

    bool writefailed() const { return failed; }

protected:
    void reached() override
    {
        while (next < commands.size()) {
            const headless::Command& command = commands[next++];
            if (command.kind == headless::Command::Kind::wait) {
                setdeadline(now() + command.milliseconds * millisecond);
                return;
            }
            run(command);
        }
        throw pc::HostStop{0};
    }

private:
    void run(const headless::Command& command)
    {
        using Kind = headless::Command::Kind;
        unsigned char picture[pc::picturesize];
        bool written = true;
        switch (command.kind) {
        case Kind::keys:
            for (const headless::Key& key : command.keys) {
                queuekey(key.character, key.code);
            }
            break;
        case Kind::shot:
            pc::shown(picture);
            written = pc::writepng(command.file, picture);
            break;
        case Kind::dump:
            pc::shown(picture);
            written = writefile(command.file, reinterpret_cast<const char*>(picture), sizeof picture);
            break;
        case Kind::state: {
            const std::string json = headless::statejson();
            written = writefile(command.file, json.data(), json.size());
            break;
        }
        case Kind::wait:
            break;
        }
        if (!written) {
            std::cerr << scriptname << ':' << command.line << ": cannot write " << command.file << '\n';
            failed = true;
        }
    }

    std::string scriptname;
    std::vector<headless::Command> commands;
    std::size_t next = 0;
    bool failed = false;
};

bool readfile(const std::string& path, std::string& text)
{
    // A directory opens as a file here and then reads as nothing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return !file.bad();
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
    std::string scriptname;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--time") {
            if (i + 1 == argc || !parsetime(argv[i + 1], calendar)) {
                std::cerr << "tumblix-headless: --time needs a whole number of seconds since 1970\n" << usage;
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

    std::string text;
    if (!readfile(scriptname, text)) {
        std::cerr << "tumblix-headless: cannot read " << scriptname << '\n';
        return 2;
    }
    headless::Script script = headless::parsescript(text);
    if (!script.errors.empty()) {
        for (const headless::ScriptError& error : script.errors) {
            std::cerr << scriptname << ':' << error.line << ": " << error.message << '\n';
        }
        return 2;
    }

    ScriptHost host(calendar, scriptname, std::move(script.commands));
    pc::attach(&host);
    int status = 0;
    try {
        status = gamemain();
    } catch (const pc::HostStop& stop) {
        status = stop.status;
    }
    pc::attach(nullptr);
    if (status == 0 && host.writefailed()) {
        status = 1;
    }
    return status;
}
