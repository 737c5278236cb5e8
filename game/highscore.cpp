/*
 * Keeps a ten-place score table on disk as fixed-size records and draws it in a well frame. A
 * finished game first asks for the rank its score would take, then inserts the score there with a
 * blank name, and writes the name over the blank once it is known. Nothing stays in memory between
 * these calls, so the caller carries the rank and must look it up again if another score may have
 * gone in meanwhile. Only the rank lookup creates a missing file; inserting and naming return
 * without effect when the file cannot be opened.
 */
#include "game/highscore.h"

#include <cstdio>
#include <cstring>

#include "13h/13h.h"
#include "game/files.h"
#include "game/furniture.h"
#include "pc/files.h"

namespace {

constexpr const char* filename = "TUMBLIX.HI";
constexpr int places = 10;
// Four name bytes, four score bytes and one level byte, with no padding.
constexpr int recordsize = 9;
constexpr int tablesize = places * recordsize;

struct Record {
    char name[4];
    std::int32_t score;
    std::int8_t level;
};

Record decode(const unsigned char* bytes)
{
    Record record;
    std::memcpy(record.name, bytes, 4);
    // Built up from unsigned bytes, so the result does not depend on the machine's byte order: 44,
    // 1, 0, 0 gives 44 + 256 = 300.
    record.score = static_cast<std::int32_t>(std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 |
                                             std::uint32_t{bytes[6]} << 16 | std::uint32_t{bytes[7]} << 24);
    record.level = static_cast<std::int8_t>(bytes[8]);
    return record;
}

void encode(const Record& record, unsigned char* bytes)
{
    std::memcpy(bytes, record.name, 4);
    const auto score = static_cast<std::uint32_t>(record.score);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<unsigned char>(score >> (8 * i));
    }
    bytes[8] = static_cast<unsigned char>(record.level);
}

constexpr Record defaultrecord = {{'T', 'U', 'M', 0}, 0, 0};

void defaulttable(unsigned char bytes[tablesize])
{
    for (int i = 0; i < places; ++i) {
        encode(defaultrecord, bytes + i * recordsize);
    }
}

// Reads the table from an open file; false when reading it fails.
// A file shorter than the table reads as if the default table's bytes followed its own; bytes
// beyond the table are ignored.
bool readtable(std::FILE* file, Record table[places])
{
    unsigned char bytes[tablesize];
    defaulttable(bytes);
    std::fread(bytes, 1, tablesize, file);
    for (int i = 0; i < places; ++i) {
        table[i] = decode(bytes + i * recordsize);
    }
    // Reaching the end early is not a read error, so a short file still counts as readable.
    return std::ferror(file) == 0;
}

void writetable(std::FILE* file, const Record table[places])
{
    unsigned char bytes[tablesize];
    for (int i = 0; i < places; ++i) {
        encode(table[i], bytes + i * recordsize);
    }
    std::fwrite(bytes, 1, tablesize, file);
}

// Copies a name up to and including its zero byte, never beyond its four bytes.
void copyname(char* to, const char* from)
{
    for (int i = 0; i < 4; ++i) {
        to[i] = from[i];
        if (from[i] == 0) {
            return;
        }
    }
}

std::FILE* openforreading()
{
    if (std::FILE* file = pc::openfile(filename, "rb")) {
        return file;
    }
    unsigned char bytes[tablesize];
    defaulttable(bytes);
    createfile(filename, bytes, sizeof bytes);
    // Null if the file could be neither opened nor created.
    return pc::openfile(filename, "rb");
}

} // namespace

int checkhighscore(std::int32_t score)
{
    Record table[places];
    std::FILE* file = openforreading();
    if (file == nullptr) {
        return 0; // no table to enter
    }
    const bool readable = readtable(file, table);
    std::fclose(file);
    if (!readable) {
        return 0;
    }

    // Stops at the first entry not above score. With 500, 300, 200 at the top, 300 gives rank 2,
    // ahead of the equal entry. The loop also ends at the tenth entry, so the final comparison
    // tells whether that one was reached or beaten.
    int n = 0;
    Record last;
    do {
        last = table[n];
        ++n;
    } while (last.score > score && n < places);
    return score >= last.score ? n : 0;
}

void insertscore(std::int32_t score, std::int8_t level, int pos)
{
    if (pos < 1 || pos > places) {
        return;
    }
    // This mode updates in place: it neither creates the file nor empties it.
    std::FILE* file = pc::openfile(filename, "r+b");
    if (file == nullptr) {
        return;
    }
    Record table[places];
    if (!readtable(file, table)) {
        std::fclose(file);
        return;
    }
    // Runs from the bottom up so each record is copied before it is overwritten; the tenth drops
    // out.
    for (int k = places; k > pos; --k) {
        copyname(table[k - 1].name, table[k - 2].name);
        table[k - 1].score = table[k - 2].score;
        table[k - 1].level = table[k - 2].level;
    }
    Record& entry = table[pos - 1];
    std::memcpy(entry.name, "   ", 4);
    entry.score = score;
    entry.level = static_cast<std::int8_t>(level + 1);
    // Back to the start, so the table replaces the old one; C also requires repositioning between
    // reading and writing a stream.
    std::rewind(file);
    writetable(file, table);
    std::fclose(file);
}

void writename(const char* name, int pos)
{
    if (pos > places) {
        return; // there is no such rank; writing there would lengthen the file
    }
    std::FILE* file = pc::openfile(filename, "r+b");
    if (file == nullptr) {
        return;
    }
    // Rank 3 starts at byte 18. Only the name is overwritten; score and level stay.
    if (pos > 1) {
        std::fseek(file, (pos - 1) * recordsize, SEEK_SET);
    }
    std::fwrite(name, 1, 4, file);
    std::fclose(file);
}

void displayhighscore(int x)
{
    drawbk(x, "HI SCORES");
    // Called only so that a missing file gets created; the rank is not used.
    checkhighscore(0);
    Record table[places];
    for (auto& record : table) {
        record = defaultrecord;
    }
    if (std::FILE* file = pc::openfile(filename, "rb")) {
        readtable(file, table);
        std::fclose(file);
    }
    for (int r = 0; r < places; ++r) {
        const int y = 40 + 12 * r;
        outintxy(r + 1 < 10 ? x + 7 : x + 1, y, r + 1);
        outtextxy(x + 13, y, ">");
        char name[5] = {};
        std::memcpy(name, table[r].name, 4); // a name without its zero byte stops after four
        outtextxy(x + 20, y, name);
        outintxy(x + 45, y, table[r].score);
        outintxy(x + 90, y, table[r].level);
    }
}
