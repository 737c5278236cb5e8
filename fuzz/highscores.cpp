// TUMBLIX.HI: the input is a score, a level and the keys of a name entry, then the file (flag bit 0
// set: no file at all). It goes through what the end of a game does with it, checked against the
// bytes: the view, every rank lookup, insertion, the name entry and the name written. The file keeps
// its size (90 bytes, or what it had beyond them), and score, name and level stand at their rank.

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fresh.h"
#include "game/furniture.h"
#include "game/highscore.h"
#include "game/settings.h"
#include "game/tumblix.h"
#include "hosts/headless/virtualhost.h"

namespace {

constexpr const char* hi = "TUMBLIX.HI";
constexpr std::size_t tablesize = 90;

struct Entry {
    std::string name; // up to the zero byte, at most four bytes
    std::int32_t score;
    std::int8_t level;
};

// The table as the game reads it: a short file as if the default table's bytes followed it.
Entry entry(const std::string& file, int rank)
{
    unsigned char bytes[9] = {'T', 'U', 'M', 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 9; ++i) {
        const std::size_t at = static_cast<std::size_t>(rank - 1) * 9 + i;
        if (at < file.size()) {
            bytes[i] = static_cast<unsigned char>(file[at]);
        }
    }
    Entry e;
    e.name.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), 4));
    e.score = static_cast<std::int32_t>(std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 |
                                        std::uint32_t{bytes[6]} << 16 | std::uint32_t{bytes[7]} << 24);
    e.level = static_cast<std::int8_t>(bytes[8]);
    return e;
}

bool same(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.score == b.score && a.level == b.level;
}

// The rank a score takes: that of the first entry it is not below, or 0 when it is below all ten.
int rankof(const std::string& file, std::int32_t score)
{
    for (int rank = 1; rank <= 10; ++rank) {
        if (score >= entry(file, rank).score) {
            return rank;
        }
    }
    return 0;
}

std::string table()
{
    std::string bytes;
    require(getfile(hi, bytes), "the table has gone");
    return bytes;
}

void lookups(const std::string& file, std::int32_t extra)
{
    const std::int32_t probes[] = {INT32_MIN, -1, 0, 1, INT32_MAX, extra};
    for (std::int32_t score : probes) {
        require(checkhighscore(score) == rankof(file, score), "a rank differs from the table's");
    }
    for (int rank = 1; rank <= 10; ++rank) {
        const std::int32_t stored = entry(file, rank).score;
        for (std::int64_t score = std::int64_t{stored} - 1; score <= std::int64_t{stored} + 1; ++score) {
            if (score >= INT32_MIN && score <= INT32_MAX) {
                const auto s = static_cast<std::int32_t>(score);
                require(checkhighscore(s) == rankof(file, s), "a rank differs from the table's");
            }
        }
    }
    require(table() == file, "a lookup changed the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t flags = input.byte();
    const std::int32_t score = input.int32();
    const auto level = static_cast<std::int8_t>(input.byte());
    const std::string keys = input.bytes(12);
    const std::string start = input.rest();

    pc::VirtualHost host(0);
    freshstart(host);
    loadsetup(); // the default keys, for the name entry
    if ((flags & 1) == 0) {
        putfile(hi, reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
    }

    displayhighscore(109);
    const std::string before = table();
    require((flags & 1) == 0 ? before == start : before.size() == tablesize, "the view changed the file");
    lookups(before, score);

    const int rank = checkhighscore(score);
    if (rank == 0) {
        require(table() == before, "a score that does not enter changed the file");
        leave();
        return 0;
    }
    insertscore(score, level, rank);
    const std::string inserted = table();
    require(inserted.size() == (before.size() > tablesize ? before.size() : tablesize), "the file's size is wrong");
    require(before.size() <= tablesize || inserted.compare(tablesize, std::string::npos, before, tablesize) == 0,
            "bytes beyond the table changed");
    for (int r = 1; r < rank; ++r) {
        require(same(entry(inserted, r), entry(before, r)), "an entry above the new one changed");
    }
    for (int r = rank + 1; r <= 10; ++r) {
        require(same(entry(inserted, r), entry(before, r - 1)), "an entry below the new one did not move down");
    }
    const Entry fresh = entry(inserted, rank);
    require(fresh.name == "   " && fresh.score == score && fresh.level == static_cast<std::int8_t>(level + 1),
            "the new entry is not the score at its rank with a blank name");
    require(checkhighscore(score) == rank, "the score does not stand at its rank");

    // The name entry over the table, as at the end of a game: each input byte a key of player 1's
    // table or none; when they run out, drops finish the name.
    displayhighscore(109);
    bgpos[0] = 0;
    std::strcpy(bgname[0], "   ");
    bgalpha[0] = 'A';
    std::size_t next = 0;
    unsigned char ch1 = 0;
    unsigned char ch2 = 0;
    while (dobgname(129, 12 * rank + 28, 0, ch1, ch2) == 0) {
        const int command = next < keys.size() ? static_cast<unsigned char>(keys[next++]) % 6 : comdrop;
        ch1 = command < 5 ? setup[0].key[command][0] : 0;
        ch2 = command < 5 ? setup[0].key[command][1] : 0;
    }
    for (int i = 0; i < 3; ++i) {
        require(bgname[0][i] >= 'A' && bgname[0][i] <= 'Z', "the name entered is not three letters");
    }
    require(bgname[0][3] == 0, "the name entered is not ended");
    writename(bgname[0], rank);

    const std::string named = table();
    require(named.size() == inserted.size(), "writing the name changed the file's size");
    for (int r = 1; r <= 10; ++r) {
        const Entry e = entry(named, r);
        if (r == rank) {
            require(e.name == bgname[0] && e.score == score && e.level == fresh.level, "the name is not at its rank");
        } else {
            require(same(e, entry(inserted, r)), "writing the name changed another entry");
        }
    }
    displayhighscore(109);
    leave();
    return 0;
}
