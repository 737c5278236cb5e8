#pragma once
// A replay file's records held in memory, for tests, decoded from its bytes fed `piece` at a time.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "hosts/replay/replayfile.h"

struct Decoded {
    std::vector<replay::Record> records;
    bool failed = false;
    std::string error; // why, when it failed
    bool ended = false;
    std::string cut; // where it stopped in a chunk, when it stopped without its end
};

inline Decoded decodeall(const std::string& bytes, std::size_t piece = std::numeric_limits<std::size_t>::max())
{
    Decoded decoded;
    replay::Decoder decoder;
    std::size_t fed = 0;
    // One record for them all, as the replayer's source keeps one: each must come whole, with
    // nothing left in it of the one before.
    replay::Record record;
    for (;;) {
        switch (decoder.next(record)) {
        case replay::Decoder::Result::record:
            decoded.records.push_back(record);
            continue;
        case replay::Decoder::Result::more: {
            const std::size_t count = std::min(piece, bytes.size() - fed);
            decoder.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + fed, count);
            fed += count;
            if (fed == bytes.size()) {
                decoder.close();
            }
            continue;
        }
        case replay::Decoder::Result::finished:
            decoded.ended = decoder.ended();
            decoded.cut = decoder.cut();
            return decoded;
        case replay::Decoder::Result::failed:
            decoded.failed = true;
            decoded.error = decoder.error();
            return decoded;
        }
    }
}

// The record of a kind.
inline replay::Record beginrecord(std::uint64_t counts)
{
    replay::Record record;
    record.kind = replay::Record::Kind::begin;
    record.counts = counts;
    return record;
}

inline replay::Record samplerecord(std::uint64_t counts)
{
    replay::Record record;
    record.kind = replay::Record::Kind::sample;
    record.counts = counts;
    return record;
}

inline replay::Record keyrecord(const replay::Key& key)
{
    replay::Record record;
    record.kind = replay::Record::Kind::key;
    record.key = key;
    return record;
}
