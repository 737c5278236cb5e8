#include "pc/files.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define TUMBLIX_POSIX 1
#endif

namespace pc {

namespace {

constexpr char namecharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t randomcharacters = 6;
// Names are drawn until one is free; someone who fills this many is not let win by waiting.
constexpr int attempts = 100;

std::string folderof(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string filenameof(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME." and six characters no one can guess, beside `path`.
std::string temporaryname(const std::string& path)
{
    std::uint64_t bits = 0;
    try {
        std::random_device device;
        bits = std::uint64_t{device()} << 32 | device();
    } catch (const std::exception&) {
        // No source of randomness: unguessable no more, but still a name no one else has, by O_EXCL.
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    std::string name = folderof(path) + "." + filenameof(path) + ".";
    for (std::size_t i = 0; i < randomcharacters; ++i) {
        name += namecharacters[bits % (sizeof namecharacters - 1)];
        bits /= sizeof namecharacters - 1;
    }
    return name;
}

} // namespace

bool linkend(const std::string& name, std::string& end)
{
    namespace fs = std::filesystem;
    // As many links as the system itself follows before it gives up.
    constexpr int longestchain = 40;
    fs::path at = name;
    for (int link = 0; link < longestchain; ++link) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(at, failed))) {
            end = at.string();
            return true;
        }
        const fs::path to = fs::read_symlink(at, failed);
        if (failed) {
            errno = failed.value();
            return false;
        }
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    errno = ELOOP;
    return false;
}

bool istemporaryof(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    if (entry.size() != prefix.size() + randomcharacters || entry.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return entry.find_first_not_of(namecharacters, prefix.size()) == std::string::npos;
}

namespace {

// The file read in place of one the working folder does not have.
struct Elsewhere {
    std::string name;
    std::string path;
};
Elsewhere elsewhere;

} // namespace

void readelsewhere(const std::string& name, const std::string& path)
{
    elsewhere = {name, path};
}

#ifdef TUMBLIX_POSIX

namespace {

std::FILE* openhere(const char* name, const char* mode)
{
    int flags = O_RDONLY;
    if (std::strcmp(mode, "r+b") == 0) {
        flags = O_RDWR;
    } else if (std::strcmp(mode, "wb") == 0) {
        flags = O_WRONLY | O_CREAT;
    }
    // Without O_NONBLOCK a pipe would hold the open until someone opened its other end; the test
    // is made on what was opened, so nothing can take the name's place between test and use.
    const int descriptor = open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    // Closes what was opened and keeps the reason, for whoever tells the player why.
    const auto refuse = [descriptor](int error) -> std::FILE* {
        close(descriptor);
        errno = error;
        return nullptr;
    };
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return refuse(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return refuse(S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    }
    // The status flags are those it was opened with: only O_NONBLOCK among them is set, and it goes.
    if (fcntl(descriptor, F_SETFL, flags & ~(O_CREAT | O_ACCMODE)) != 0) {
        return refuse(errno);
    }
    if ((flags & O_CREAT) != 0 && ftruncate(descriptor, 0) != 0) {
        return refuse(errno);
    }
    std::FILE* file = fdopen(descriptor, mode);
    return file != nullptr ? file : refuse(errno);
}

} // namespace

NewFile::NewFile(std::string name) : path(std::move(name))
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        temporary = temporaryname(path);
        // O_EXCL: a name that is taken, even by a link to nowhere, is never opened.
        const int descriptor =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;
        }
        out = fdopen(descriptor, "wb");
        if (out == nullptr) {
            const int error = errno;
            close(descriptor);
            unlink(temporary.c_str());
            errno = error;
        }
        break;
    }
    if (out == nullptr) {
        temporary.clear();
    }
}

void NewFile::discard()
{
    const int error = errno;
    if (out != nullptr) {
        std::fclose(out);
        out = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    errno = error;
}

namespace {

// The new name is on disk only once the folder's entry is.
void syncfolder(const std::string& folder)
{
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

// Gives `to` the file `from` only when nothing has that name yet: a second link can never replace
// anything. Where the file system has no links, the test comes before the rename.
bool renamenew(const char* from, const char* to)
{
    if (link(from, to) == 0) {
        unlink(from);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    struct stat there;
    if (lstat(to, &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

} // namespace

bool NewFile::keep(Replace replace)
{
    if (out == nullptr) {
        return false;
    }
    const int descriptor = fileno(out);
    // A full disk may show only when the buffer is flushed.
    bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
    written = written && (!modegiven || fchmod(descriptor, static_cast<mode_t>(mode)) == 0);
    written = written && (!durable || fsync(descriptor) == 0);
    int error = errno;
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    if (written && !closed) {
        error = errno;
    }
    if (written && closed) {
        if (replace == Replace::yes ? std::rename(temporary.c_str(), path.c_str()) == 0
                                    : renamenew(temporary.c_str(), path.c_str())) {
            temporary.clear();
            if (durable) {
                syncfolder(folderof(path));
            }
            return true;
        }
        error = errno;
    }
    discard();
    errno = error;
    return false;
}

#else

namespace {

// Without the POSIX calls the test comes before the open: the best this system's library allows.
std::FILE* openhere(const char* name, const char* mode)
{
    std::error_code error;
    const auto type = std::filesystem::status(name, error).type();
    const bool creating = std::strcmp(mode, "wb") == 0;
    if (type != std::filesystem::file_type::regular && !(creating && type == std::filesystem::file_type::not_found)) {
        errno = type == std::filesystem::file_type::directory ? EISDIR : ENXIO;
        return nullptr;
    }
    return std::fopen(name, mode);
}

} // namespace

NewFile::NewFile(std::string name) : path(std::move(name))
{
    for (int attempt = 0; attempt < attempts && out == nullptr; ++attempt) {
        temporary = temporaryname(path);
        out = std::fopen(temporary.c_str(), "wbx"); // "x": only a file that was not there
    }
    if (out == nullptr) {
        temporary.clear();
    }
}

void NewFile::discard()
{
    if (out != nullptr) {
        std::fclose(out);
        out = nullptr;
    }
    if (!temporary.empty()) {
        std::remove(temporary.c_str());
        temporary.clear();
    }
}

bool NewFile::keep(Replace replace)
{
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    std::error_code error;
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, error));
    if (written && closed && !(there && replace == Replace::no)) {
        std::filesystem::rename(temporary, path, error);
        if (!error) {
            temporary.clear();
            return true;
        }
    }
    discard();
    errno = there && replace == Replace::no ? EEXIST : EIO;
    return false;
}

#endif

std::FILE* openfile(const char* name, const char* mode)
{
    std::FILE* file = openhere(name, mode);
    if (file == nullptr && errno == ENOENT && std::strcmp(mode, "rb") == 0 && !elsewhere.path.empty() &&
        elsewhere.name == name) {
        file = openhere(elsewhere.path.c_str(), mode);
    }
    return file;
}

NewFile::~NewFile()
{
    discard();
}

void NewFile::permit(unsigned permissions)
{
    mode = permissions;
    modegiven = true;
}

void NewFile::syncfirst()
{
    durable = true;
}

bool writewhole(const std::string& path, const std::function<bool(std::FILE*)>& write, NewFile::Replace replace)
{
    NewFile file(path);
    if (file.file() == nullptr) {
        return false;
    }
    errno = 0;
    if (!write(file.file())) {
        errno = errno != 0 ? errno : EIO;
        return false; // and the file goes with `file`
    }
    return file.keep(replace);
}

} // namespace pc
