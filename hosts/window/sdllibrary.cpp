/*
 * Opens SDL with dlopen at the first loadsdl and keeps the outcome, good or bad, in one static
 * record. Later calls return that same table or error without trying again, while sdlifloaded and
 * quitsdl read the record and never load anything.
 */
#include "hosts/window/sdllibrary.h"

#include <dlfcn.h>

namespace window {

namespace {

// The names SDL 2's library goes by, its own first.
constexpr const char* names[] = {"libSDL2-2.0.so.0", "libSDL2-2.0.0.dylib", "libSDL2.so"};

struct Loaded {
    Sdl calls;
    bool tried = false;
    bool ready = false;
    std::string error;
};

Loaded& loaded()
{
    static Loaded library;
    return library;
}

} // namespace

const Sdl* loadsdl(std::string& error)
{
    Loaded& library = loaded();
    if (!library.tried) {
        library.tried = true;
        void* handle = nullptr;
        for (const char* name : names) {
            if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) {
                break;
            }
        }
        if (handle == nullptr) {
            library.error = std::string("cannot load SDL (") + names[0] + ")";
        } else {
            library.ready = true;
// Looks up one call by its own name. Only the first miss clears ready and sets the error: with
// SDL_GetError and SDL_free both absent, the message names SDL_GetError, which stands earlier in
// the list.
#define TUMBLIX_SDL_LOOKUP(name)                                                                                       \
    library.calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                    \
    if (library.calls.name == nullptr && library.ready) {                                                              \
        library.ready = false;                                                                                         \
        library.error = "the SDL installed has no " #name;                                                             \
    }
            TUMBLIX_SDL_CALLS(TUMBLIX_SDL_LOOKUP)
#undef TUMBLIX_SDL_LOOKUP
        }
    }
    if (!library.ready) {
        error = library.error;
        return nullptr;
    }
    return &library.calls;
}

const Sdl* sdlifloaded()
{
    const Loaded& library = loaded();
    return library.ready ? &library.calls : nullptr;
}

void quitsdl()
{
    // SDL_WasInit(0) returns the mask of the subsystems running, so a library loaded but never
    // started is left alone.
    if (const Sdl* sdl = sdlifloaded(); sdl != nullptr && sdl->SDL_WasInit(0) != 0) {
        sdl->SDL_Quit();
    }
}

} // namespace window
