#include "game/files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

bool write(const char* name, const void* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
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
