// A host whose game is as old as a recording, for bench/net-catchup.sh: it serves the recorded run
// on loopback as a networked game's stream that has come as far as the recording's end (which it
// leaves out: the game goes on), cut into chunks much as a live host cuts them while the picture
// moves: at the clock reading after a key, and otherwise one every 50 ms of the game's time. Prints "port P played MS
// bytes B" (the game time the stream holds, in ms, and its size), and serves until it is ended.
//   netcatchup RECORDING CODE

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "hosts/net/hosting.h"
#include "hosts/replay/replayfile.h"
#include "pc/pit.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: netcatchup RECORDING CODE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string recorded{std::istreambuf_iterator<char>(in), {}};
    replay::Decoder decoder;
    decoder.feed(reinterpret_cast<const unsigned char*>(recorded.data()), recorded.size());
    decoder.close();

    constexpr std::uint64_t chunkevery = pc::pitclock / 20;
    std::string stream = replay::Writer::header();
    replay::Writer writer;
    std::uint64_t begin = 0;
    std::uint64_t latest = 0;
    std::uint64_t cut = 0;
    bool keyed = false;
    replay::Record record;
    for (;;) {
        const replay::Decoder::Result result = decoder.next(record);
        if (result == replay::Decoder::Result::failed) {
            std::fprintf(stderr, "netcatchup: %s: %s\n", argv[1], decoder.error().c_str());
            return 1;
        }
        if (result != replay::Decoder::Result::record) {
            break;
        }
        if (record.kind == replay::Record::Kind::end) {
            continue;
        }
        writer.record(record);
        if (record.kind == replay::Record::Kind::begin) {
            begin = latest = cut = record.counts;
        } else if (record.kind == replay::Record::Kind::key) {
            keyed = true;
        } else if (record.kind == replay::Record::Kind::sample && record.counts > latest) {
            latest = record.counts;
            if (keyed || latest - cut >= chunkevery) {
                stream += writer.chunk();
                cut = latest;
                keyed = false;
            }
        }
    }
    stream += writer.chunk();

    net::HostOptions options;
    options.bind = "127.0.0.1";
    options.port = 0;
    options.code = argv[2];
    net::Hosting hosting(options);
    if (std::string error; !hosting.start(error)) {
        std::fprintf(stderr, "netcatchup: %s\n", error.c_str());
        return 1;
    }
    hosting.publish(stream);
    std::printf("port %u played %llu bytes %zu\n", static_cast<unsigned>(hosting.port()),
                static_cast<unsigned long long>(pc::pitnanoseconds(latest - begin) / 1'000'000), stream.size());
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
