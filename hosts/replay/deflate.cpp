#include "hosts/replay/deflate.h"

#include <zlib.h>

namespace replay {

namespace {

// One compressor for all the chunks a thread writes, reset before each: making one anew for every
// chunk takes and clears a quarter of a megabyte, many times a second in a networked game. A reset
// one writes the very bytes a new one would.
class Compressor {
public:
    Compressor() { ready = deflateInit(&stream, Z_BEST_COMPRESSION) == Z_OK; }
    ~Compressor()
    {
        if (ready) {
            deflateEnd(&stream);
        }
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    std::string compress(const std::string& records)
    {
        if (!ready || deflateReset(&stream) != Z_OK) {
            return {};
        }
        std::string out(deflateBound(&stream, static_cast<uLong>(records.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(records.data()));
        stream.avail_in = static_cast<uInt>(records.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            return {};
        }
        out.resize(stream.total_out);
        return out;
    }

private:
    z_stream stream{};
    bool ready = false;
};

} // namespace

std::string deflate(const std::string& records)
{
    thread_local Compressor compressor;
    return compressor.compress(records);
}

bool inflate(const unsigned char* packed, std::size_t size, std::vector<unsigned char>& unpacked)
{
    uLongf produced = static_cast<uLongf>(unpacked.size());
    uLong consumed = static_cast<uLong>(size);
    const int status = uncompress2(unpacked.data(), &produced, packed, &consumed);
    return status == Z_OK && produced == unpacked.size() && consumed == size;
}

} // namespace replay
