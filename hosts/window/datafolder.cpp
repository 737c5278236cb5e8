#include "hosts/window/datafolder.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sdl {

namespace {

// Where the desktop's per-user data lives. A relative XDG_DATA_HOME is to be ignored.
fs::path datahome()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        return xdg;
    }
    fs::path home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && fs::path(variable).is_absolute()) {
        home = variable;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return home.empty() || !home.is_absolute() ? fs::path() : home / ".local" / "share";
}

// Missing folders on the way are made for the user alone, as the desktop's rules ask.
void makefolders(const fs::path& folder, std::error_code& error)
{
    fs::path path;
    for (const fs::path& part : folder) {
        path /= part;
        if (fs::create_directory(path, error)) {
            fs::permissions(path, fs::perms::owner_all, error);
        }
        if (error) {
            return;
        }
    }
}

// The font beside the program (a build) or where the installation keeps it.
fs::path installedfont()
{
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return {};
    }
    const fs::path folder = base;
    SDL_free(base);
    for (const fs::path& font : {folder / "ALPHA.SET", folder / TUMBLIX_DATA_FROM_PROGRAM / "ALPHA.SET"}) {
        std::error_code error;
        if (fs::is_regular_file(font, error)) {
            return font;
        }
    }
    return {};
}

// Copied whole or not at all; without a font the game draws with the one built into it.
void copyfont()
{
    std::error_code error;
    if (fs::exists(fs::symlink_status("ALPHA.SET", error))) {
        return;
    }
    const fs::path font = installedfont();
    if (font.empty()) {
        return;
    }
    const fs::path temporary = "ALPHA.SET.new";
    if (!fs::copy_file(font, temporary, fs::copy_options::overwrite_existing, error) ||
        (fs::rename(temporary, "ALPHA.SET", error), error)) {
        fs::remove(temporary, error);
    }
}

} // namespace

bool enterdatafolder(std::string& error)
{
    const fs::path home = datahome();
    if (home.empty()) {
        error = "no home folder to keep the game's files in (set HOME or XDG_DATA_HOME)";
        return false;
    }
    const fs::path folder = home / "tumblix";
    std::error_code failed;
    makefolders(folder, failed);
    if (failed || (fs::current_path(folder, failed), failed)) {
        error = "cannot use " + folder.string() + " for the game's files: " + failed.message();
        return false;
    }
    copyfont();
    return true;
}

} // namespace sdl
