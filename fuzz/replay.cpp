// Replay files: the input is a replay file. The reader takes it or refuses it with one line. A
// recording it takes reads back the same once written again, and is replayed for at most a bounded
// number of clock readings in a folder seeded with its files; the replay ends as matched, cut short
// or diverged, whatever the file holds.

#include <cstdint>
#include <string>

#include "fuzz/fresh.h"
#include "hosts/replay.h"
#include "hosts/replayfile.h"
#include "hosts/virtualhost.h"
#include "pc/host.h"

namespace {

// About five minutes of a game's passes.
constexpr unsigned longestreplay = 100'000;

// Ends the replay after `longestreplay` clock readings.
class Bounded : public replay::Stage {
public:
    void reach(std::uint64_t) override
    {
        if (++readings > longestreplay) {
            throw pc::HostStop{0};
        }
    }

private:
    unsigned readings = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    replay::Recording recording;
    std::string error;
    std::string note;
    if (!replay::read(data, size, recording, error, note)) {
        require(!error.empty() && error.find('\n') == std::string::npos, "a refusal is not one line");
        return 0;
    }
    require(note.find('\n') == std::string::npos, "a note is not one line");

    const std::string again = replay::encode(recording);
    replay::Recording second;
    require(replay::read(reinterpret_cast<const unsigned char*>(again.data()), again.size(), second, error, note),
            "a recording written again cannot be read");
    require(replay::encode(second) == again, "a recording written again reads otherwise");

    pc::VirtualHost start(0);
    freshstart(start);
    {
        replay::ReplayFolder folder(recording, "");
        require(folder.ready(), "no folder to replay in");
        Bounded stage;
        replay::Replayer host(recording, stage, 0);
        host.play();
    }
    leave();
    return 0;
}
