/*
 * Helpers for driving and observing another process's X11 window from outside. A window is found
 * by walking the window tree for a matching title and process id, then fed synthetic keys or a
 * close request. Response time is measured by comparing pixel snapshots taken before and after a
 * key. A separate helper decodes a replay file from disk and needs no display.
 */
#include "tests/windowclient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <string>
#include <thread>

#include "hosts/replay/replayfile.h"
#include "tests/spawn.h"

namespace {

// Returns -1 when the property is absent or is not exactly one 32-bit item, so such a window
// matches no real process id.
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
        if (format == 32 && count == 1) {
            // Xlib hands back format 32 items as an array of long, even where long is 8 bytes, so
            // reading through a 32-bit type would be wrong on big-endian machines.
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

Window findunder(Display* display, Window under, pid_t pid)
{
    // "TUMBLIX", "TUMBLIX (paused)", or "TUMBLIX - " and what network play says.
    const std::string title = windowtitle(display, under);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // "TUMBLIX (paused)" passes, "TUMBLIXES" does not. The title is checked first, which spares
    // the property request for other windows.
    if ((title == "TUMBLIX" || title.rfind("TUMBLIX (", 0) == 0 || title.rfind("TUMBLIX - ", 0) == 0) &&
        windowpid(display, under) == pid) {
        return under;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, under, &root, &parent, &children, &count) != 0) {
        // Depth first, stopping at the first match; the child list is still freed afterwards.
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

std::string windowtitle(Display* display, Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Has the signature of an Xlib error handler. Xlib's default handler ends the process on a
// protocol error, such as a request on a window that has just gone; this one lets the caller carry
// on.
int ignorexerror(Display*, XErrorEvent*)
{
    return 0;
}

Window findwindow(Display* display, pid_t pid)
{
    return findunder(display, DefaultRootWindow(display), pid);
}

namespace {

// The pixels of a rectangle of the window, as one string to compare; empty when it cannot be read.
std::string grab(Display* display, Window window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    // The size counts whole rows including padding: 40 bytes per line over 5 rows gives 200. The
    // copy must come before XDestroyImage, which frees the pixel data too.
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height));
    XDestroyImage(image);
    return pixels;
}

} // namespace

std::optional<double> keytochange(Display* display, Window window, int x, int y, int width, int height, KeySym key,
                                  std::chrono::milliseconds most)
{
    using Clock = std::chrono::steady_clock;
    // The reference must be taken before the key is sent, or a fast redraw would already be in it.
    const std::string was = grab(display, window, x, y, width, height);
    const auto sent = Clock::now();
    typekey(display, key);
    while (Clock::now() - sent < most) {
        if (grab(display, window, x, y, width, height) != was) {
            return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        }
        // The short pause limits the polling load, and adds at least 0.2 ms between looks to the
        // measured time.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

// XTest keys enter as if typed, so they go to whichever window has the input focus. Modifiers are
// released in reverse order: Control, Shift, key down, then key, Shift, Control up.
void typekey(Display* display, KeySym key, const std::vector<KeySym>& held)
{
    for (const KeySym modifier : held) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *modifier), False, CurrentTime);
    }
    // Waits until the server has processed the events; False keeps any queued events for the
    // caller.
    XSync(display, False);
}

// Asks the window to close by the WM_DELETE_WINDOW protocol, as a window manager would, leaving
// the client to shut itself down.
void closewindow(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

std::optional<std::int64_t> calendarsofar(const std::filesystem::path& path)
{
    const std::string bytes = readall(path);
    replay::Decoder decoder;
    decoder.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    decoder.close();
    // Stops at the first calendar record, or when the decoder yields anything other than a record,
    // which gives nullopt.
    for (replay::Record record; decoder.next(record) == replay::Decoder::Result::record;) {
        if (record.kind == replay::Record::Kind::calendar) {
            return record.seconds;
        }
    }
    return std::nullopt;
}
