/*
 * Names the SDL functions the window uses in one list, TUMBLIX_SDL_CALLS, and builds from it a
 * table of pointers, Sdl. SDL's headers give the table its types; the addresses come at run time,
 * when loadsdl runs the same list through dlsym. A call can go through the table only after
 * loadsdl has succeeded. From then on sdlifloaded hands out the same table, and quitsdl goes
 * through it to shut SDL down. The table is shared and stays with the library code, so callers
 * neither free it nor keep a copy in step.
 */
#pragma once
// SDL, loaded only when it is used: where X11 presents the window and no pad is plugged in, the
// program never maps SDL and the many libraries it pulls in. The calls the window makes are
// looked up once, the first time SDL is wanted.

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace window {

// Applies CALL to each function name, so that the pointers in Sdl and the lookups in loadsdl come
// from one list and cannot drift apart. To use another SDL function through the table, add it
// here; nothing else needs changing. Each entry is then required: an installed SDL without it
// makes loadsdl fail as a whole. An entry has to be a function the library exports, since its name
// is also the text given to dlsym. That is why SDL_UpperBlit is listed and not SDL_BlitSurface,
// which is a macro for it; macros such as SDL_MUSTLOCK need no entry.
#define TUMBLIX_SDL_CALLS(CALL)                                                                                        \
    CALL(SDL_Init)                                                                                                     \
    CALL(SDL_InitSubSystem)                                                                                            \
    CALL(SDL_QuitSubSystem)                                                                                            \
    CALL(SDL_WasInit)                                                                                                  \
    CALL(SDL_Quit)                                                                                                     \
    CALL(SDL_GetError)                                                                                                 \
    CALL(SDL_GetBasePath)                                                                                              \
    CALL(SDL_free)                                                                                                     \
    CALL(SDL_SetHint)                                                                                                  \
    CALL(SDL_GetNumVideoDrivers)                                                                                       \
    CALL(SDL_GetVideoDriver)                                                                                           \
    CALL(SDL_GetCurrentVideoDriver)                                                                                    \
    CALL(SDL_CreateWindow)                                                                                             \
    CALL(SDL_DestroyWindow)                                                                                            \
    CALL(SDL_SetWindowTitle)                                                                                           \
    CALL(SDL_SetWindowIcon)                                                                                            \
    CALL(SDL_SetWindowFullscreen)                                                                                      \
    CALL(SDL_GetWindowDisplayIndex)                                                                                    \
    CALL(SDL_GetCurrentDisplayMode)                                                                                    \
    CALL(SDL_GetWindowWMInfo)                                                                                          \
    CALL(SDL_GetWindowSurface)                                                                                         \
    CALL(SDL_UpdateWindowSurfaceRects)                                                                                 \
    CALL(SDL_CreateRGBSurfaceWithFormat)                                                                               \
    CALL(SDL_CreateRGBSurfaceWithFormatFrom)                                                                           \
    CALL(SDL_FreeSurface)                                                                                              \
    CALL(SDL_LockSurface)                                                                                              \
    CALL(SDL_UnlockSurface)                                                                                            \
    CALL(SDL_SetSurfaceBlendMode)                                                                                      \
    CALL(SDL_UpperBlit)                                                                                                \
    CALL(SDL_MapRGB)                                                                                                   \
    CALL(SDL_StartTextInput)                                                                                           \
    CALL(SDL_PumpEvents)                                                                                               \
    CALL(SDL_PeepEvents)                                                                                               \
    CALL(SDL_PushEvent)                                                                                                \
    CALL(SDL_WaitEvent)                                                                                                \
    CALL(SDL_WaitEventTimeout)                                                                                         \
    CALL(SDL_GameControllerEventState)                                                                                 \
    CALL(SDL_JoystickEventState)                                                                                       \
    CALL(SDL_GameControllerUpdate)                                                                                     \
    CALL(SDL_NumJoysticks)                                                                                             \
    CALL(SDL_JoystickGetDeviceInstanceID)                                                                              \
    CALL(SDL_IsGameController)                                                                                         \
    CALL(SDL_GameControllerOpen)                                                                                       \
    CALL(SDL_GameControllerClose)                                                                                      \
    CALL(SDL_GameControllerGetAttached)                                                                                \
    CALL(SDL_GameControllerGetButton)                                                                                  \
    CALL(SDL_GameControllerGetAxis)

// SDL's calls, each named as in SDL.
struct Sdl {
// Declares a member with the name and exact type of SDL's own function: SDL_WasInit becomes a
// pointer to a function that takes and returns a Uint32, null at first. The :: reaches the global
// declaration, not the member being declared under the same name. Inside decltype the function is
// only named and never used, so the program needs no SDL at link time.
#define TUMBLIX_SDL_POINTER(name) decltype(&::name) name = nullptr;
    // One pointer for each entry, in the list's order. If a name cannot be found, loadsdl returns
    // null and not this table partly filled, so whoever gets a table from it can call through the
    // pointers without testing each one.
    TUMBLIX_SDL_CALLS(TUMBLIX_SDL_POINTER)
#undef TUMBLIX_SDL_POINTER
};

// SDL, loaded the first time it is asked for; null, with `error` saying why, where it cannot be
// (not installed, or too old for a call the window makes).
const Sdl* loadsdl(std::string& error);
// SDL if it has been loaded, null otherwise: for what only matters once something uses it.
const Sdl* sdlifloaded();
// Shuts SDL down, if it was loaded and started.
void quitsdl();

} // namespace window
