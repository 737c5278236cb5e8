// A chunk's records compressed and back by the browser's own streams, which read and write the
// zlib format: the page needs no zlib of its own.

#include "hosts/replay/deflate.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Compresses `size` bytes at `bytes`; the result is put in memory taken with malloc, whose place
// and size go to out[0] and out[1]. 0 when it could not be.
EM_ASYNC_JS(int, pagedeflate, (const unsigned char* bytes, int size, int* out),
            { return await Page.deflate(bytes, size, out); });
// Decompresses `size` bytes at `bytes` into the `expected` bytes at `into`: 1 when they are one
// whole stream of exactly that many bytes.
EM_ASYNC_JS(int, pageinflate, (const unsigned char* bytes, int size, unsigned char* into, int expected),
            { return await Page.inflate(bytes, size, into, expected); });

} // namespace

namespace replay {

std::string deflate(const std::string& records)
{
    int out[2] = {0, 0};
    if (pagedeflate(reinterpret_cast<const unsigned char*>(records.data()), static_cast<int>(records.size()), out) ==
        0) {
        return {};
    }
    char* packed = reinterpret_cast<char*>(static_cast<std::uintptr_t>(out[0]));
    std::string result(packed, static_cast<std::size_t>(out[1]));
    std::free(packed);
    return result;
}

bool inflate(const unsigned char* packed, std::size_t size, std::vector<unsigned char>& unpacked)
{
    return pageinflate(packed, static_cast<int>(size), unpacked.data(), static_cast<int>(unpacked.size())) == 1;
}

} // namespace replay
