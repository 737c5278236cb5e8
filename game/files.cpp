#include "game/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* opengamefile(const char* name, const char* mode)
{
    int flags = O_RDONLY;
    if (std::strcmp(mode, "r+b") == 0) {
        flags = O_RDWR;
    } else if (std::strcmp(mode, "wb") == 0) {
        flags = O_WRONLY | O_CREAT;
    }
    // Without O_NONBLOCK a pipe would hold the open until someone opened its other end; the test
    // is made on what was opened, so nothing can take the name's place between test and use.
    const int descriptor = open(name, flags | O_NONBLOCK | O_NOCTTY, 0666);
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
    const int blocking = fcntl(descriptor, F_GETFL);
    if (blocking < 0 || fcntl(descriptor, F_SETFL, blocking & ~O_NONBLOCK) != 0) {
        return refuse(errno);
    }
    if ((flags & O_CREAT) != 0 && ftruncate(descriptor, 0) != 0) {
        return refuse(errno);
    }
    std::FILE* file = fdopen(descriptor, mode);
    return file != nullptr ? file : refuse(errno);
}

#else

// Without the POSIX calls the test comes before the open: the best this system's library allows.
std::FILE* opengamefile(const char* name, const char* mode)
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

#endif

namespace {

bool write(const char* name, const void* bytes, std::size_t size)
{
    std::FILE* file = opengamefile(name, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

void createfile(const char* name, const void* bytes, std::size_t size)
{
    std::error_code error;
    const auto type = std::filesystem::symlink_status(name, error).type();
    if (type == std::filesystem::file_type::symlink) {
        write(name, bytes, size); // a link the player made: the file belongs where it points
        return;
    }
    if (type != std::filesystem::file_type::not_found) {
        return;
    }
    const std::string temporary = std::string(name) + ".new";
    if (!write(temporary.c_str(), bytes, size) || std::rename(temporary.c_str(), name) != 0) {
        std::remove(temporary.c_str());
    }
}
