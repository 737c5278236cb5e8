// The replay file on its own: what is written reads back the same however its bytes come, every
// kind of bad file is refused with a reason, a tail cut short or damaged gives the whole chunks
// before it, and records that break the rules or would take without bound damage their chunk.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "hosts/replay/deflate.h"
#include "hosts/replay/replayfile.h"
#include "tests/replayrecords.h"

namespace {

using replay::GameFile;
using replay::Record;

Record filerecord(std::size_t index, const GameFile& file)
{
    Record record;
    record.kind = Record::Kind::file;
    record.index = index;
    record.file = file;
    return record;
}

Record calendarrecord(std::int64_t seconds)
{
    Record record;
    record.kind = Record::Kind::calendar;
    record.seconds = seconds;
    return record;
}

Record checkpointrecord(std::uint64_t picture, std::uint64_t state)
{
    Record record;
    record.kind = Record::Kind::checkpoint;
    record.picture = picture;
    record.state = state;
    return record;
}

Record endrecord(std::uint64_t samples, std::uint64_t time)
{
    Record record;
    record.kind = Record::Kind::end;
    record.end = {samples, 9'000, 123'456, time, 77, 88, {1, 2, 3}};
    return record;
}

// A run of every kind of record: files of each state, a calendar reading before the first clock
// reading and one after, readings with checkpoints, keys among them, one reading a little back.
std::vector<Record> sample()
{
    std::vector<Record> records = {
        beginrecord(1'000'000),
        filerecord(0, {GameFile::State::present, std::string("\0\1\2settings", 11)}),
        filerecord(1, {GameFile::State::unreadable, ""}),
        calendarrecord(1'700'000'000),
    };
    std::uint64_t counts = 1'000'000;
    std::uint64_t samples = 0;
    for (int i = 0; i < 5000; ++i) {
        counts += i % 3 == 0 ? 4 : 11'932 + i % 7;
        records.push_back(samplerecord(counts));
        ++samples;
        if (i % 997 == 0) {
            records.push_back(checkpointrecord(0x1234'5678'9ABC'DEF0u + i, 42u + i));
        }
        if (i % 1200 == 5) {
            records.push_back(keyrecord({static_cast<std::uint64_t>(i), counts + 2, 13, 0}));
            records.push_back(keyrecord({static_cast<std::uint64_t>(i), counts + 2, 0, 0x4B}));
        }
    }
    records.push_back(calendarrecord(-5));
    records.push_back(samplerecord(counts - 3)); // a clock that went back a little is kept as it was
    records.push_back(endrecord(samples + 1, counts + 500));
    return records;
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSameHoweverItsBytesCome)
{
    const std::vector<Record> written = sample();
    const std::string bytes = replay::encode(written);
    // Ten-millisecond readings with a short one between take about two bytes a reading.
    EXPECT_LT(bytes.size(), 12'000u);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
        SCOPED_TRACE("fed " + std::to_string(piece) + " bytes at a time");
        const Decoded back = decodeall(bytes, piece);
        ASSERT_FALSE(back.failed) << back.error;
        EXPECT_TRUE(back.ended);
        EXPECT_EQ(back.cut, "");
        ASSERT_EQ(back.records.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            ASSERT_EQ(back.records[i], written[i]) << "record " << i;
        }
    }
}

std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The compressor is kept from one chunk to the next: each chunk of the kept recordings, made
// before that, must come out of it again as the very bytes it is, whatever came before it.
TEST(ReplayFile, ChunksCompressAsTheKeptRecordingsHoldThem)
{
    for (const char* name : {"kill.replay", "race.replay", "oneplayer.replay"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(TUMBLIX_REPLAYS) + "/" + name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_GT(bytes.size(), replay::headersize);
        std::size_t chunks = 0;
        for (std::size_t at = replay::headersize; at < bytes.size(); ++chunks) {
            ASSERT_LE(at + 8, bytes.size());
            const std::uint32_t packed = get32(bytes, at);
            std::vector<unsigned char> records(get32(bytes, at + 4));
            ASSERT_LE(at + 8 + packed, bytes.size());
            ASSERT_TRUE(
                replay::inflate(reinterpret_cast<const unsigned char*>(bytes.data()) + at + 8, packed, records));
            EXPECT_EQ(replay::deflate(std::string(records.begin(), records.end())), bytes.substr(at + 8, packed))
                << "chunk " << chunks;
            at += 8 + packed;
        }
        EXPECT_GT(chunks, 2u);
    }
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

TEST(ReplayFile, BadFilesAreRefusedWithAReasonBeforeAnyRecord)
{
    const std::string good = replay::encode(sample());
    std::string random(4000, '\0');
    std::mt19937 generator(7);
    for (char& c : random) {
        c = static_cast<char>(generator());
    }
    std::string newer = good;
    newer[12] = 2;
    std::string damaged = good;
    damaged[replay::headersize + 40] ^= 0x10;
    std::string hugechunk = good;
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
        {"another file's first byte", "\x89", "cut short before its first whole record"},
        {"magic alone", good.substr(0, 12), "cut short before its first whole record"},
        {"header alone", good.substr(0, replay::headersize), "cut short before its first whole record"},
        {"first chunk cut short", good.substr(0, replay::headersize + 30), "cut short before its first whole record"},
        {"newer version", newer, "a replay of format version 2, which this program cannot read (it reads version 1)"},
        {"first chunk damaged", damaged, "damaged at byte 16"},
        {"first chunk too large", hugechunk, "damaged at byte 16"},
        {"no beginning", headless, "damaged at byte 16"},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decodeall(c.bytes, 5);
        EXPECT_TRUE(decoded.failed) << c.what;
        EXPECT_EQ(decoded.error, c.error) << c.what;
        EXPECT_TRUE(decoded.records.empty()) << c.what;
    }
}

TEST(ReplayFile, ATailCutShortOrDamagedLeavesTheWholeChunksBeforeIt)
{
    const Parts parts = twochunks();
    std::string damaged = parts.bytes;
    damaged.back() ^= 0x01;
    const std::string whole = replay::encode(sample());
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t records;
        std::string error; // when it fails
        std::string cut;   // when it finishes
    };
    const Case cases[] = {
        {"whole", parts.bytes, 4, "", ""},
        {"cut where the second chunk begins", parts.bytes.substr(0, parts.second), 2, "", ""},
        {"cut in the second chunk's head", parts.bytes.substr(0, parts.second + 5), 2, "",
         "cut short at byte " + std::to_string(parts.second)},
        {"cut in the second chunk", parts.bytes.substr(0, parts.bytes.size() - 2), 2, "",
         "cut short at byte " + std::to_string(parts.second)},
        {"second chunk damaged", damaged, 2, "damaged at byte " + std::to_string(parts.second), ""},
        {"bytes after the end", whole + parts.bytes.substr(replay::headersize), sample().size(),
         "bytes after its end, from byte " + std::to_string(whole.size()), ""},
        {"a byte after the end", whole + "x", sample().size(),
         "bytes after its end, from byte " + std::to_string(whole.size()), ""},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decodeall(c.bytes, 3);
        EXPECT_EQ(decoded.records.size(), c.records) << c.what;
        EXPECT_EQ(decoded.failed, !c.error.empty()) << c.what;
        EXPECT_EQ(decoded.error, c.error) << c.what;
        EXPECT_EQ(decoded.cut, c.cut) << c.what;
        EXPECT_FALSE(decoded.ended) << c.what;
    }
}

// A run of readings that do not move, from `counts`, after `moving` that do.
std::vector<Record> stillreadings(unsigned count)
{
    std::vector<Record> records = {beginrecord(1000), samplerecord(2000)};
    for (unsigned i = 0; i < count; ++i) {
        records.push_back(samplerecord(i % 2 == 0 ? 2000 : 1500)); // neither later than the latest
    }
    records.push_back(samplerecord(2001));
    return records;
}

TEST(ReplayFile, RecordsThatBreakTheRulesDamageTheirChunk)
{
    const Record begin = beginrecord(1000);
    const Record reading = samplerecord(2000);
    const Record key = keyrecord({1, 2000, 'A', 0});
    const Record checkpoint = checkpointrecord(1, 2);
    struct Case {
        const char* what;
        std::vector<Record> records;
        bool sound;
    };
    const Case cases[] = {
        {"files as the run begins", {begin, filerecord(2, {}), filerecord(0, {}), reading}, true},
        {"a file once the run is going", {begin, reading, filerecord(0, {})}, false},
        {"a file twice", {begin, filerecord(0, {}), filerecord(0, {})}, false},
        {"a checkpoint after its reading", {begin, reading, checkpoint, key}, true},
        {"a checkpoint after a key", {begin, reading, key, checkpoint}, false},
        {"a checkpoint before any reading", {begin, checkpoint}, false},
        {"two checkpoints at one reading", {begin, reading, checkpoint, checkpoint}, false},
        {"an end that counts the readings", {begin, reading, endrecord(1, 2000)}, true},
        {"an end that miscounts them", {begin, reading, endrecord(2, 2000)}, false},
        {"a record after the end", {begin, reading, endrecord(1, 2000), reading}, false},
        {"a second beginning", {begin, reading, begin}, false},
        {"readings that stand still as long as the game's do", stillreadings(replay::moststill), true},
        {"readings that stand still longer", stillreadings(replay::moststill + 1), false},
    };
    for (const Case& c : cases) {
        // Behind a first chunk of its own, so that the chunk that breaks is not the first.
        std::vector<Record> first(c.records.begin(), c.records.begin() + 1);
        const std::string bytes =
            replay::encode(first) +
            replay::encode(std::vector<Record>(c.records.begin() + 1, c.records.end())).substr(replay::headersize);
        const std::size_t second = replay::encode(first).size();
        const Decoded decoded = decodeall(bytes);
        if (c.sound) {
            EXPECT_FALSE(decoded.failed) << c.what << ": " << decoded.error;
            EXPECT_EQ(decoded.records.size(), c.records.size()) << c.what;
        } else {
            EXPECT_EQ(decoded.error, "damaged at byte " + std::to_string(second)) << c.what;
            EXPECT_EQ(decoded.records.size(), 1u) << c.what << ": nothing of the chunk";
        }
    }
}

// A small file that would decode into far more than a game makes is refused at its chunk: the
// chunk says it holds more than a chunk may, or holds more records than one may.
TEST(ReplayFile, AChunkLargerThanARecorderWritesIsDamaged)
{
    const std::string first = replay::encode({beginrecord(1000)});
    replay::Writer writer;
    for (std::uint32_t i = 0; i <= replay::mostrecords; ++i) {
        writer.sample(1001 + i); // a byte each
    }
    const std::string many = writer.chunk();
    std::string declared = first + many.substr(0, 8);
    declared[first.size() + 4 + 2] = 0x11; // its records' size now over a MiB
    declared += many.substr(8);
    std::string fewer = first;
    replay::Writer most;
    for (std::uint32_t i = 0; i < replay::mostrecords; ++i) {
        most.sample(1001 + i);
    }
    fewer += most.chunk();
    struct Case {
        const char* what;
        std::string bytes;
        bool sound;
    };
    const Case cases[] = {
        {"as many records as a chunk may hold", fewer, true},
        {"one record more", first + many, false},
        {"a size beyond what a chunk may decode to", declared, false},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decodeall(c.bytes, 65536);
        EXPECT_EQ(decoded.failed, !c.sound) << c.what;
        EXPECT_EQ(decoded.error, c.sound ? "" : "damaged at byte " + std::to_string(first.size())) << c.what;
    }
}

} // namespace
