#include "hosts/setup/settingsfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "hosts/setup/replacefile.h"
#include "pc/files.h"

namespace fs = std::filesystem;

namespace settings {

namespace {

constexpr char settingsfile[] = "TUMBLIX.SET";
constexpr std::size_t filesize = sizeof setup;

// Held while it lives: an exclusive lock on a folder, for everyone who takes it the same way. A
// folder whose file system has no locks is used without one, as it was before there were any.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : descriptor(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (descriptor >= 0 && flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (descriptor >= 0) {
            close(descriptor); // and the lock with it
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor;
};

// New files a killed run left beside `file` on their way to its name; under the lock no run is
// writing one.
void clearleftovers(const fs::path& folder, const std::string& file)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
        struct stat status {};
        if (pc::istemporaryof(entry.path().filename().string(), file) && lstat(entry.path().c_str(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            unlink(entry.path().c_str());
        }
    }
}

bool save(const std::string& target, const setuptype records[2], const char* program)
{
    std::string error;
    if (!replacefile(target, records, filesize, error)) {
        std::cerr << program << ": " << error << '\n';
        return false;
    }
    return true;
}

// What was found of the file.
enum class Found { read, made, failed };

// Reads the file at `target` (the end of its links) into `records`, the defaults when it is
// missing; `whole` as load() says.
Found read(const std::string& target, setuptype records[2], bool& whole, const char* program)
{
    std::size_t length = 0;
    std::memset(records, 0, filesize);
    const setupread result = readsetup(target.c_str(), records, length);
    if (result == setupread::missing) {
        const int openerror = errno;
        struct stat there {};
        if (lstat(target.c_str(), &there) == 0) {
            std::cerr << program << ": cannot read " << settingsfile << ": " << std::strerror(openerror) << '\n';
            return Found::failed;
        }
        std::memcpy(records, setupdefaults, filesize);
        whole = false;
        return Found::made;
    }
    if (result == setupread::unreadable) {
        std::cerr << program << ": cannot read " << settingsfile << '\n';
        return Found::failed;
    }
    struct stat there {};
    const bool longer = stat(target.c_str(), &there) == 0 && static_cast<std::size_t>(there.st_size) > filesize;
    whole = length == filesize && !longer;
    if (length < filesize) {
        std::cerr << program << ": " << settingsfile << " holds " << length << " of its " << filesize
                  << " bytes; the game reads the missing ones as 0, and so does what follows\n";
    } else if (longer) {
        std::cerr << program << ": " << settingsfile << " is longer than its " << filesize
                  << " bytes; the game ignores the rest\n";
    }
    return Found::read;
}

// Runs `work` on the end of the file's links with the folder there locked and cleared of what a
// killed run left.
bool locked(const char* program, const std::function<bool(const std::string& target)>& work)
{
    std::string target;
    if (!pc::linkend(settingsfile, target)) {
        std::cerr << program << ": cannot follow the link " << settingsfile << ": " << std::strerror(errno) << '\n';
        return false;
    }
    const fs::path folder = fs::path(target).parent_path();
    const FolderLock lock(folder);
    clearleftovers(folder, fs::path(target).filename().string());
    return work(target);
}

void saymade(const char* program)
{
    std::cerr << program << ": " << settingsfile << " was missing; made it with the game's defaults\n";
}

} // namespace

bool load(setuptype records[2], bool& whole, const char* program)
{
    return locked(program, [&](const std::string& target) {
        switch (read(target, records, whole, program)) {
        case Found::failed:
            return false;
        case Found::made:
            if (!save(target, records, program)) {
                return false;
            }
            saymade(program);
            whole = true;
            return true;
        case Found::read:
            return true;
        }
        return false;
    });
}

bool change(const char* program, const std::function<void(setuptype records[2])>& change)
{
    return locked(program, [&](const std::string& target) {
        setuptype records[2];
        bool whole = true;
        const Found found = read(target, records, whole, program);
        if (found == Found::failed) {
            return false;
        }
        change(records);
        if (!save(target, records, program)) {
            return false;
        }
        if (found == Found::made) {
            saymade(program);
        } else if (!whole) {
            std::cerr << program << ": " << settingsfile << " now holds exactly its " << filesize << " bytes\n";
        }
        return true;
    });
}

} // namespace settings
