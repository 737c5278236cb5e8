#include "hosts/files/gamefolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace home {

namespace {

// Missing folders on the way are made for the user alone, as the desktop's rules ask. False, with
// `error` saying what is wrong, when one cannot be made; `made` says whether the last one was.
bool makefolders(const fs::path& folder, bool& made, std::string& error)
{
    fs::path path;
    for (const fs::path& part : folder) {
        path /= part;
        std::error_code failed;
        made = fs::create_directory(path, failed);
        if (made) {
            fs::permissions(path, fs::perms::owner_all, failed);
        }
        if (failed) {
            std::error_code ignored;
            const bool notfolder = fs::exists(path, ignored) && !fs::is_directory(path, ignored);
            const bool deadlink = fs::is_symlink(fs::symlink_status(path, ignored)) && !fs::exists(path, ignored);
            if (notfolder) {
                error = path.string() + " is not a folder, so the game cannot keep its files in " + folder.string();
            } else if (deadlink) {
                error = path.string() + " is a link to " + fs::read_symlink(path, ignored).string() +
                        ", which is not there, so the game cannot keep its files in " + folder.string();
            } else {
                error = "cannot make " + path.string() + " for the game's files: " + failed.message();
            }
            return false;
        }
    }
    return true;
}

// Makes `folder` the working directory if it is the player's own, as ssh wants of its folder: one
// that another user owns is refused, and one that others may use too is made the player's alone.
bool enterprivate(const fs::path& folder, const char* program, std::string& error)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        error = "cannot use " + folder.string() + " for the game's files: " + std::strerror(errno);
        if (descriptor >= 0) {
            close(descriptor);
        }
        return false;
    }
    const auto refuse = [&](const std::string& why) {
        error = why;
        close(descriptor);
        return false;
    };
    if (status.st_uid != geteuid()) {
        const passwd* owner = getpwuid(status.st_uid);
        return refuse(folder.string() + " belongs to " +
                      (owner != nullptr ? std::string("the user ") + owner->pw_name
                                        : "user number " + std::to_string(status.st_uid)) +
                      ", not to you; the game keeps its files only in a folder of yours: remove it or make it yours");
    }
    if ((status.st_mode & 077) != 0) {
        if (fchmod(descriptor, 0700) != 0) {
            return refuse("cannot make " + folder.string() + " yours alone: " + std::strerror(errno));
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        std::fprintf(stderr, "%s: %s was open to other users (mode %s); it is now yours alone (0700)\n", program,
                     folder.c_str(), mode);
    }
    if (fchdir(descriptor) != 0) {
        return refuse("cannot use " + folder.string() + " for the game's files: " + std::strerror(errno));
    }
    close(descriptor);
    return true;
}

// The game's files the working folder held before the game kept them in one place: they stay where
// they are, and the player is told once, as the new folder is made, how to play with them.
void noteleftbehind(const fs::path& before, const fs::path& folder, const char* program)
{
    std::string found;
    int count = 0;
    for (const char* name : {"TUMBLIX.SET", "TUMBLIX.HI"}) {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(before / name, ignored))) {
            found += found.empty() ? name : std::string(" and ") + name;
            ++count;
        }
    }
    if (count > 0) {
        std::fprintf(stderr, "%s: the game now keeps its files in %s; %s in %s %s (--here uses %s)\n", program,
                     folder.c_str(), found.c_str(), before.c_str(), count == 1 ? "stays as it is" : "stay as they are",
                     count == 1 ? "it" : "them");
    }
}

} // namespace

fs::path homefolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "tumblix";
    }
    fs::path home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && fs::path(variable).is_absolute()) {
        home = variable;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return home.empty() || !home.is_absolute() ? fs::path() : home / ".local" / "share" / "tumblix";
}

bool enter(const Folder& folder, const char* program, std::string& error)
{
    bool made = false;
    if (folder.kind == Folder::Kind::here) {
        return true;
    }
    if (folder.kind == Folder::Kind::given) {
        std::error_code failed;
        if (!makefolders(fs::absolute(folder.given, failed), made, error)) {
            return false;
        }
        if (fs::current_path(folder.given, failed), failed) {
            error = "cannot use " + folder.given.string() + " for the game's files: " + failed.message();
            return false;
        }
        return true;
    }
    const fs::path home = homefolder();
    if (home.empty()) {
        error = "no home folder to keep the game's files in (set HOME or XDG_DATA_HOME)";
        return false;
    }
    std::error_code ignored;
    const fs::path before = fs::current_path(ignored);
    if (!makefolders(home, made, error) || !enterprivate(home, program, error)) {
        return false;
    }
    if (made && !before.empty() && !fs::equivalent(before, home, ignored)) {
        noteleftbehind(before, home, program);
    }
    return true;
}

} // namespace home
