/*
 * Turns a recorded run into the bytes of a compressed replay file and back. Writer gathers records
 * in memory, storing clock readings, key times and key observations as differences from the
 * previous value, and chunk() compresses what has gathered and puts its two lengths in front.
 * encode() drives a Writer over a whole Recording; read() goes the other way, with Reader applying
 * each chunk's records or rolling them back. The differences run on across chunks, so both sides
 * must update the same running values at the same records and take the chunks in file order. A
 * file that breaks off partway still yields the chunks before the break.
 */
#include "hosts/replayfile.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace replay {

namespace {

// The first byte has its top bit set and both line-ending styles occur, so a copy that strips that
// bit or rewrites line endings no longer matches in read().
constexpr unsigned char magic[12] = {0x89, 'T', 'U', 'M', 'B', 'L', 'I', 'X', '\r', '\n', 0x1A, '\n'};
// Two little-endian 32-bit lengths: the compressed size, then the size of the records once
// unpacked.
constexpr std::size_t chunkhead = 8;
// Far above what the writer makes (it cuts a chunk at 64 KiB of records), and small enough that a
// damaged length cannot make the reader ask for much memory.
constexpr std::uint32_t largestchunk = 1u << 20;
// Bounds the buffer read() allocates before it unpacks a chunk: 4 MiB.
constexpr std::uint32_t largestrecords = 4u << 20;
// Times and counts stay far below this, so sums of them never wrap.
constexpr std::uint64_t largestcount = std::uint64_t{1} << 62;

// The values are part of the file format, stored as kind * 2 + 1, so reordering them would make
// existing replays unreadable. keykind, for example, is 3 and its head is 7.
enum Kind : unsigned { beginkind, filekind, calendarkind, keykind, checkpointkind, endkind };

// Maps small differences of either sign to small numbers, which keeps their varints short: 0, -1,
// 1, -2 become 0, 1, 2, 3. The right shift gives all ones for a negative value and so flips the
// bits.
std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The low bit holds the sign: 3 gives 1 ^ -1, which is -2.
std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

std::uint32_t get32(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Seven bits a byte, the lowest first; the top bit says another byte follows.
template <typename Bytes> void putvarint(Bytes& out, std::uint64_t value)
{
    using Byte = typename Bytes::value_type;
    // 300 goes out as 0xAC 0x02: the low seven bits 0x2C with the top bit set, then 300 >> 7 = 2.
    // The cast drops the bits above the low eight.
    while (value >= 0x80) {
        out.push_back(static_cast<Byte>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<Byte>(value));
}

// Decodes a varint at `at` of `bytes`; false if it runs past `size` or beyond 64 bits.
bool getvarint(const unsigned char* bytes, std::size_t size, std::size_t& at, std::uint64_t& value)
{
    value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (at == size) {
            return false;
        }
        const unsigned char byte = bytes[at++];
        const std::uint64_t part = byte & 0x7F;
        // The tenth byte is shifted by 63, so just one of its bits still fits in 64.
        if (shift == 63 && part > 1) {
            return false;
        }
        value |= part << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    // Reached when even the tenth byte says another one follows.
    return false;
}

} // namespace

// --- Samples

void Samples::start(std::uint64_t counts)
{
    deltas.clear();
    count = 0;
    base = counts;
    // The first add() measures from here; the starting count is not itself a sample, so count
    // stays 0.
    previous = counts;
}

// The unsigned subtraction may wrap, and the cast then turns it into a negative difference, so a
// reading may go back: 990 after 1000 is -10, stored as 19 in one byte.
void Samples::add(std::uint64_t counts)
{
    putvarint(deltas, zigzag(static_cast<std::int64_t>(counts - previous)));
    previous = counts;
    ++count;
}

// Call this only while more() holds. With no bytes left the difference decodes as 0, so the last
// value would come again while taken still counts up.
std::uint64_t Samples::Cursor::next()
{
    std::uint64_t delta = 0;
    getvarint(samples->deltas.data(), samples->deltas.size(), at, delta);
    value += static_cast<std::uint64_t>(unzigzag(delta));
    ++taken;
    return value;
}

// --- Writing

std::string Writer::header()
{
    // The length is given because magic has no terminating zero.
    std::string out(reinterpret_cast<const char*>(magic), sizeof magic);
    put32(out, version);
    return out;
}

void Writer::varint(std::uint64_t value)
{
    putvarint(records, value);
}

// The low bit marks a record with a kind; clock readings leave it clear.
void Writer::head(unsigned kind)
{
    varint(std::uint64_t{kind} << 1 | 1);
}

// Used for hashes, which spread over all 64 bits: as varints they would mostly take nine or ten
// bytes instead of eight.
void Writer::fixed(std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        records += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// Times other than clock readings only pace a replay; one that would go back is taken as now.
std::uint64_t Writer::sincelast(std::uint64_t time)
{
    // With lasttime at 500, a time of 480 gives 0 and leaves lasttime alone; a following 530 gives
    // 30.
    const std::uint64_t delta = time > lasttime ? time - lasttime : 0;
    lasttime += delta;
    return delta;
}

// Must be the first record, and written once: the reader refuses anything before it and a second
// one after it. Later differences count from this value.
void Writer::begin(std::uint64_t counts)
{
    head(beginkind);
    varint(counts);
    lastsample = counts;
    lasttime = counts;
}

void Writer::file(std::size_t index, const GameFile& file)
{
    head(filekind);
    records += static_cast<char>(index);
    records += static_cast<char>(file.state);
    // Contents go out only for a present file, because the reader refuses a nonzero length with
    // any other state.
    const std::size_t size = file.state == GameFile::State::present ? file.bytes.size() : 0;
    varint(size);
    records.append(file.bytes, 0, size);
}

void Writer::calendar(std::int64_t seconds)
{
    head(calendarkind);
    varint(zigzag(seconds));
}

// The commonest record, so it has no kind: an even head is a clock reading.
void Writer::sample(std::uint64_t counts)
{
    // A difference of 5 becomes 10 by zigzag and 20 after the shift. Differences from -32 to 31
    // end up at 126 or less and take one byte. The shift loses no bit as long as the counts stay
    // below largestcount.
    varint(zigzag(static_cast<std::int64_t>(counts - lastsample)) << 1);
    lastsample = counts;
    // A reading may go back but lasttime does not; Reader::records() follows the same rule, or the
    // key and end times would decode wrongly.
    if (counts > lasttime) {
        lasttime = counts;
    }
}

void Writer::key(const Key& key)
{
    head(keykind);
    // An observation number that would go back is raised to the last one, since the difference is
    // stored without a sign.
    const std::uint64_t observation = key.observation > lastobservation ? key.observation : lastobservation;
    varint(observation - lastobservation);
    lastobservation = observation;
    varint(sincelast(key.time));
    records += static_cast<char>(key.character);
    records += static_cast<char>(key.code);
}

// No sample count is stored: the reader takes the number of samples it has read so far. The record
// must therefore directly follow the last sample it covers.
void Writer::checkpoint(std::uint64_t picture, std::uint64_t state)
{
    head(checkpointkind);
    fixed(picture);
    fixed(state);
}

// end.samples must equal the number of samples written before it, or the reader refuses the whole
// chunk that holds this record.
void Writer::end(const End& end)
{
    head(endkind);
    varint(end.samples);
    varint(end.observations);
    varint(end.changes);
    varint(sincelast(end.time));
    fixed(end.picture);
    fixed(end.state);
    for (const std::uint64_t file : end.files) {
        fixed(file);
    }
}

std::string Writer::chunk()
{
    if (records.empty()) {
        // The reader takes a zero length for damage, so an empty chunk must not be written.
        return {};
    }
    // The worst-case size goes in as the room available; compress2 sets it to the size really
    // used, and the buffer is trimmed to that.
    uLongf size = compressBound(static_cast<uLong>(records.size()));
    std::string out(chunkhead + size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data() + chunkhead), &size, reinterpret_cast<const Bytef*>(records.data()),
              static_cast<uLong>(records.size()), Z_BEST_COMPRESSION);
    out.resize(chunkhead + size);
    std::string lengths;
    put32(lengths, static_cast<std::uint32_t>(size));
    put32(lengths, static_cast<std::uint32_t>(records.size()));
    out.replace(0, chunkhead, lengths);
    // Only the records are cleared. lastsample, lasttime and lastobservation carry on, so the next
    // chunk's differences continue from this one.
    records.clear();
    return out;
}

std::string encode(const Recording& recording)
{
    std::string out = Writer::header();
    Writer writer;
    // Runs between records, so no record is split over two chunks; the reader needs each chunk to
    // end on a whole record.
    const auto cut = [&] {
        if (writer.pending() >= chunkrecords) {
            out += writer.chunk();
        }
    };
    writer.begin(recording.begin);
    for (std::size_t i = 0; i < gamefiles; ++i) {
        writer.file(i, recording.files[i]);
    }
    // Calendar readings carry no time and are read back into a list of their own, so only their
    // order among themselves matters and they can all go first.
    for (const std::int64_t seconds : recording.calendar) {
        writer.calendar(seconds);
    }
    std::size_t key = 0;
    std::size_t checkpoint = 0;
    Samples::Cursor samples(recording.samples);
    // Writes the checkpoints due at the samples written so far. One with samples == 3 goes out
    // right after the third sample, where the reader counts 3 again; the call before the loop
    // handles those at 0.
    const auto checkpoints = [&] {
        while (checkpoint < recording.checkpoints.size() &&
               recording.checkpoints[checkpoint].samples <= samples.taken) {
            writer.checkpoint(recording.checkpoints[checkpoint].picture, recording.checkpoints[checkpoint].state);
            ++checkpoint;
        }
    };
    checkpoints();
    while (samples.more()) {
        const std::uint64_t counts = samples.next();
        // Keys go in before the first sample later than them, so that lasttime has not passed them
        // and their times survive. A key at 100 follows a sample at 100, with a difference of 0.
        while (key < recording.keys.size() && recording.keys[key].time < counts) {
            writer.key(recording.keys[key++]);
        }
        writer.sample(counts);
        checkpoints();
        cut();
    }
    while (key < recording.keys.size()) {
        writer.key(recording.keys[key++]);
    }
    // Must come last: the reader refuses any record after the end.
    if (recording.end) {
        writer.end(*recording.end);
    }
    return out + writer.chunk();
}

// --- Reading

// Applies the records of one chunk to a recording, all or none.
struct Reader {
    Recording& recording;
    bool begun = false;
    bool ended = false;
    std::array<bool, gamefiles> seenfile{};
    // These running values mirror the Writer's fields of the same names and last from chunk to
    // chunk. A change to how one side updates them needs the same change on the other.
    std::uint64_t lastsample = 0;
    std::uint64_t lasttime = 0;
    std::uint64_t lastobservation = 0;

    // What a chunk that turns out damaged must give back.
    struct Mark {
        // These lists only grow once the run has begun, so their sizes are enough to undo a chunk.
        // The begin record does clear the samples, but it is accepted only before there are any.
        std::size_t calendar, keys, checkpoints, deltas;
        std::uint64_t samples, previous;
        bool begun, ended;
        std::array<bool, gamefiles> seenfile;
        std::uint64_t lastsample, lasttime, lastobservation;
        // Copied whole, because a file record overwrites its slot instead of appending.
        std::array<GameFile, gamefiles> files;
        std::uint64_t begin;
        std::uint64_t base;
        std::optional<End> end;
    };

    Mark mark() const
    {
        // Filled by position, so the order must follow Mark's declaration; neighbours often share
        // a type, and swapping two of them would still compile.
        return {recording.calendar.size(),
                recording.keys.size(),
                recording.checkpoints.size(),
                recording.samples.deltas.size(),
                recording.samples.count,
                recording.samples.previous,
                begun,
                ended,
                seenfile,
                lastsample,
                lasttime,
                lastobservation,
                recording.files,
                recording.begin,
                recording.samples.base,
                recording.end};
    }

    void restore(const Mark& m)
    {
        recording.calendar.resize(m.calendar);
        recording.keys.resize(m.keys);
        recording.checkpoints.resize(m.checkpoints);
        recording.samples.deltas.resize(m.deltas);
        recording.samples.count = m.samples;
        recording.samples.previous = m.previous;
        begun = m.begun;
        ended = m.ended;
        seenfile = m.seenfile;
        lastsample = m.lastsample;
        lasttime = m.lasttime;
        lastobservation = m.lastobservation;
        recording.files = m.files;
        recording.begin = m.begin;
        recording.samples.base = m.base;
        recording.end = m.end;
    }

    // Advances lasttime, or returns false and leaves it alone. Testing delta first keeps the
    // subtraction from wrapping, and the sum is formed only once it is known to stay below
    // largestcount.
    bool later(std::uint64_t delta)
    {
        if (delta >= largestcount || lasttime >= largestcount - delta) {
            return false;
        }
        lasttime += delta;
        return true;
    }

    // On false, the records before the bad one have already been applied; the caller must restore
    // its mark.
    bool records(const unsigned char* bytes, std::size_t size)
    {
        std::size_t at = 0;
        const auto number = [&](std::uint64_t& value) { return getvarint(bytes, size, at, value); };
        const auto fixed = [&](std::uint64_t& value) {
            if (size - at < 8) {
                return false;
            }
            value = 0;
            for (int i = 0; i < 8; ++i) {
                value |= std::uint64_t{bytes[at + i]} << (8 * i);
            }
            at += 8;
            return true;
        };
        while (at < size) {
            std::uint64_t head = 0;
            // Nothing may follow the end record, and the first record must be the begin record,
            // whose head is 1.
            if (!number(head) || ended || (!begun && head != (beginkind << 1 | 1))) {
                return false;
            }
            if ((head & 1) == 0) {
                const std::int64_t delta = unzigzag(head >> 1);
                // A difference that leads below zero wraps to a huge count, which the limit
                // catches: 10 with -11 gives 2^64 - 1.
                const std::uint64_t counts = lastsample + static_cast<std::uint64_t>(delta);
                if (counts >= largestcount) {
                    return false;
                }
                recording.samples.add(counts);
                lastsample = counts;
                lasttime = counts > lasttime ? counts : lasttime;
                continue;
            }
            switch (head >> 1) {
            case beginkind: {
                std::uint64_t counts = 0;
                if (begun || !number(counts) || counts >= largestcount) {
                    return false;
                }
                begun = true;
                recording.begin = counts;
                recording.samples.start(counts);
                lastsample = counts;
                lasttime = counts;
                break;
            }
            case filekind: {
                std::uint64_t length = 0;
                if (size - at < 2) {
                    return false;
                }
                const unsigned index = bytes[at];
                const unsigned state = bytes[at + 1];
                at += 2;
                // The order of the tests matters: index is checked before it is used on seenfile,
                // and number() moves `at` past the length before that length is compared with the
                // bytes left. A second record for the same file is refused.
                if (index >= gamefiles || seenfile[index] || state > 2 || !number(length) || length > largestgamefile ||
                    length > size - at || (state != static_cast<unsigned>(GameFile::State::present) && length != 0)) {
                    return false;
                }
                seenfile[index] = true;
                GameFile& file = recording.files[index];
                file.state = static_cast<GameFile::State>(state);
                file.bytes.assign(reinterpret_cast<const char*>(bytes + at), length);
                at += length;
                break;
            }
            case calendarkind: {
                std::uint64_t value = 0;
                if (!number(value)) {
                    return false;
                }
                recording.calendar.push_back(unzigzag(value));
                break;
            }
            case keykind: {
                std::uint64_t observation = 0;
                std::uint64_t time = 0;
                // later() comes last because it changes lasttime, which should move only when the
                // rest of the record is good.
                if (!number(observation) || !number(time) || size - at < 2 || observation >= largestcount ||
                    lastobservation >= largestcount - observation || !later(time)) {
                    return false;
                }
                lastobservation += observation;
                recording.keys.push_back({lastobservation, lasttime, bytes[at], bytes[at + 1]});
                at += 2;
                break;
            }
            case checkpointkind: {
                // The count comes from the record's place in the stream, as the record itself
                // holds only the two hashes.
                Checkpoint checkpoint{recording.samples.size(), 0, 0};
                if (!fixed(checkpoint.picture) || !fixed(checkpoint.state)) {
                    return false;
                }
                recording.checkpoints.push_back(checkpoint);
                break;
            }
            case endkind: {
                End end;
                std::uint64_t time = 0;
                // The operands run in the order the fields are stored, so they cannot be
                // rearranged. The sample count is compared with what was read, which ties the end
                // to a complete run of samples.
                if (!number(end.samples) || !number(end.observations) || !number(end.changes) || !number(time) ||
                    !later(time) || !fixed(end.picture) || !fixed(end.state) ||
                    end.samples != recording.samples.size()) {
                    return false;
                }
                for (std::uint64_t& file : end.files) {
                    if (!fixed(file)) {
                        return false;
                    }
                }
                end.time = lasttime;
                recording.end = end;
                ended = true;
                break;
            }
            default:
                return false;
            }
        }
        return true;
    }
};

// True means at least one whole chunk was read; `note` then says where reading stopped early, and
// is empty if the file was read to its end. On false, `error` holds the reason and `note` is
// empty. The recording is reset first, whatever the result.
bool read(const unsigned char* bytes, std::size_t size, Recording& recording, std::string& error, std::string& note)
{
    recording = Recording{};
    note.clear();
    if (size == 0) {
        error = "empty, not a replay";
        return false;
    }
    if (size < sizeof magic || std::memcmp(bytes, magic, sizeof magic) != 0) {
        error = "not a replay";
        return false;
    }
    if (size < headersize) {
        error = "cut short before its first whole record";
        return false;
    }
    const std::uint32_t fileversion = get32(bytes + sizeof magic);
    if (fileversion != version) {
        error = "a replay of format version " + std::to_string(fileversion) +
                ", which this program cannot read (it reads version " + std::to_string(version) + ")";
        return false;
    }

    Reader reader{recording};
    std::vector<unsigned char> records;
    std::size_t at = headersize;
    bool whole = false;
    while (at < size) {
        // The offset of the chunk's head, even when the damage lies deeper inside the chunk.
        const std::string where = "at byte " + std::to_string(at);
        if (size - at < chunkhead) {
            note = "cut short " + where;
            break;
        }
        const std::uint32_t packed = get32(bytes + at);
        const std::uint32_t unpacked = get32(bytes + at + 4);
        if (packed == 0 || packed > largestchunk || unpacked == 0 || unpacked > largestrecords) {
            note = "damaged " + where;
            break;
        }
        if (size - at - chunkhead < packed) {
            note = "cut short " + where;
            break;
        }
        records.resize(unpacked);
        uLongf produced = unpacked;
        uLong consumed = packed;
        // Both lengths come back as what was really produced and used, so a chunk with spare bytes
        // after its compressed data is also refused below.
        const int status = uncompress2(records.data(), &produced, bytes + at + chunkhead, &consumed);
        const Reader::Mark before = reader.mark();
        // The records are applied only if unpacking gave exactly the stated sizes.
        if (status != Z_OK || produced != unpacked || consumed != packed || !reader.records(records.data(), unpacked)) {
            reader.restore(before);
            note = "damaged " + where;
            break;
        }
        whole = true;
        at += chunkhead + packed;
    }
    if (!whole) {
        // With no whole chunk there is nothing to replay, so a note of damage becomes the error. A
        // cut first chunk, or a file that ends after its header, gets the general message.
        error = note.rfind("damaged", 0) == 0 ? note : "cut short before its first whole record";
        note.clear();
        return false;
    }
    return true;
}

// Passing an earlier result as `start` continues that hash, as if the two byte runs were one. The
// multiplication is meant to wrap at 64 bits.
std::uint64_t hash(const unsigned char* bytes, std::size_t size, std::uint64_t start)
{
    std::uint64_t value = start;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value ^ bytes[i]) * 1099511628211ull;
    }
    return value;
}

// The state is hashed ahead of the contents, so two files without bytes but with different states
// get different hashes.
std::uint64_t hash(const GameFile& file)
{
    const auto state = static_cast<unsigned char>(file.state);
    return hash(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(), hash(&state, 1));
}

} // namespace replay
