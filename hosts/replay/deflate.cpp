#include "hosts/replay/deflate.h"

#include <zlib.h>

namespace replay {

std::string deflate(const std::string& records)
{
    uLongf size = compressBound(static_cast<uLong>(records.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(records.data()),
              static_cast<uLong>(records.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

bool inflate(const unsigned char* packed, std::size_t size, std::vector<unsigned char>& unpacked)
{
    uLongf produced = static_cast<uLongf>(unpacked.size());
    uLong consumed = static_cast<uLong>(size);
    const int status = uncompress2(unpacked.data(), &produced, packed, &consumed);
    return status == Z_OK && produced == unpacked.size() && consumed == size;
}

} // namespace replay
