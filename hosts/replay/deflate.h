#pragma once
// A chunk's records as one zlib stream (RFC 1950) and back: zlib's own where the program has it,
// the browser's streams in a page.

#include <cstddef>
#include <string>
#include <vector>

namespace replay {

// `records` compressed, as small as it goes.
std::string deflate(const std::string& records);

// Whether `packed` is exactly one whole zlib stream that gives exactly `unpacked.size()` bytes;
// they are put into `unpacked`. Never asks for more memory than that.
bool inflate(const unsigned char* packed, std::size_t size, std::vector<unsigned char>& unpacked);

} // namespace replay
