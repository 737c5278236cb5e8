#pragma once
// Ends a run at once from within a host's call, with `status` as the program's. On the desktop
// this throws pc::HostStop to whoever started the game. A page cannot unwind the game's stack: it
// tells the page how the run ended, and the run sleeps for good while the page starts the next.

namespace replay {

[[noreturn]] void stoprun(int status);

} // namespace replay
