#pragma once
// The BIOS keyboard buffer: fifteen keys in the order pressed, each a character and a code. A key
// without a character reads as 0 and then, on the next read, its extended code.

#include <cstdint>

namespace pc {

namespace key {
inline constexpr std::uint8_t enter = 13, escape = 27, tab = 9, backspace = 8;
inline constexpr std::uint8_t up = 0x48, down = 0x50, left = 0x4B, right = 0x4D;
inline constexpr std::uint8_t home = 0x47, end = 0x4F, pgup = 0x49, pgdn = 0x51;
inline constexpr std::uint8_t ins = 0x52, del = 0x53;
inline constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
} // namespace key

struct KeyBuffer {
    std::uint16_t slot[16] = {}; // character in the low byte, code in the high byte
    unsigned head = 0;
    unsigned tail = 0;
    int extended = -1; // the code still to be read after a 0
};

// Adds a key; false when the buffer is full and the key is lost.
bool keyput(KeyBuffer& keys, std::uint8_t character, std::uint8_t code);
bool keywaiting(const KeyBuffer& keys);
bool keyfull(const KeyBuffer& keys);
// Reads the next byte as the C library's getch does. Only call it while a key is waiting.
int keyget(KeyBuffer& keys);

} // namespace pc
