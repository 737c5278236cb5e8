/*
 * Searches the X window tree by title and process id, sends fake key events and a close message,
 * and parses a recording from a file's current bytes. The functions keep no state between calls,
 * so the caller carries the display and the window found. Typed keys name no window: the server
 * delivers them to whichever has the input focus.
 */
#include "tests/windowclient.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <string>

#include "tests/spawn.h"

namespace {

long windowpid(Display* display, Window window)
{
    const Atom pidatom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidatom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // Success is also returned when the property is missing or of another type, with a count
        // of 0, so pid then stays -1.
        if (format == 32 && count == 1) {
            // Xlib hands back format 32 items as longs, even where a long is 64 bits wide.
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

// Depth first, the window itself before its children; window managers often wrap a client in a
// frame, so looking only at the root's children could miss it.
Window findunder(Display* display, Window under, pid_t pid)
{
    char* name = nullptr;
    if (XFetchName(display, under, &name) != 0 && name != nullptr) {
        const bool ours = std::strcmp(name, "TUMBLIX") == 0 && windowpid(display, under) == pid;
        XFree(name);
        if (ours) {
            return under;
        }
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, under, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == None; ++i) {
            found = findunder(display, children[i], pid);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

} // namespace

int ignorexerror(Display*, XErrorEvent*)
{
    // Xlib ignores this value; its default handler would end the process.
    return 0;
}

Window findwindow(Display* display, pid_t pid)
{
    return findunder(display, DefaultRootWindow(display), pid);
}

void typekey(Display* display, KeySym key, const std::vector<KeySym>& held)
{
    for (const KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    // Released in reverse, so Ctrl, Shift goes up as Shift, Ctrl.
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *modifier), False, CurrentTime);
    }
    XSync(display, False);
}

void closewindow(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

std::optional<replay::Recording> recordingsofar(const std::filesystem::path& path)
{
    const std::string bytes = readall(path);
    replay::Recording recording;
    std::string error;
    std::string note;
    // An unreadable recording and one without a calendar look the same to the caller, which can
    // ask again later.
    if (!replay::read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), recording, error, note) ||
        recording.calendar.empty()) {
        return std::nullopt;
    }
    return recording;
}
