// The emulated PC's parts on their own: timer, VGA registers, keyboard buffer, generator, palette.

#include <gtest/gtest.h>

#include "pc/keyboard.h"
#include "pc/palette.h"
#include "pc/pit.h"
#include "pc/random.h"
#include "pc/vga.h"

namespace {

TEST(Pit, CountsTicksAndDownCounterComeFromOneClock)
{
    EXPECT_EQ(pc::pitcounts(1000000000), 1193182u);
    // A day's nanoseconds times 1,193,182 is about 1.03e20, more than 64 bits hold, so the
    // conversion cannot be one plain 64-bit product.
    EXPECT_EQ(pc::pitcounts(86400ull * 1000000000), 86400ull * 1193182);
    EXPECT_EQ(pc::tickcount(65535), 0u);
    EXPECT_EQ(pc::tickcount(65536 * 7 + 5), 7u);
    EXPECT_EQ(pc::tickcount(65536ull * pc::ticksperday), 0u) << "the tick count starts again at midnight";
    // The counter falls from 65,536 once per tick, so 65536 + 32768 is half way through the second
    // tick and reads 32768.
    EXPECT_EQ(pc::downcounter(0), 0) << "65,536 reads as 0";
    EXPECT_EQ(pc::downcounter(1), 65535);
    EXPECT_EQ(pc::downcounter(65535), 1);
    EXPECT_EQ(pc::downcounter(65536 + 32768), 32768);
}

// A replay hands the game back the counts it recorded as the host's nanoseconds: the first
// nanosecond of each count, for counts of minutes, of days and of years.
TEST(Pit, NanosecondsOfACountGiveThatCountBack)
{
    for (const std::uint64_t counts : {0ull, 1ull, 2ull, 596591ull, 1193181ull, 1193182ull, 1193183ull,
                                       86400ull * 1193182 - 1, 86400ull * 1193182 * 400 + 12345}) {
        // The nanoseconds have to be rounded up: a count lasts about 838.1 ns, so count 1 begins
        // at 839, and 838 still gives 0.
        const std::uint64_t nanoseconds = pc::pitnanoseconds(counts);
        EXPECT_EQ(pc::pitcounts(nanoseconds), counts) << counts;
        // Count 0 begins at nanosecond 0, where subtracting 1 would wrap to the largest unsigned
        // value.
        if (counts != 0) {
            EXPECT_EQ(pc::pitcounts(nanoseconds - 1), counts - 1) << counts;
        }
    }
}

TEST(Pit, LatchHoldsTheCountUntilBothBytesAreRead)
{
    pc::Pit pit;
    // Control word 0x34 is followed by the divisor, low byte then high byte; a divisor of 0 means
    // 65,536.
    pc::pitcontrol(pit, 0x34, 0);
    pc::pitwrite(pit, 0);
    pc::pitwrite(pit, 0);
    // At this clock count the counter stands at 0x1234. The reads then pass 999, which would give
    // 0xFC19 live, so the expected bytes can only come from the latch.
    pc::pitcontrol(pit, 0x00, 65536 - 0x1234);
    EXPECT_EQ(pc::pitread(pit, 999), 0x34) << "low byte first, from the latch";
    EXPECT_EQ(pc::pitread(pit, 999), 0x12);
    EXPECT_EQ(pc::pitread(pit, 65536 - 0xABCD), 0xCD) << "unlatched reads are live";
    EXPECT_EQ(pc::pitread(pit, 65536 - 0xABCD), 0xAB);
}

TEST(Vga, StartAddressAndPanningPlaceThePicture)
{
    pc::Vga vga;
    pc::vgaout(vga, 0x3D4, 0x0D);
    pc::vgaout(vga, 0x3D5, 0xFF);
    pc::vgaout(vga, 0x3D4, 0x0C);
    pc::vgaout(vga, 0x3D5, 0x3F);
    // This read makes the next write to 0x3C0 an index; the low five bits of 0x33 select register
    // 0x13.
    pc::vgain(vga, 0x3DA);
    pc::vgaout(vga, 0x3C0, 0x33);
    pc::vgaout(vga, 0x3C0, 2);
    EXPECT_EQ(vga.crtc[0x0C] << 8 | vga.crtc[0x0D], 0x3FFF);
    EXPECT_EQ(vga.attr[0x13], 2);
    // The start address counts in steps of four pixels and panning in halves: 0x3FFF * 4 + 2 / 2 =
    // 65533.
    EXPECT_EQ(pc::vgastart(vga), 65533);

    pc::vgareset(vga);
    EXPECT_EQ(pc::vgastart(vga), 0);
}

TEST(Vga, ReadingInputStatusResetsTheAttributeToggle)
{
    pc::Vga vga;
    pc::vgaout(vga, 0x3C0, 0x33); // an index left without its data
    // Without this read the second 0x33 would be stored as data and the 6 taken as an index.
    pc::vgain(vga, 0x3DA);
    pc::vgaout(vga, 0x3C0, 0x33);
    pc::vgaout(vga, 0x3C0, 6);
    EXPECT_EQ(vga.attr[0x13], 6);
    EXPECT_EQ(pc::vgastart(vga), 3);
}

TEST(Keyboard, KeysComeInOrderWithExtendedCodesSecond)
{
    pc::KeyBuffer keys;
    EXPECT_FALSE(pc::keywaiting(keys));
    ASSERT_TRUE(pc::keyput(keys, 'a', 0));
    ASSERT_TRUE(pc::keyput(keys, 0, pc::key::up));
    ASSERT_TRUE(pc::keyput(keys, 13, 0));
    // An ordinary key takes one read, so the next read already belongs to the arrow.
    EXPECT_EQ(pc::keyget(keys), 'a');
    EXPECT_EQ(pc::keyget(keys), 0);
    EXPECT_TRUE(pc::keywaiting(keys)) << "the extended half is still to be read";
    EXPECT_EQ(pc::keyget(keys), pc::key::up);
    EXPECT_EQ(pc::keyget(keys), 13);
    EXPECT_FALSE(pc::keywaiting(keys));
}

TEST(Keyboard, HoldsFifteenKeysAndLosesTheSixteenth)
{
    pc::KeyBuffer keys;
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(pc::keyput(keys, static_cast<std::uint8_t>('A' + i), 0));
    }
    EXPECT_TRUE(pc::keyfull(keys));
    // A refused key must not overwrite a waiting one: the loop below still reads 'A' to 'O'.
    EXPECT_FALSE(pc::keyput(keys, 'Z', 0));
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(pc::keyget(keys), 'A' + i);
    }
    EXPECT_TRUE(pc::keyput(keys, 'Z', 0)) << "the ring wraps";
    EXPECT_EQ(pc::keyget(keys), 'Z');
}

TEST(Random, FollowsThePortableGenerator)
{
    pc::Random random;
    pc::randomseed(random, 1);
    // From seed 1 the first state is 1103515245 + 12345 = 1103527590, and dividing by 65,536 gives
    // 16838.
    for (int expected : {16838, 5758, 10113, 17515, 31051}) {
        EXPECT_EQ(pc::randomnext(random), expected);
    }
    pc::randomseed(random, 12345);
    for (int expected : {21468, 9988, 22117}) {
        EXPECT_EQ(pc::randomnext(random), expected);
    }
}

TEST(Palette, IsTheStandardOne)
{
    struct Entry {
        int index;
        pc::Rgb rgb;
    };
    const Entry entries[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},  {14, {63, 63, 21}},
        {15, {63, 63, 63}},  {16, {0, 0, 0}},     {25, {32, 32, 32}},  {31, {63, 63, 63}}, {32, {0, 0, 63}},
        {36, {63, 0, 63}},   {40, {63, 0, 0}},    {42, {63, 31, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},
        {51, {0, 63, 47}},   {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}}, {80, {45, 45, 63}},
        {104, {0, 0, 28}},   {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},  {200, {8, 8, 16}},
        {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
    };
    for (const Entry& entry : entries) {
        EXPECT_EQ(pc::vgapalette[entry.index], entry.rgb) << "colour " << entry.index;
    }
    // Widening from 6 to 8 bits must reach full white: 63 gives 255 and 42 gives 170, where a bare
    // shift by two would give 252 and 168.
    EXPECT_EQ(pc::dac8(63), 255);
    EXPECT_EQ(pc::dac8(42), 170);
    EXPECT_EQ(pc::dac8(0), 0);
}

} // namespace
