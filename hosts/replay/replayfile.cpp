/*
 * Turns a run's records into a compact byte stream and back again. Writer packs records as
 * differences from the previous clock reading, time and observation, and cuts them into deflated
 * chunks behind a short header. Decoder takes bytes in pieces of whatever size, works through its
 * stages (header, chunks, records, then over or failed), and hands records out one at a time with
 * their absolute values restored. Both sides keep the same running totals, so chunks make sense
 * only in order, from the first one on. DecodingSource joins a reader of bytes to a Decoder and
 * turns its results into how the source ended.
 */
#include "hosts/replay/replayfile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "hosts/replay/deflate.h"

namespace replay {

namespace {

constexpr unsigned char magic[12] = {0x89, 'T', 'U', 'M', 'B', 'L', 'I', 'X', '\r', '\n', 0x1A, '\n'};
// Two little-endian 32-bit sizes open a chunk: its deflated bytes, then the bytes they inflate to.
constexpr std::size_t chunkhead = 8;
// Times and counts stay far below this, so sums of them never wrap.
constexpr std::uint64_t largestcount = std::uint64_t{1} << 62;

// These values go into the stream, so their order is part of the format: a kind put in the middle
// would change what existing replays mean.
enum Kind : unsigned { beginkind, filekind, calendarkind, keykind, checkpointkind, endkind };

// Folds the sign into the lowest bit so small steps back stay as short as small steps forward: 3
// becomes 6, -3 becomes 5.
std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    // The lowest bit picks the mask: for 5 it is 2 ^ -1, which is -3; for 6 it is 3 ^ 0, which is
    // 3.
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
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Seven bits a byte, the lowest first; the top bit says another byte follows.
template <typename Bytes> void putvarint(Bytes& out, std::uint64_t value)
{
    using Byte = typename Bytes::value_type;
    // 300 goes out as 0xAC 0x02: its low seven bits with the top bit set, then the 2 that is left.
    // Zero still takes one byte.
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
        // The tenth byte has room for bit 63 alone, so anything above 1 there would be lost off
        // the top.
        if (shift == 63 && part > 1) {
            return false;
        }
        value |= part << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// Nothing of the record before stays in one given again: a file's bytes, copied along with every
// record after it, would take memory without end. Field by field, for speed: every record comes
// through here.
void clear(Record& record)
{
    record.counts = 0;
    record.seconds = 0;
    record.index = 0;
    record.file.state = GameFile::State::missing;
    record.file.bytes.clear();
    record.key = {};
    record.picture = record.state = 0;
    record.end = {};
}

} // namespace

// --- Writing

std::string Writer::header()
{
    std::string out(reinterpret_cast<const char*>(magic), sizeof magic);
    put32(out, version);
    return out;
}

void Writer::varint(std::uint64_t value)
{
    putvarint(records, value);
}

void Writer::head(unsigned kind)
{
    // The low bit marks a head as a kind and not a clock reading: keykind, 3, is written as 7.
    varint(std::uint64_t{kind} << 1 | 1);
}

void Writer::fixed(std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        records += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// Times other than clock readings only pace a replay; one that would go back is taken as now.
std::uint64_t Writer::sincelast(std::uint64_t time)
{
    const std::uint64_t delta = time > lasttime ? time - lasttime : 0;
    lasttime += delta;
    return delta;
}

void Writer::begin(std::uint64_t counts)
{
    head(beginkind);
    varint(counts);
    // Both bases start here, as the decoder's do when it meets this record; the first difference
    // on each side is counted from the same number.
    lastsample = counts;
    lasttime = counts;
}

void Writer::file(std::size_t index, const GameFile& file)
{
    head(filekind);
    records += static_cast<char>(index);
    records += static_cast<char>(file.state);
    // A file that isn't present is written with no bytes whatever it holds, since the decoder
    // refuses a length other than zero for it.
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
    // A reading 300 counts after the last gives 600 from zigzag and 1200 as the head, two bytes in
    // all. A reading that goes back wraps in the unsigned subtraction and comes out negative
    // through the cast.
    varint(zigzag(static_cast<std::int64_t>(counts - lastsample)) << 1);
    lastsample = counts;
    // The time kept for keys and the end moves only forward, even when the clock reading doesn't;
    // parse() follows the same rule.
    if (counts > lasttime) {
        lasttime = counts;
    }
}

void Writer::key(const Key& key)
{
    head(keykind);
    // Observations are stored as unsigned steps, so one lower than the last is raised to it;
    // otherwise the difference would wrap to a huge number.
    const std::uint64_t observation = key.observation > lastobservation ? key.observation : lastobservation;
    varint(observation - lastobservation);
    lastobservation = observation;
    varint(sincelast(key.time));
    records += static_cast<char>(key.character);
    records += static_cast<char>(key.code);
}

void Writer::checkpoint(std::uint64_t picture, std::uint64_t state)
{
    head(checkpointkind);
    fixed(picture);
    fixed(state);
}

// Writes a decoded record again through the method for its kind. Records hold absolute values, so
// the differences are worked out afresh against this writer's own totals.
void Writer::record(const Record& record)
{
    switch (record.kind) {
    case Record::Kind::begin:
        begin(record.counts);
        break;
    case Record::Kind::file:
        file(record.index, record.file);
        break;
    case Record::Kind::calendar:
        calendar(record.seconds);
        break;
    case Record::Kind::sample:
        sample(record.counts);
        break;
    case Record::Kind::key:
        key(record.key);
        break;
    case Record::Kind::checkpoint:
        checkpoint(record.picture, record.state);
        break;
    case Record::Kind::end:
        end(record.end);
        break;
    }
}

void Writer::end(const End& end)
{
    // The order of the fields is the one parse() reads them in; the two must change together.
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
    // No records means no chunk: the decoder takes a chunk with a size of zero as damaged.
    if (records.empty()) {
        return {};
    }
    const std::string packed = deflate(records);
    std::string out;
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(records.size()));
    out += packed;
    // The records go but the running totals stay, so the next chunk carries on from this one's
    // last values.
    records.clear();
    return out;
}

std::string encode(const std::vector<Record>& records)
{
    std::string out = Writer::header();
    Writer writer;
    for (const Record& record : records) {
        writer.record(record);
        // Looked at after a whole record, so a chunk may pass chunkrecords by part of one but
        // never splits a record.
        if (writer.pending() >= chunkrecords) {
            out += writer.chunk();
        }
    }
    return out + writer.chunk();
}

// --- Reading

void Decoder::feed(const unsigned char* bytes, std::size_t size)
{
    // After a failure nothing will be decoded again, so further bytes are dropped instead of
    // piling up.
    if (stage != Stage::failed) {
        input.insert(input.end(), bytes, bytes + size);
    }
}

void Decoder::close()
{
    closed = true;
}

void Decoder::consume(std::size_t count)
{
    // `taken` is a place in the buffer and starts again when the buffer is trimmed; `offset`
    // counts from the start of the stream and doesn't go back, so messages can name a byte by it.
    taken += count;
    offset += count;
    // What is taken goes once it is most of what is kept, so a long stream takes no more room.
    if (taken > 65536 && taken * 2 > input.size()) {
        // With 70000 taken of 100000, the 30000 left move to the front. Moving no more than was
        // taken keeps the cost of copying in step with the bytes read.
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(taken));
        taken = 0;
    }
}

// Ends decoding for good: the stage stays failed, the buffers give up their memory, and later
// calls of next() return failed again. It returns the result so that callers can pass it straight
// on.
Decoder::Result Decoder::fail(const std::string& why)
{
    stage = Stage::failed;
    problem = why;
    input.clear();
    input.shrink_to_fit();
    records.clear();
    records.shrink_to_fit();
    return Result::failed;
}

// Only the header tells whether this is a replay at all: nothing after it is read for that.
Decoder::Result Decoder::header()
{
    const std::size_t have = available();
    // Compares as many bytes as have come, so something that isn't a replay is refused on its
    // first wrong byte without waiting for the rest.
    if (have > 0 && std::memcmp(here(), magic, have < sizeof magic ? have : sizeof magic) != 0) {
        return fail("not a replay");
    }
    if (have < headersize) {
        if (!closed) {
            return Result::more;
        }
        return fail(have == 0 ? "empty, not a replay" : "cut short before its first whole record");
    }
    const std::uint32_t fileversion = get32(here() + sizeof magic);
    if (fileversion != version) {
        return fail("a replay of format version " + std::to_string(fileversion) +
                    ", which this program cannot read (it reads version " + std::to_string(version) + ")");
    }
    consume(headersize);
    stage = Stage::chunks;
    // No record has been filled in yet: this result only tells next() to go on to the new stage.
    return Result::record;
}

// Decodes the next chunk whole and checks its records, when all of it is there.
Decoder::Result Decoder::chunk()
{
    // For input that closed inside or before a chunk. With no whole chunk before it there is
    // nothing to replay, so it fails; otherwise what was decoded stands, and a note is left only
    // if part of a chunk remains.
    const auto cutshort = [&] {
        if (!anychunk) {
            return fail("cut short before its first whole record");
        }
        if (available() > 0) {
            cutnote = "cut short " + where();
        }
        stage = Stage::over;
        return Result::finished;
    };
    if (available() < chunkhead) {
        return closed ? cutshort() : Result::more;
    }
    const std::uint32_t packed = get32(here());
    const std::uint32_t unpacked = get32(here() + 4);
    // The sizes come from the stream, so they are held to their limits before any waiting for that
    // many bytes or making room for them.
    if (packed == 0 || packed > largestchunk || unpacked == 0 || unpacked > largestrecords) {
        return fail("damaged " + where());
    }
    // The subtraction can't wrap, as at least chunkhead bytes are known to be there.
    if (available() - chunkhead < packed) {
        return closed ? cutshort() : Result::more;
    }
    records.resize(unpacked);
    if (!inflate(here() + chunkhead, packed, records)) {
        return fail("damaged " + where());
    }
    // All of it or none: the records go out only once every one has been found whole and sound.
    Rules trial = rules;
    Record record;
    std::size_t count = 0;
    for (std::size_t place = 0; place < unpacked; ++count) {
        // A record takes at least its head byte, so `place` moves on each time round; the count
        // also stops a chunk packed with more than mostrecords tiny records.
        if (count == mostrecords || !parse(records.data(), unpacked, place, trial, record)) {
            return fail("damaged " + where());
        }
    }
    consume(chunkhead + packed);
    anychunk = true;
    at = 0;
    stage = Stage::records;
    return Result::record;
}

Decoder::Result Decoder::next(Record& record)
{
    for (;;) {
        Result result = Result::record;
        switch (stage) {
        case Stage::header:
            result = header();
            break;
        case Stage::chunks:
            result = chunk();
            break;
        case Stage::records:
            clear(record);
            // The result needs no look: chunk() has already parsed these same bytes from the same
            // rules, on a copy. This pass moves the real rules on.
            parse(records.data(), records.size(), at, rules, record);
            // The stage changes along with the chunk's last record, so the next call doesn't parse
            // past the end of the records.
            if (at == records.size()) {
                stage = rules.ended ? Stage::over : Stage::chunks;
            }
            return Result::record;
        case Stage::over:
            // A recording cut short also gets here with bytes left, the part of its last chunk;
            // only after a recorded end are they an error.
            if (available() > 0 && rules.ended) {
                return fail("bytes after its end, from byte " + std::to_string(offset));
            }
            // Even after the end record it asks for more until the input is closed, so that bytes
            // following the end are noticed.
            return closed ? Result::finished : Result::more;
        case Stage::failed:
            return Result::failed;
        }
        if (result != Result::record) {
            return result;
        }
    }
}

// Reads one record at `at`, moving `at` and `rules` past it. On false both may be partly changed,
// which is why chunk() tries it on a copy first.
bool Decoder::parse(const unsigned char* bytes, std::size_t size, std::size_t& at, Rules& rules, Record& record)
{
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
    const auto later = [&](std::uint64_t delta) {
        // The first test keeps the subtraction in the second from wrapping. Together they hold the
        // time below largestcount.
        if (delta >= largestcount || rules.lasttime >= largestcount - delta) {
            return false;
        }
        rules.lasttime += delta;
        return true;
    };
    std::uint64_t head = 0;
    // The first record must be the beginning, whose head is 1, and nothing may come after the end.
    if (!number(head) || rules.ended || (!rules.begun && head != (beginkind << 1 | 1))) {
        return false;
    }
    // Cleared for whatever record this is and set again by a clock reading alone, so a checkpoint
    // counts only directly after one, and a second in a row is refused.
    const bool aftersample = rules.aftersample;
    rules.aftersample = false;
    if ((head & 1) == 0) {
        // A step back past zero wraps to a huge number, which the limit below refuses: 5 with a
        // step of -6 gives 2^64 - 1.
        const std::uint64_t counts = rules.lastsample + static_cast<std::uint64_t>(unzigzag(head >> 1));
        if (counts >= largestcount) {
            return false;
        }
        // `latest` is the highest reading so far. Readings that don't pass it are allowed, but no
        // more than moststill in a row; one that does starts the count again.
        if (counts > rules.latest) {
            rules.latest = counts;
            rules.still = 0;
        } else if (++rules.still > moststill) {
            return false;
        }
        record.kind = Record::Kind::sample;
        record.counts = counts;
        rules.lastsample = counts;
        rules.lasttime = counts > rules.lasttime ? counts : rules.lasttime;
        rules.running = true;
        rules.aftersample = true;
        ++rules.samples;
        return true;
    }
    const unsigned kind = static_cast<unsigned>(head >> 1);
    if (kind != beginkind && kind != filekind) {
        rules.running = true;
    }
    switch (kind) {
    case beginkind: {
        std::uint64_t counts = 0;
        if (rules.begun || !number(counts) || counts >= largestcount) {
            return false;
        }
        rules.begun = true;
        rules.lastsample = rules.latest = rules.lasttime = counts;
        record.kind = Record::Kind::begin;
        record.counts = counts;
        return true;
    }
    case filekind: {
        // Only as the run begins: a replay seeds its folder with them before the game starts.
        std::uint64_t length = 0;
        if (rules.running || size - at < 2) {
            return false;
        }
        const unsigned index = bytes[at];
        const unsigned state = bytes[at + 1];
        at += 2;
        // The index is tested before it is used on seenfile, and the length is compared with what
        // is left after its own varint has been read.
        if (index >= gamefiles || rules.seenfile[index] || state > 2 || !number(length) || length > largestgamefile ||
            length > size - at || (state != static_cast<unsigned>(GameFile::State::present) && length != 0)) {
            return false;
        }
        rules.seenfile[index] = true;
        record.kind = Record::Kind::file;
        record.index = index;
        record.file.state = static_cast<GameFile::State>(state);
        record.file.bytes.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        return true;
    }
    case calendarkind: {
        std::uint64_t value = 0;
        if (!number(value)) {
            return false;
        }
        record.kind = Record::Kind::calendar;
        record.seconds = unzigzag(value);
        return true;
    }
    case keykind: {
        std::uint64_t observation = 0;
        std::uint64_t time = 0;
        if (!number(observation) || !number(time) || size - at < 2 || observation >= largestcount ||
            rules.lastobservation >= largestcount - observation || !later(time)) {
            return false;
        }
        rules.lastobservation += observation;
        record.kind = Record::Kind::key;
        // The key gets the totals, not the steps stored for it.
        record.key = {rules.lastobservation, rules.lasttime, bytes[at], bytes[at + 1]};
        at += 2;
        return true;
    }
    case checkpointkind:
        // Taken at the clock reading it follows, so it is compared there.
        record.kind = Record::Kind::checkpoint;
        return aftersample && fixed(record.picture) && fixed(record.state);
    case endkind: {
        End& end = record.end;
        std::uint64_t time = 0;
        // The recorded count of clock readings must equal the number decoded, so an end that
        // doesn't belong to these records is refused.
        if (!number(end.samples) || !number(end.observations) || !number(end.changes) || !number(time) ||
            !later(time) || !fixed(end.picture) || !fixed(end.state) || end.samples != rules.samples) {
            return false;
        }
        for (std::uint64_t& file : end.files) {
            if (!fixed(file)) {
                return false;
            }
        }
        end.time = rules.lasttime;
        // Nothing follows it, in its chunk or after.
        if (at != size) {
            return false;
        }
        rules.ended = true;
        record.kind = Record::Kind::end;
        return true;
    }
    default:
        return false;
    }
}

// --- Sources of records

const Record* Source::fill()
{
    // Once fetch() has returned false it isn't asked again here, and null is the answer from then
    // on.
    if (!over) {
        holding = fetch(ahead);
        over = !holding;
    }
    return holding ? &ahead : nullptr;
}

// How the records ended and why; fetch() calls it before returning false.
void Source::finish(Ending ending, std::string why)
{
    how = ending;
    said = std::move(why);
}

namespace {

// As much as is read from a file at a time.
constexpr std::size_t piecesize = 65536;

} // namespace

bool DecodingSource::fetch(Record& record)
{
    for (;;) {
        switch (decoder.next(record)) {
        case Decoder::Result::record:
            return true;
        case Decoder::Result::finished:
            // The decoder finishes both at a recorded end and where the bytes just stop; whether
            // it saw the end record tells the two apart.
            finish(decoder.ended() ? Ending::whole : Ending::cut, decoder.cut());
            return false;
        case Decoder::Result::failed:
            finish(Ending::broken, decoder.error());
            return false;
        case Decoder::Result::more:
            break;
        }
        piece.resize(piecesize);
        const std::ptrdiff_t got = read(piece.data(), piece.size());
        if (got < 0) {
            // The cause is taken from errno, so a read() that returns a negative count has to
            // leave it set.
            finish(Ending::broken, std::string("cannot be read: ") + std::strerror(errno));
            return false;
        }
        if (got == 0) {
            // The loop goes round once more after this: only the decoder can tell whether stopping
            // here is a whole recording, one cut short or a failure.
            decoder.close();
        } else {
            decoder.feed(piece.data(), static_cast<std::size_t>(got));
        }
    }
}

// Each byte is mixed in before the multiplication, so the order of bytes matters; overflow simply
// wraps. Passing one hash as the `start` of the next chains them as if their bytes lay end to end,
// and no bytes give `start` back.
std::uint64_t hash(const unsigned char* bytes, std::size_t size, std::uint64_t start)
{
    std::uint64_t value = start;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value ^ bytes[i]) * 1099511628211ull;
    }
    return value;
}

std::uint64_t hash(const GameFile& file)
{
    const auto state = static_cast<unsigned char>(file.state);
    // The state is hashed ahead of the bytes, so a missing file and a present but empty one don't
    // hash alike.
    return hash(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(), hash(&state, 1));
}

} // namespace replay
