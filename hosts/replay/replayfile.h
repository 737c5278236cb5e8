#pragma once
// The replay file: what a recorded run depends on and the checkpoints that prove a replay of it,
// as records in compressed chunks that are each whole on their own, so that a file cut short by a
// crash still reads up to its last whole chunk. docs/replay.md describes the bytes.
//
// A file is decoded as its bytes come, a chunk at a time, into records in the order of the run: it
// is never held whole, so a file of any size, or a stream that is still growing, takes no more
// memory than its largest chunk, and a replay can run on the records as they arrive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace replay {

inline constexpr std::uint32_t version = 1;
inline constexpr std::size_t headersize = 16;

// The game's files, in the order the file names them.
inline constexpr std::size_t gamefiles = 3;
inline constexpr const char* gamefilenames[gamefiles] = {"TUMBLIX.SET", "TUMBLIX.HI", "ALPHA.SET"};
// The game reads far less of each; a longer file is kept as its first this many bytes.
inline constexpr std::size_t largestgamefile = 65536;

// The size of records at which a writer's user cuts them into a chunk.
inline constexpr std::size_t chunkrecords = 64 * 1024;

// What a reader takes, from what a recorder writes with a margin. The largest chunk a recorder
// writes is its first, holding the three files whole (192 KiB); it cuts the others at chunkrecords,
// and a record takes a byte at the least.
inline constexpr std::uint32_t largestchunk = 1u << 20;   // a chunk's compressed bytes
inline constexpr std::uint32_t largestrecords = 1u << 20; // its records' bytes
inline constexpr std::uint32_t mostrecords = 1u << 18;    // its records
// Clock readings in a row that are not later than the latest before them. The game reads the
// clock a handful of times between two waits, and the clock moves while the game waits.
inline constexpr unsigned moststill = 64;

struct GameFile {
    enum class State : std::uint8_t { missing, present, unreadable }; // unreadable: there, not a file
    State state = State::missing;
    std::string bytes;

    bool operator==(const GameFile&) const = default;
};

struct Key {
    std::uint64_t observation = 0; // the first keyboard observation that saw it
    std::uint64_t time = 0;        // when it came, in input-clock counts: for pacing only
    std::uint8_t character = 0;
    std::uint8_t code = 0;

    bool operator==(const Key&) const = default;
};

// Where and how the run ended: the position in its inputs and in its drawing, and what it left.
struct End {
    std::uint64_t samples = 0;
    std::uint64_t observations = 0;
    std::uint64_t changes = 0;
    std::uint64_t time = 0;
    std::uint64_t picture = 0;
    std::uint64_t state = 0;
    std::array<std::uint64_t, gamefiles> files{};

    bool operator==(const End&) const = default;
};

// One record of a run, in the order the run took its inputs.
struct Record {
    enum class Kind : std::uint8_t { begin, file, calendar, sample, key, checkpoint, end };
    Kind kind = Kind::sample;
    std::uint64_t counts = 0;             // begin: the host's time as the run began; sample: the clock reading
    std::int64_t seconds = 0;             // calendar: seconds since 1970
    std::size_t index = 0;                // file: which of gamefilenames
    GameFile file;                        // file
    Key key;                              // key
    std::uint64_t picture = 0, state = 0; // checkpoint: taken at the clock reading just before it
    End end;                              // end

    bool operator==(const Record&) const = default;
};

// Records in the order they happen, cut into chunks on request.
class Writer {
public:
    static std::string header();

    void begin(std::uint64_t counts);
    void file(std::size_t index, const GameFile& file);
    void calendar(std::int64_t seconds);
    void sample(std::uint64_t counts);
    void key(const Key& key);
    // At the clock reading just recorded.
    void checkpoint(std::uint64_t picture, std::uint64_t state);
    void end(const End& end);
    // Any of the above.
    void record(const Record& record);

    std::size_t pending() const { return records.size(); }
    // What is pending as one compressed chunk; empty when nothing is.
    std::string chunk();

private:
    void varint(std::uint64_t value);
    void head(unsigned kind);
    void fixed(std::uint64_t value);
    std::uint64_t sincelast(std::uint64_t time);

    std::string records;
    std::uint64_t lastsample = 0;
    std::uint64_t lasttime = 0;
    std::uint64_t lastobservation = 0;
};

// A whole replay file of `records`, cut into chunks as a recorder cuts them.
std::string encode(const std::vector<Record>& records);

// Decodes a replay file as its bytes come. feed() gives it the next bytes, any number at a time,
// and close() says that no more will come; next() gives the records as whole chunks make them
// available. It keeps no more than one chunk of the file, and checks every chunk whole before it
// gives any of its records: a chunk that does not decode, or whose records break the rules, gives
// none.
class Decoder {
public:
    enum class Result {
        record,   // one more record
        more,     // none until more bytes have come
        finished, // after close(): no more; ended() says whether the run's end came
        failed,   // no more: error() says why
    };

    void feed(const unsigned char* bytes, std::size_t size);
    void close();
    Result next(Record& record);

    bool ended() const { return rules.ended; }
    // Why decoding failed, on one line without the file's name: "not a replay", "damaged at byte
    // 1234", bytes after the end, a newer version.
    const std::string& error() const { return problem; }
    // When a file finished without its end in the middle of a chunk: where ("cut short at byte
    // 1234"). Empty when it stopped between two chunks.
    const std::string& cut() const { return cutnote; }

private:
    enum class Stage { header, chunks, records, over, failed };

    // What the rules of records need to know of those before.
    struct Rules {
        bool begun = false;
        bool running = false; // past the start and the files it began with
        bool ended = false;
        bool aftersample = false;
        std::array<bool, gamefiles> seenfile{};
        std::uint64_t samples = 0;
        std::uint64_t lastsample = 0;
        std::uint64_t latest = 0; // the latest clock reading
        unsigned still = 0;       // readings in a row not later than it
        std::uint64_t lasttime = 0;
        std::uint64_t lastobservation = 0;
    };
    // Decodes the record at `at` of `bytes`; false when there is none whole or it breaks a rule.
    static bool parse(const unsigned char* bytes, std::size_t size, std::size_t& at, Rules& rules, Record& record);

    std::size_t available() const { return input.size() - taken; }
    const unsigned char* here() const { return input.data() + taken; }
    void consume(std::size_t count);
    Result fail(const std::string& why);
    Result header();
    Result chunk();
    std::string where() const { return "at byte " + std::to_string(offset); }

    Stage stage = Stage::header;
    bool closed = false;
    bool anychunk = false;
    std::vector<unsigned char> input; // bytes fed and not yet taken, from `taken` on
    std::size_t taken = 0;
    std::uint64_t offset = 0; // in the file, of the first byte not yet taken
    std::vector<unsigned char> records;
    std::size_t at = 0; // in records
    Rules rules;
    std::string problem;
    std::string cutnote;
};

// The records of a recorded run as a replay takes them, one by one and only as it needs them: from
// a file read a piece at a time, or from a stream still coming in, whose source then waits in
// fetch() until the next record has come.
class Source {
public:
    enum class Ending { open, whole, cut, broken };

    virtual ~Source() = default;

    // The next record, not taken yet; null when there are no more, for good.
    const Record* peek() { return holding ? &ahead : fill(); }
    // The same if it has come: null at once, without waiting, when a stream still coming has not
    // brought the next record yet (a file's are always there). Null also when there are no more.
    const Record* peekcome() { return holding || over || ready() ? peek() : nullptr; }
    void take() { holding = false; }
    // Once peek() gave null: how the records ended (whole: with the run's end and nothing after;
    // cut: without the end, as a crash leaves them; broken: damaged or unreadable), and why, on one
    // line without the file's name ("cut short at byte 1234", "damaged at byte 1234"; empty for a
    // recording whole or cut where a chunk ended).
    Ending ending() const { return how; }
    const std::string& why() const { return said; }

protected:
    // The next record; false when there is none, having said how they ended with finish().
    virtual bool fetch(Record& record) = 0;
    // Whether fetch() would return at once.
    virtual bool ready() { return true; }
    void finish(Ending ending, std::string why);

private:
    const Record* fill();

    Record ahead;
    bool holding = false;
    bool over = false;
    Ending how = Ending::open;
    std::string said;
};

// Records decoded from bytes as `read` gives them: up to `size` bytes put at `into`, and how many,
// 0 when there are no more, or -1 with errno when they cannot be read. For a stream still growing,
// `read` waits until some bytes have come.
class DecodingSource : public Source {
public:
    using Read = std::function<std::ptrdiff_t(unsigned char* into, std::size_t size)>;
    explicit DecodingSource(Read read) : read(std::move(read)) {}

protected:
    bool fetch(Record& record) override;

private:
    Read read;
    Decoder decoder;
    std::vector<unsigned char> piece;
};

// FNV-1a, 64 bits: the checkpoints' hash.
std::uint64_t hash(const unsigned char* bytes, std::size_t size, std::uint64_t start = 14695981039346656037ull);
// A game file as the end of a run checks it.
std::uint64_t hash(const GameFile& file);

} // namespace replay
