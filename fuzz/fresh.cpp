#include "fuzz/fresh.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "13h/13h.h"
#include "game/menus.h"
#include "game/play.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "mytime/mytime.h"
#include "pc/files.h"
#include "pc/pc.h"

namespace fs = std::filesystem;

namespace {

fs::path& home()
{
    static fs::path path;
    return path;
}

const fs::path& workfolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tumblix-fuzz-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "cannot make a working folder");
        return fs::path(pattern);
    }();
    return folder;
}

// Every global the game writes, as it is when the program starts. The clock's own state (init,
// init_count, last, c_ptr, lastreading, lastreadat) needs no setting here: resetclock moves its
// origin to the present and its next reading is taken afresh and starts it over. The emulated PC
// is switched on afresh: its machine, its video window and the counts of changes to it
// (videowindow, videochanges, videopace, videocounting), and the clock it looks at in place of
// asking the host (stillclock).
void freshglobals()
{
    std::memset(player, 0, sizeof player);
    std::memset(map, 0, sizeof map);
    std::memset(bgscore, 0, sizeof bgscore);
    bgshakex = 0;
    bgshakey = 0;
    bgshakeamp = 0;
    std::memset(bgover, 0, sizeof bgover);
    std::strcpy(bgname[0], "   ");
    std::strcpy(bgname[1], "   ");
    std::memset(bgalpha, 0, sizeof bgalpha);
    std::memset(bgpos, 0, sizeof bgpos);
    std::memset(setup, 0, sizeof setup);
    std::memset(alpha, 0, sizeof alpha);
    std::memset(sel, 0, sizeof sel);
    slide = 0;
    clearplay();
    // No file is read from elsewhere than the working folder: an input's files are all there are.
    pc::readelsewhere({}, {});
}

} // namespace

void freshstart(pc::Host& host)
{
    if (home().empty()) {
        home() = fs::current_path();
    }
    const fs::path& folder = workfolder();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        fs::remove_all(entry.path(), ignored);
    }
    fs::current_path(folder);
    pc::poweron(&host);
    freshglobals();
    resetclock();
}

void leave()
{
    pc::attach(nullptr);
    fs::current_path(home());
}

void require(bool rule, const char* what)
{
    if (!rule) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void putfile(const char* name, const std::uint8_t* bytes, std::size_t size)
{
    std::ofstream file(name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    require(file.good(), "cannot write an input file");
}

bool getfile(const char* name, std::string& bytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::int32_t Input::int32()
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= std::uint32_t{byte()} << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

std::string Input::bytes(std::size_t count)
{
    const std::size_t n = count < size - at ? count : size - at;
    std::string result(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return result;
}
