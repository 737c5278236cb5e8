// closewindow WINDOW: asks an X window to close, as a window manager does when its close button is
// pressed (WM_DELETE_WINDOW), for the fault runs of the window program under a bare X server.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "tests/windowclient.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: closewindow WINDOW\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "closewindow: no X display\n");
        return 1;
    }
    closewindow(display, std::strtoul(argv[1], nullptr, 0));
    XCloseDisplay(display);
    return 0;
}
