#pragma once
// The host's stream as a peer's replay takes it: a replay file whose bytes come as the host writes
// it, decoded into records as whole chunks come in, waiting for more where none has come yet.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/replay/replayfile.h"

namespace net {

class StreamSource : public replay::Source {
public:
    // Appends what has come of the stream to `bytes`, waiting first until something has when
    // `wait` says so; false when nothing more will come.
    using More = std::function<bool(std::string& bytes, bool wait)>;

    explicit StreamSource(More more) : more(std::move(more)) {}

    // When the replay last had to wait for the stream: it had all there was then.
    std::chrono::steady_clock::time_point caughtup() const { return lastwait; }

protected:
    bool fetch(replay::Record& record) override;
    bool ready() override;

private:
    // Takes what has come, waiting for it or not; false when nothing more will.
    bool take(bool wait);

    More more;
    replay::Decoder decoder;
    std::string bytes;
    replay::Record stash; // a record ready() decoded
    bool stashed = false;
    std::chrono::steady_clock::time_point lastwait;
};

} // namespace net
