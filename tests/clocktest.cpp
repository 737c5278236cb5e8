// The microsecond clock read off the emulated timer and tick count, and the 10 ms waits.

#include <vector>

#include "mytime/mytime.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/pit.h"
#include "tests/fixture.h"

namespace {

class Clock : public PcTest {
protected:
    // Moves the virtual time on to exactly `counts` input-clock counts since midnight.
    void at(std::uint64_t counts)
    {
        const auto nanoseconds = static_cast<std::uint64_t>(
            (static_cast<unsigned __int128>(counts) * 1000000000 + pc::pitclock - 1) / pc::pitclock);
        ASSERT_GE(nanoseconds, host.now()) << "the clock only goes forward";
        host.advance(nanoseconds - host.now());
        ASSERT_EQ(pc::pitcounts(host.now()), counts);
    }
    // Counts at the given tick, with the down-counter then showing `counter`.
    static std::uint64_t tick(std::uint64_t ticks, std::uint32_t counter = 65536)
    {
        return ticks * 65536 + (65536 - counter);
    }
    // The reading for whole ticks since the origin and the latched counter.
    static uclock_t reading(std::uint32_t ticks, std::uint32_t counter)
    {
        const std::uint32_t whole = ticks * 54925;
        return whole + ((65535 - counter) * 8381 + whole % 10000) / 10000;
    }
};

// Declared first: run alone or in order, this is the process's first reading.
TEST_F(Clock, FirstCallStartsTheClockAndReturnsZero)
{
    at(tick(3, 20000));
    EXPECT_EQ(getclock(), 0u);
    at(tick(5, 30000));
    EXPECT_GT(getclock(), 2u * 54925) << "the origin is the start of the tick in progress";
}

TEST_F(Clock, WorkedExample)
{
    at(tick(10, 40000));
    resetclock();
    at(tick(12, 32768));
    EXPECT_EQ(getclock(), 137313u);
}

TEST_F(Clock, RestartMovesTheOriginToTheCurrentTick)
{
    at(tick(100, 50000));
    resetclock();
    at(tick(100, 20000));
    EXPECT_EQ(getclock(), reading(0, 20000));
    at(tick(101, 65535));
    EXPECT_EQ(getclock(), 54925u);
}

TEST_F(Clock, ReadingsGoOnPastMidnight)
{
    at(tick(pc::ticksperday - 10));
    resetclock();
    at(tick(pc::ticksperday - 5, 30000));
    const uclock_t before = getclock();
    EXPECT_EQ(before, reading(5, 30000));
    at(tick(pc::ticksperday + 3, 30000));
    const uclock_t after = getclock();
    // The tick count fell to 3; the readings carry on from the last count read before it fell.
    EXPECT_EQ(after, reading(8, 30000));
    EXPECT_GT(after, before);
}

TEST_F(Clock, DifferencesSurviveTheWrapOf32Bits)
{
    at(tick(1000));
    resetclock();
    const std::uint64_t ticks = 78190; // 78,190 x 54,925 us is just short of 2^32
    at(tick(1000 + ticks, 30000));
    const uclock_t before = getclock();
    at(tick(1000 + ticks + 182, 30000)); // about ten seconds later
    const uclock_t after = getclock();
    EXPECT_LT(after, before) << "the reading itself wrapped";
    EXPECT_EQ(after - before, 182u * 54925);
}

// Hears of each reading of the timer, as a recording does.
class Readings : public pc::Recorder {
public:
    void calendar(std::int64_t) override {}
    void clock(std::uint64_t counts) override { heard.push_back(counts); }
    void key(std::uint8_t, std::uint8_t, std::uint64_t) override {}

    std::vector<std::uint64_t> heard;
};

// A reading at a time already read is that reading again, however it is reached; a recording
// still hears of every one.
TEST_F(Clock, ReadingsAtOneTimeAgree)
{
    at(tick(200, 40000));
    resetclock();
    at(tick(203, 10000));
    EXPECT_EQ(getclock(), reading(3, 10000));
    EXPECT_EQ(getclock(), reading(3, 10000));
    resetclock(); // a new origin at the same time
    EXPECT_EQ(getclock(), reading(0, 10000));
    at(tick(203, 9999));
    EXPECT_EQ(getclock(), reading(0, 9999)) << "the clock moved on by one count";

    Readings readings;
    pc::record(&readings);
    const uclock_t first = getclock();
    const uclock_t second = getclock();
    pc::record(nullptr);
    EXPECT_EQ(first, reading(0, 9999));
    EXPECT_EQ(second, first);
    EXPECT_EQ(readings.heard, std::vector<std::uint64_t>(2, tick(203, 9999)));
}

TEST_F(Clock, DelaysWaitTheirTenMillisecondUnits)
{
    resetclock();
    struct Case {
        std::int32_t units;
        std::uint64_t least, most; // nanoseconds of virtual time that pass
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 10000000, 10100000},
        {100, 1000000000, 1000100000},
        {-5, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = host.now();
        const uclock_t start = getclock();
        mydelay(c.units);
        EXPECT_GE(host.now() - before, c.least) << c.units;
        EXPECT_LE(host.now() - before, c.most) << c.units;
        EXPECT_GE(getclock() - start, static_cast<uclock_t>(c.units > 0 ? c.units * 10000 : 0)) << c.units;
    }
}

} // namespace
