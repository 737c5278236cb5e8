#pragma once
// The replay file: what a recorded run depends on and the checkpoints that prove a replay of it,
// as records in compressed chunks that are each whole on their own, so that a file cut short by a
// crash still reads up to its last whole chunk. docs/replay.md describes the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

struct GameFile {
    enum class State : std::uint8_t { missing, present, unreadable }; // unreadable: there, not a file
    State state = State::missing;
    std::string bytes;

    bool operator==(const GameFile&) const = default;
};

struct Key {
    std::uint64_t observation; // the first keyboard observation that saw it
    std::uint64_t time;        // when it came, in input-clock counts: for pacing only
    std::uint8_t character;
    std::uint8_t code;
};

struct Checkpoint {
    std::uint64_t samples; // taken as the game was given this many clock readings
    std::uint64_t picture;
    std::uint64_t state;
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
};

// The clock readings in order, kept as the small deltas they are stored as.
class Samples {
public:
    // Readings are kept as deltas from `counts` on; this empties the list.
    void start(std::uint64_t counts);
    void add(std::uint64_t counts);
    std::uint64_t size() const { return count; }

    class Cursor {
    public:
        explicit Cursor(const Samples& samples) : samples(&samples), value(samples.base) {}
        bool more() const { return taken < samples->count; }
        std::uint64_t next(); // only while more()
        std::uint64_t taken = 0;

    private:
        const Samples* samples;
        std::size_t at = 0;
        std::uint64_t value;
    };

private:
    friend struct Reader;
    std::vector<unsigned char> deltas;
    std::uint64_t count = 0;
    std::uint64_t base = 0;
    std::uint64_t previous = 0;
};

struct Recording {
    std::uint64_t begin = 0; // the host's time as the run began, in input-clock counts
    std::array<GameFile, gamefiles> files;
    std::vector<std::int64_t> calendar;
    Samples samples;
    std::vector<Key> keys;
    std::vector<Checkpoint> checkpoints;
    std::optional<End> end; // none when the recording run was cut short
};

// The size of records at which a writer's user cuts them into a chunk.
inline constexpr std::size_t chunkrecords = 64 * 1024;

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

// A whole replay file holding `recording`, its keys placed among the clock readings by their times.
std::string encode(const Recording& recording);

// Reads a replay file from its bytes. False with `error` (one line, no file name) when it holds
// no whole record. A damaged or cut short tail after whole records leaves `note` saying so.
bool read(const unsigned char* bytes, std::size_t size, Recording& recording, std::string& error, std::string& note);

// FNV-1a, 64 bits: the checkpoints' hash.
std::uint64_t hash(const unsigned char* bytes, std::size_t size, std::uint64_t start = 14695981039346656037ull);
// A game file as the end of a run checks it.
std::uint64_t hash(const GameFile& file);

} // namespace replay
