#pragma once
// The window through SDL: for Wayland without X11, other systems, and wherever --video sdl asks
// for it. SDL is loaded when this presenter starts.

#include <memory>
#include <string>

#include "hosts/window/presenter.h"

namespace window {

// Starts SDL's video on a display a person can see (SDL alone would settle for a driver that draws
// nowhere; a driver named in SDL_VIDEODRIVER is used as it is). Null, with `error` saying why,
// when there is none.
std::unique_ptr<Presenter> sdlpresenter(QuitSignals* signals, std::string& error);

} // namespace window
