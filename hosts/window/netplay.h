#pragma once
// Network play in the window, for the peers: the host's game shown as its stream comes, the
// guest's own player-1 keys sent to the host as player 2's commands, Escape to leave. Hosting is
// the window's usual game with a network beside it (main.cpp).

#include "hosts/net/waker.h"
#include "hosts/window/options.h"
#include "hosts/window/presenter.h"
#include "hosts/window/quitsignals.h"

namespace window {

// Lets `waker` wake the window's sleeps where they are the presenter's own (not on a descriptor):
// each wake also nudges the presenter.
void wakewindow(net::Waker& waker, Presenter& presenter);

// Joins the game `options.join` names; returns the program's status: 0 when the peer left or was
// closed, the host having left or not; 1 when the host refused it, could not be reached, or its
// game differed from the host's.
int joingame(Presenter& presenter, QuitSignals& signals, const Options& options);

} // namespace window
