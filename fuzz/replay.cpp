// Replay files: the input is a replay file. Its bytes are decoded as they would come from a file or
// a stream, in pieces whose sizes the input itself chooses, and give the same records as fed
// whole; it is refused with one line, or its records, written again, read back the same. Then it
// is replayed in a folder seeded with its files, for a bounded number of records and pixels, and
// the replay ends as matched, cut short, diverged or broken, whatever the file holds.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fresh.h"
#include "hosts/headless/virtualhost.h"
#include "hosts/replay/replay.h"
#include "hosts/replay/replayfile.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

// Records decoded and written again: more than a chunk's worth of a game's.
constexpr std::size_t mostchecked = 20'000;
// Records a replay takes, some minutes of a game's passes; and pixels it draws, some fifty
// transitions of the whole screen.
constexpr std::size_t longestreplay = 100'000;
constexpr std::uint64_t mostchanges = 5'000'000;

struct Decoded {
    std::vector<replay::Record> records;
    replay::Decoder::Result last = replay::Decoder::Result::more;
    std::string error;
};

// The records of `size` bytes fed in pieces of sizes taken in turn from `pieces` (0 for all at once).
Decoded decode(const std::uint8_t* data, std::size_t size, const std::vector<std::size_t>& pieces)
{
    Decoded decoded;
    replay::Decoder decoder;
    std::size_t fed = 0;
    std::size_t turn = 0;
    replay::Record record;
    while (decoded.records.size() < mostchecked) {
        decoded.last = decoder.next(record);
        if (decoded.last == replay::Decoder::Result::record) {
            decoded.records.push_back(record);
        } else if (decoded.last == replay::Decoder::Result::more) {
            const std::size_t piece = pieces.empty() ? size : pieces[turn++ % pieces.size()];
            const std::size_t count = std::min(piece, size - fed);
            decoder.feed(data + fed, count);
            fed += count;
            if (fed == size) {
                decoder.close();
            }
        } else {
            decoded.error = decoder.error();
            break;
        }
    }
    return decoded;
}

// The records of another source, as long as the replay has taken fewer than `longestreplay` and
// drawn fewer than `mostchanges` pixels: a recording of a game without end, as far as the fuzzer
// cares, cut short there.
class Bounded : public replay::Source {
public:
    explicit Bounded(replay::Source& inner) : inner(inner) {}

protected:
    bool fetch(replay::Record& record) override
    {
        const bool within = ++taken <= longestreplay && pc::changes() <= mostchanges;
        const replay::Record* next = within ? inner.peek() : nullptr;
        if (next == nullptr) {
            finish(within ? inner.ending() : Ending::cut, within ? inner.why() : "");
            return false;
        }
        record = *next;
        inner.take();
        return true;
    }

private:
    replay::Source& inner;
    std::size_t taken = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Piece sizes from 1 to 4,096 bytes, from the input's last bytes.
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < 8 && i < size; ++i) {
        pieces.push_back(1 + (data[size - 1 - i] * 16 + i) % 4096);
    }
    const Decoded whole = decode(data, size, {});
    const Decoded pieced = decode(data, size, pieces);
    require(whole.records == pieced.records && whole.last == pieced.last && whole.error == pieced.error,
            "the records depend on how the bytes came");
    if (whole.last == replay::Decoder::Result::failed) {
        require(!whole.error.empty() && whole.error.find('\n') == std::string::npos, "a refusal is not one line");
    }
    const std::string again = replay::encode(whole.records);
    const Decoded second = decode(reinterpret_cast<const std::uint8_t*>(again.data()), again.size(), pieces);
    require(second.records == whole.records, "records written again read otherwise");

    std::size_t at = 0;
    replay::DecodingSource file([&](unsigned char* into, std::size_t most) -> std::ptrdiff_t {
        const std::size_t count = std::min(most, size - at);
        std::copy(data + at, data + at + count, into);
        at += count;
        return static_cast<std::ptrdiff_t>(count);
    });
    Bounded source(file);
    replay::Beginning beginning;
    std::string error;
    if (!replay::readbeginning(source, beginning, error)) {
        require(!error.empty() && error.find('\n') == std::string::npos, "a refusal is not one line");
        return 0;
    }
    pc::VirtualHost start(0);
    freshstart(start);
    {
        replay::ReplayFolder folder(beginning.files, "");
        require(folder.ready(), "no folder to replay in");
        replay::Stage stage;
        replay::Replayer host(source, beginning, stage, 0);
        host.play();
        const std::string verdict = host.verdict("replay");
        require(verdict.find('\n') == std::string::npos, "a verdict is not one line");
        require((host.status() == 0) == verdict.empty(), "a replay that did not match says nothing of it");
        require(host.outcome() != replay::Replayer::Outcome::running, "a replay ended without an outcome");
    }
    leave();
    return 0;
}
