// The replay file on its own: what is written reads back the same, and every kind of bad file is
// refused with a reason, or read up to its damage.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hosts/replayfile.h"

namespace {

using replay::GameFile;
using replay::Recording;

// Builds recordings in memory, encodes them in the replay format and reads them back, checking the
// values, the error texts and the notes. One rich sample serves the round trip and, with bytes
// altered or cut off, the refusals; a small file of two chunks serves the tests of a bad tail. The
// reader answers on two levels: false with an error when not even the first chunk can be used,
// true with a note when whole chunks come before the damage.
Recording sample()
{
    Recording recording;
    recording.begin = 1'000'000;
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end: 3 control bytes and 8 letters make 11.
    recording.files[0] = {GameFile::State::present, std::string("\0\1\2settings", 11)};
    recording.files[1] = {GameFile::State::unreadable, ""};
    // The negative reading checks that the sign survives the file.
    recording.calendar = {1'700'000'000, -5};
    std::uint64_t counts = recording.begin;
    recording.samples.start(counts);
    for (int i = 0; i < 5000; ++i) {
        // Short and long steps are mixed: i = 0 adds 4, i = 1 adds 11,933, i = 2 adds 11,934, i =
        // 3 adds 4 again.
        counts += i % 3 == 0 ? 4 : 11'932 + i % 7;
        recording.samples.add(counts);
        // True for i = 0, 997, 1994, 2991, 3988 and 4985, so there are six checkpoints. Each is
        // taken after the reading is added: the first counts 1 sample, the second 998.
        if (i % 997 == 0) {
            recording.checkpoints.push_back({recording.samples.size(), 0x1234'5678'9ABC'DEF0u + i, 42u + i});
        }
    }
    recording.samples.add(counts - 3); // a host whose clock went back a little is still recorded as it was
    // Two keys share observation 1, so the file has to keep both, and in their order.
    recording.keys = {{1, 1'000'100, 13, 0}, {1, 1'000'200, 0, 0x4B}, {7, 20'000'000, 'A', 0}};
    replay::End end;
    end.samples = recording.samples.size();
    end.observations = 9'000;
    end.changes = 123'456;
    end.time = counts + 500;
    end.picture = 77;
    end.state = 88;
    end.files = {1, 2, 3};
    recording.end = end;
    return recording;
}

// Spells the samples out as plain readings, so that two recordings can be compared value by value
// through the cursor.
std::vector<std::uint64_t> readings(const Recording& recording)
{
    std::vector<std::uint64_t> all;
    for (replay::Samples::Cursor cursor(recording.samples); cursor.more();) {
        all.push_back(cursor.next());
    }
    return all;
}

bool read(const std::string& bytes, Recording& recording, std::string& error, std::string& note)
{
    return replay::read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), recording, error, note);
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame)
{
    const Recording written = sample();
    const std::string bytes = replay::encode(written);
    Recording back;
    std::string error;
    std::string note;
    ASSERT_TRUE(read(bytes, back, error, note)) << error;
    EXPECT_EQ(note, "");
    EXPECT_EQ(back.begin, written.begin);
    EXPECT_EQ(back.files, written.files);
    EXPECT_EQ(back.calendar, written.calendar);
    EXPECT_EQ(readings(back), readings(written));
    // The sizes are asserted, not just expected: a shorter list would otherwise be indexed past
    // its end in the loop.
    ASSERT_EQ(back.keys.size(), written.keys.size());
    for (std::size_t i = 0; i < back.keys.size(); ++i) {
        EXPECT_EQ(back.keys[i].observation, written.keys[i].observation) << i;
        EXPECT_EQ(back.keys[i].time, written.keys[i].time) << i;
        EXPECT_EQ(back.keys[i].character, written.keys[i].character) << i;
        EXPECT_EQ(back.keys[i].code, written.keys[i].code) << i;
    }
    ASSERT_EQ(back.checkpoints.size(), written.checkpoints.size());
    for (std::size_t i = 0; i < back.checkpoints.size(); ++i) {
        EXPECT_EQ(back.checkpoints[i].samples, written.checkpoints[i].samples) << i;
        EXPECT_EQ(back.checkpoints[i].picture, written.checkpoints[i].picture) << i;
        EXPECT_EQ(back.checkpoints[i].state, written.checkpoints[i].state) << i;
    }
    ASSERT_TRUE(back.end.has_value());
    EXPECT_EQ(back.end->samples, written.end->samples);
    EXPECT_EQ(back.end->observations, written.end->observations);
    EXPECT_EQ(back.end->changes, written.end->changes);
    EXPECT_EQ(back.end->time, written.end->time);
    EXPECT_EQ(back.end->files, written.end->files);
    // Ten-millisecond readings with a short one between take about two bytes a reading.
    EXPECT_LT(bytes.size(), 12'000u);
}

// The file of one chunk after the header, and of two: where the second begins.
struct Parts {
    std::string bytes;
    // Counted in bytes from the start of the file, header included, which is how the reader's
    // notes give a position.
    std::size_t second;
};

// The beginning and the calendar reading go into the first chunk, one sample and one key into the
// second, so what survives a cut tells which chunks were read. No end is written.
Parts twochunks()
{
    replay::Writer writer;
    std::string bytes = replay::Writer::header();
    writer.begin(5);
    writer.calendar(99);
    bytes += writer.chunk();
    const std::size_t second = bytes.size();
    writer.sample(100);
    writer.key({1, 100, 13, 0});
    bytes += writer.chunk();
    return {bytes, second};
}

TEST(ReplayFile, BadFilesAreRefusedWithAReason)
{
    const std::string good = replay::encode(sample());
    std::string random(4000, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (char& c : random) {
        c = static_cast<char>(generator());
    }
    std::string newer = good;
    // The version follows the 12 bytes of magic, which stay good, so the refusal has to name the
    // version.
    newer[12] = 2;
    std::string damaged = good;
    // Flips one bit inside the first chunk. The error names the byte where that chunk begins, 16,
    // and not the flipped one at 56.
    damaged[replay::headersize + 40] ^= 0x10;
    std::string hugechunk = good;
    // Raises a byte in the chunk's head so that it claims far more than the file holds. This must
    // count as damage, not as a file cut short.
    hugechunk[replay::headersize + 3] = 0x7F;
    // A chunk that decodes but whose records do not begin the run.
    replay::Writer nobegin;
    nobegin.sample(10);
    const std::string headless = replay::Writer::header() + nobegin.chunk();

    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"empty", "", "empty, not a replay"},
        {"random", random, "not a replay"},
        {"a PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a replay"},
        {"magic alone", good.substr(0, 12), "cut short before its first whole record"},
        {"header alone", good.substr(0, replay::headersize), "cut short before its first whole record"},
        {"first chunk cut short", good.substr(0, replay::headersize + 30), "cut short before its first whole record"},
        {"newer version", newer, "a replay of format version 2, which this program cannot read (it reads version 1)"},
        {"first chunk damaged", damaged, "damaged at byte 16"},
        {"first chunk too large", hugechunk, "damaged at byte 16"},
        {"no beginning", headless, "damaged at byte 16"},
    };
    for (const Case& c : cases) {
        Recording recording;
        std::string error;
        std::string note;
        EXPECT_FALSE(read(c.bytes, recording, error, note)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ReplayFile, ATailCutShortOrDamagedLeavesTheWholeChunksBeforeIt)
{
    const Parts parts = twochunks();
    std::string damaged = parts.bytes;
    // The last byte belongs to the second chunk, so the first must still be read.
    damaged.back() ^= 0x01;
    struct Case {
        const char* what;
        std::string bytes;
        std::string note;
        // Also tells the checks below which recording is expected: 5001 is the sample's 5000
        // readings and the one that goes back.
        std::uint64_t samples;
    };
    const Case cases[] = {
        {"whole", parts.bytes, "", 1},
        {"cut in the second chunk's head", parts.bytes.substr(0, parts.second + 5),
         "cut short at byte " + std::to_string(parts.second), 0},
        {"cut in the second chunk", parts.bytes.substr(0, parts.bytes.size() - 2),
         "cut short at byte " + std::to_string(parts.second), 0},
        {"second chunk damaged", damaged, "damaged at byte " + std::to_string(parts.second), 0},
        {"something after the end", replay::encode(sample()) + parts.bytes.substr(replay::headersize),
         "damaged at byte " + std::to_string(replay::encode(sample()).size()), 5001},
    };
    for (const Case& c : cases) {
        Recording recording;
        std::string error;
        std::string note;
        ASSERT_TRUE(read(c.bytes, recording, error, note)) << c.what << ": " << error;
        EXPECT_EQ(note, c.note) << c.what;
        EXPECT_EQ(recording.samples.size(), c.samples) << c.what;
        EXPECT_EQ(recording.calendar.size(), c.samples == 5001 ? 2u : 1u) << c.what;
        // In the two-chunk file the key shares a chunk with the only sample, so both are there or
        // both are lost; the calendar reading, in the first chunk, stays.
        EXPECT_EQ(recording.keys.size(), c.samples == 5001 ? 3u : c.samples) << c.what;
    }
}

} // namespace
