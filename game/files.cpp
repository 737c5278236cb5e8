#include "game/files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "pc/files.h"

void createfile(const char* name, const void* bytes, std::size_t size)
{
    // A link the player made: the file belongs where it points.
    std::string target;
    std::error_code error;
    if (!pc::linkend(name, target) || std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        return;
    }
    // Not in place of anything that came meanwhile either.
    pc::writewhole(
        target, [&](std::FILE* file) { return std::fwrite(bytes, 1, size, file) == size; }, pc::NewFile::Replace::no);
}
