#pragma once
// An animated GIF of the shown picture as a replay runs: a frame whenever the picture changed,
// shown for as long as the run showed it, in the standard palette, with sharp pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/pc.h"

struct GifFileType;

namespace gif {

class Animation {
public:
    // The run's picture from `from` to `to` (input-clock counts, on the run's clock), each pixel
    // `scale` x `scale`, into `path` through a new file that takes its name in finish(), unless
    // something has the name by then.
    Animation(std::string path, std::uint64_t from, std::uint64_t to, int scale);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // The run has come to `time`; what is shown now has been shown since the previous call.
    void observe(std::uint64_t time);
    // The run ended at `time`. False, with `error` (one line: why), when the file could not be
    // written.
    bool finish(std::uint64_t time, std::string& error);

private:
    // Nothing is left behind.
    void abandon();
    // In hundredths of a second from the start, on a grid of two: browsers show shorter delays
    // as a tenth of a second.
    std::uint64_t boundary(std::uint64_t time) const;
    bool open();
    void fail();
    void emit(std::uint64_t delay);
    bool putframe(const unsigned char* picture, int left, int top, int width, int height, unsigned delay);

    std::string path;
    std::uint64_t from;
    std::uint64_t to;
    int scale;
    std::unique_ptr<pc::NewFile> out;
    GifFileType* file = nullptr;
    bool failed = false;
    int reason = 0; // errno of the failure
    bool done = false;

    std::uint64_t last = 0; // the time of the previous observation
    std::uint64_t changes = 0;
    bool pending = false;
    std::uint64_t pendingstart = 0; // on the grid
    std::vector<unsigned char> pendingpicture;
    std::vector<unsigned char> emitted; // the picture as the GIF shows it so far
    std::vector<unsigned char> now;
};

} // namespace gif
