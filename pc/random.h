#pragma once
// The portable generator of the C standard's example, so that a seed gives the same sequence on
// every platform: next = next x 1103515245 + 12345, value = (next / 65536) mod 32768.

#include <cstdint>

namespace pc {

struct Random {
    std::uint32_t next = 1;
};

void randomseed(Random& random, std::uint16_t seed);
int randomnext(Random& random);

} // namespace pc
