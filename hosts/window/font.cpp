/*
 * Derives the font's path from where the executable lies, so the working directory plays no part
 * in the search.
 */
#include "hosts/window/font.h"

#include <filesystem>
#include <system_error>

#include "hosts/window/sdllibrary.h"

namespace fs = std::filesystem;

namespace window {

namespace {

// The folder the program is in; empty if it cannot be told.
fs::path programfolder()
{
#ifdef __linux__
    std::error_code error;
    // The link names the executable itself, so its last component is dropped to leave the folder.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
#else
    std::string error;
    const Sdl* sdl = loadsdl(error);
    char* base = sdl != nullptr ? sdl->SDL_GetBasePath() : nullptr;
    if (base == nullptr) {
        return {};
    }
    // Copied into a path first, because SDL's string is freed on the next line.
    const fs::path folder = base;
    sdl->SDL_free(base);
    return folder;
#endif
}

} // namespace

std::string installedfont()
{
    const fs::path folder = programfolder();
    if (folder.empty()) {
        return {};
    }
    for (const fs::path& font : {folder / "ALPHA.SET", folder / TUMBLIX_DATA_FROM_PROGRAM / "ALPHA.SET"}) {
        // With an error code to fill, a failed lookup counts as no font here instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(font, error)) {
            return font.string();
        }
    }
    return {};
}

} // namespace window
