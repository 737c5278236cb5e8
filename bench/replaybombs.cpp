// Writes replay files that cost a reader far more than their size, for bench/replay-bombs.sh: each is
// a file a recorder never writes, made of chunks whose records decode to the most a reader takes.
//
//   keys.rpl      about 785 KB of compressed key records, all for the game's first look at the
//                 keyboard
//   still.rpl     about 1 MB of compressed clock readings that never move
//   creeping.rpl  about 1 MB of compressed clock readings, each one count later than the one
//                 before: a game some 250 million readings long, and sound as far as the records go
//   paced.rpl     about 1 MB of compressed clock readings 10 ms apart: a game in the main menu
//                 some days of game time long
//
// Usage: replaybombs FOLDER

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "hosts/replay/replayfile.h"

namespace {

constexpr std::uint64_t start = 1000;
constexpr std::uint64_t tenmilliseconds = 11932; // input-clock counts

// The header and the run's beginning, without any of the game's files; with `race`, the keys that
// start a two-player race from the main menu, which then runs on without a key for as long as the
// clock readings go (the players' games end and wait at their banners).
std::string beginning(bool race)
{
    replay::Writer writer;
    writer.begin(start);
    for (std::size_t i = 0; i < replay::gamefiles; ++i) {
        writer.file(i, {});
    }
    writer.calendar(0);
    if (race) {
        writer.key({1, start, 0, 80}); // Down
        writer.key({1, start, 13, 0}); // Enter
    }
    return replay::Writer::header() + writer.chunk();
}

// Chunks of the records `add` gives, each cut at the most records a reader takes, until the
// file is `size` bytes or more. From the second on, each chunk is the one before again, as its
// records are the same differences from the last one's: it is compressed once.
std::string bomb(std::size_t size, bool race, const std::function<void(replay::Writer&)>& add)
{
    replay::Writer writer;
    const auto next = [&] {
        for (std::size_t records = 0; records < replay::mostrecords && writer.pending() + 64 < replay::largestrecords;
             ++records) {
            add(writer);
        }
        return writer.chunk();
    };
    std::string file = beginning(race) + next();
    const std::string again = next();
    while (file.size() < size) {
        file += again;
    }
    return file;
}

bool save(const std::string& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "replaybombs: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%-13s %9zu bytes\n", name, bytes.size());
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: replaybombs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string keys = bomb(785'000, false, [](replay::Writer& w) { w.key({1, start, 'A', 0}); });
    std::uint64_t still = start;
    const std::string stillclock = bomb(1'000'000, false, [&](replay::Writer& w) { w.sample(still); });
    std::uint64_t creeping = start;
    const std::string creepingclock = bomb(1'000'000, true, [&](replay::Writer& w) { w.sample(++creeping); });
    std::uint64_t paced = start;
    const std::string pacedclock =
        bomb(1'000'000, true, [&](replay::Writer& w) { w.sample(paced += tenmilliseconds); });
    const bool saved = save(folder, "keys.rpl", keys) && save(folder, "still.rpl", stillclock) &&
                       save(folder, "creeping.rpl", creepingclock) && save(folder, "paced.rpl", pacedclock);
    return saved ? 0 : 1;
}
