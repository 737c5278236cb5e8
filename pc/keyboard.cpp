/*
 * Keys enter a ring at the tail and leave at the head; one without a character takes two reads.
 */
#include "pc/keyboard.h"

namespace pc {

namespace {
constexpr unsigned slots = sizeof KeyBuffer{}.slot / sizeof KeyBuffer{}.slot[0];

unsigned following(unsigned index)
{
    return (index + 1) % slots;
}
} // namespace

bool keyfull(const KeyBuffer& keys)
{
    // One slot stays empty because head equal to tail means no keys: head 0 with tail 15 is full.
    return following(keys.tail) == keys.head;
}

bool keyput(KeyBuffer& keys, std::uint8_t character, std::uint8_t code)
{
    if (keyfull(keys)) {
        return false;
    }
    keys.slot[keys.tail] = static_cast<std::uint16_t>(code << 8 | character);
    keys.tail = following(keys.tail);
    return true;
}

bool keywaiting(const KeyBuffer& keys)
{
    // A half-read key still counts, even with the ring empty.
    return keys.extended >= 0 || keys.head != keys.tail;
}

int keyget(KeyBuffer& keys)
{
    if (keys.extended >= 0) {
        const int code = keys.extended;
        keys.extended = -1;
        return code;
    }
    const std::uint16_t entry = keys.slot[keys.head];
    keys.head = following(keys.head);
    const int character = entry & 0xFF;
    if (character == 0) {
        // A slot of 0x4800 gives 0 now and 0x48 on the next read.
        keys.extended = entry >> 8;
    }
    return character;
}

} // namespace pc
