#pragma once
// What every fuzz target needs: the program as it starts, for each input afresh, in a working
// folder of its own; and a check that stops the run where the game breaks a rule.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/host.h"

// The game's globals and the emulated PC as they are when the program starts, with `host` attached
// and the clock started; the working folder emptied and entered. Call leave() when the input is done.
void freshstart(pc::Host& host);
// Back to the folder the fuzzer started in, so that its own relative paths keep their meaning.
void leave();

// Stops the run with a message, as a crash the fuzzer keeps the input of, when `rule` is false.
void require(bool rule, const char* what);

// Puts `size` bytes into the working folder as `name`.
void putfile(const char* name, const std::uint8_t* bytes, std::size_t size);
// The bytes of `name` in the working folder; false when there is no such file.
bool getfile(const char* name, std::string& bytes);

// Takes its input a piece at a time, from the front; past the end everything reads as 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::int32_t int32();
    // The next `count` bytes, or fewer at the end.
    std::string bytes(std::size_t count);
    std::string rest() { return bytes(size - at); }
    bool empty() const { return at >= size; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};
