/*
 * Steps a 32-bit state that wraps by itself and returns bits 16 to 30.
 */
#include "pc/random.h"

namespace pc {

void randomseed(Random& random, std::uint16_t seed)
{
    random.next = seed;
}

int randomnext(Random& random)
{
    random.next = random.next * 1103515245u + 12345u;
    return static_cast<int>(random.next / 65536 % 32768);
}

} // namespace pc
