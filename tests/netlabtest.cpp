// Network play between the hosts of a lab of network namespaces with real delay, jitter, loss and
// partitions (../shared/netlab, root only): the Kill game at three kinds of connection, the guest
// cut off and joining again, the host killed.

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/netpeers.h"

namespace {

// A name of this run's own: several may run at once on the machine.
std::string labname(const char* what)
{
    return std::string("t") + what + std::to_string(getpid() % 100000);
}

#define LAB(lab)                                                                                                       \
    if (!(lab).ready()) {                                                                                              \
        if (!(lab).why.empty()) {                                                                                      \
            GTEST_SKIP() << (lab).why;                                                                                 \
        }                                                                                                              \
        return;                                                                                                        \
    }

TEST(NetLab, KillGameOverAPerfectNetwork)
{
    Lab lab(labname("k0"), 3);
    LAB(lab);
    killgame(lab);
}

TEST(NetLab, KillGameAt50MillisecondsWithJitterAndLoss)
{
    Lab lab(labname("k50"), 3, 50, 10, 5);
    LAB(lab);
    killgame(lab);
}

TEST(NetLab, KillGameAt150Milliseconds)
{
    Lab lab(labname("k150"), 3, 150);
    LAB(lab);
    killgame(lab);
}

TEST(NetLab, TheGuestCutOffForFiveSecondsJoinsAgainAndCarriesOn)
{
    Lab lab(labname("cut"), 2, 20);
    LAB(lab);
    guestcutoff(lab);
}

TEST(NetLab, PeersKeepWhatTheySawWhenTheHostIsKilled)
{
    Lab lab(labname("kill"), 3, 30);
    LAB(lab);
    hostkilled(lab);
}

} // namespace
