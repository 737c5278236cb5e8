#pragma once
// The window program driven from outside, for its tests and for the recorder of the kept games:
// its window found on the X display, keys typed into it through XTest, the window closed as a
// window manager closes it, and the recording it is writing read as far as it goes.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// For XSetErrorHandler: the window may be gone by the time a request about it arrives; that is a
// reading, not a failure.
int ignorexerror(Display*, XErrorEvent*);

// The window's title; empty when it has none.
std::string windowtitle(Display* display, Window window);

// The program's window: titled TUMBLIX (with a mark after it, such as "(paused)", or what network
// play says after a dash) and owned by `pid`, so that other windows on the display are left alone.
// None when there is none.
Window findwindow(Display* display, pid_t pid);

// Types `key` and watches the rectangle of the window for up to `most`: the milliseconds until it
// changed, or nothing when it did not change in time.
std::optional<double> keytochange(Display* display, Window window, int x, int y, int width, int height, KeySym key,
                                  std::chrono::milliseconds most);

// Presses and releases `key`, with the keys in `held` held down around it.
void typekey(Display* display, KeySym key, const std::vector<KeySym>& held = {});

// Asks the window to close, as a window manager does when its close button is pressed.
void closewindow(Display* display, Window window);

// The run's calendar reading in the recording at `path`, as far as it is written (it holds the
// reading by the time the main menu waits); nothing before that.
std::optional<std::int64_t> calendarsofar(const std::filesystem::path& path);
