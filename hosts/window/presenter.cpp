/*
 * Picks the presenter that the window runs on. X11 is tried first unless SDL was asked for, and
 * SDL is the fallback, except when X11 was asked for by name: then its failure is final.
 */
#include "hosts/window/presenter.h"

#include "hosts/window/sdlpresenter.h"
#ifdef TUMBLIX_X11
#include "hosts/window/x11presenter.h"
#endif

namespace window {

std::unique_ptr<Presenter> choosepresenter(Video video, QuitSignals* signals, std::string& error)
{
    std::string x11error;
#ifdef TUMBLIX_X11
    if (video != Video::sdl) {
        if (std::unique_ptr<Presenter> presenter = x11presenter(x11error)) {
            return presenter;
        }
        if (video == Video::x11) {
            error = x11error;
            return nullptr;
        }
    }
#else
    if (video == Video::x11) {
        error = "X11: not built into this program";
        return nullptr;
    }
#endif
    std::string sdlerror;
    if (std::unique_ptr<Presenter> presenter = sdlpresenter(signals, sdlerror)) {
        return presenter;
    }
    // `x11error` is empty when X11 was not tried, and SDL's reason then stands alone.
    error = x11error.empty() ? sdlerror : x11error + "; " + sdlerror;
    return nullptr;
}

} // namespace window
