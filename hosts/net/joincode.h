#pragma once
// The join code a host makes for its session: 48 random bits written as four words of two
// syllables each ("tabo-vike-rasi-dome"), easy to read aloud and to type.

#include <optional>
#include <string>

namespace net {

// A new code, from the system's random source.
std::string makecode();

// `typed` as the host compares it: its letters in lower case, in groups of four, when it is a
// code at all (16 letters, a consonant and a vowel of the code's own in turn, whatever stands
// between the groups); nothing when it is not.
std::optional<std::string> normalcode(const std::string& typed);

// Whether two normal codes are the same, taking as long whatever they hold.
bool samecode(const std::string& a, const std::string& b);

} // namespace net
