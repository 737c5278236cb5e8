/*
 * Carries the status out by an exception, unwinding the frames between.
 */
#include "hosts/replay/stop.h"

#include "pc/host.h"

namespace replay {

void stoprun(int status)
{
    throw pc::HostStop{status};
}

} // namespace replay
