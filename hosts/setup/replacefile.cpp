#include "hosts/setup/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// As many links as the system itself would follow before giving up.
constexpr int longestchain = 40;

// Where the links starting at `name` end: the file itself, whether or not it exists yet.
bool linktarget(fs::path name, fs::path& target, std::string& error)
{
    for (int link = 0; link < longestchain; ++link) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(name, failed))) {
            target = name;
            return true;
        }
        const fs::path to = fs::read_symlink(name, failed);
        if (failed) {
            error = "cannot read the link " + name.string() + ": " + failed.message();
            return false;
        }
        name = to.is_absolute() ? to : name.parent_path() / to;
    }
    error = "too many links from " + name.string();
    return false;
}

mode_t newfilemode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeall(int descriptor, const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(descriptor, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The new name is on disk only once the folder's entry is.
void syncfolder(const fs::path& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

} // namespace

bool replacefile(const std::string& name, const void* bytes, std::size_t size, std::string& error)
{
    fs::path target;
    if (!linktarget(name, target, error)) {
        return false;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = target.string() + " is not a file";
        return false;
    }
    const mode_t mode = exists ? old.st_mode & 07777 : newfilemode();

    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot make a new file in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = fchmod(descriptor, mode) == 0 && writeall(descriptor, bytes, size) && fsync(descriptor) == 0;
    const int saved = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target.string() + ": " + std::strerror(written && closed ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    syncfolder(folder);
    return true;
}
