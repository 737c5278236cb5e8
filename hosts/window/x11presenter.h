#pragma once
// The window on an X server, through X11 itself (xcb): the picture put into the window through
// shared memory, a band of rows at a time and only where it changed, its completion told by an
// event rather than waited for; the connection read only when it has something; the keys through
// the server's own keyboard map (xkbcommon). Where the server shares no memory with the program
// (a display over the network), the picture goes in the requests themselves.

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/window/keys.h"
#include "hosts/window/presenter.h"

namespace window {

// A key as X11's keyboard map names it (an XKB key symbol), Num Lock already applied: a keypad
// key is a cursor key or a digit as the map says.
Key x11key(std::uint32_t keysym);

// Connects to the X server the environment names. Null, with `error` saying why, when there is
// none to connect to, or its screen is not one of 32-bit pixels with a byte for each colour.
std::unique_ptr<Presenter> x11presenter(std::string& error);

} // namespace window
