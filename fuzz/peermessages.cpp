// What a host sends a peer: the input is a run of messages, each two bytes of length and its
// bytes. The first must be a welcome; the stream messages after it are decoded as the replay file
// they make and replayed as they come, for a bounded number of clock readings, as a peer would,
// the replay waiting on the stream where it has nothing yet. Whatever comes, how the stream ended
// is said on one line, and the replay ends.

#include <cstdint>
#include <deque>
#include <string>

#include "fuzz/fresh.h"
#include "hosts/headless/virtualhost.h"
#include "hosts/net/protocol.h"
#include "hosts/net/streamsource.h"
#include "hosts/replay/replay.h"

namespace {

constexpr unsigned longestreplay = 50'000;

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
    Input input(data, size);
    std::deque<std::string> messages;
    while (!input.empty()) {
        const std::size_t length = input.byte() | std::size_t{input.byte()} << 8;
        messages.push_back(input.bytes(length));
    }
    if (messages.empty() || !net::readwelcome(messages.front())) {
        return 0;
    }
    messages.pop_front();
    // The rest, one message at a time as the replay waits; keepalives and the like are passed over.
    net::StreamSource source([&](std::string& bytes, bool wait) {
        // A message comes only when waited for, so that the replay sees a stream still coming.
        while (wait && !messages.empty()) {
            const std::string message = messages.front();
            messages.pop_front();
            if (net::kindof(message) == net::streamkind) {
                bytes += message.substr(1);
                return true;
            }
        }
        return !messages.empty();
    });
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
        Bounded stage;
        replay::Replayer host(source, beginning, stage, 0);
        host.play();
        require(host.verdict("stream").find('\n') == std::string::npos, "a verdict of more than one line");
    }
    leave();
    return 0;
}
