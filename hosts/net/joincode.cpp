/*
 * Makes join codes, brings typed ones into the same form, and compares the two. A typed code has
 * to go through normalcode first, because samecode compares byte by byte, hyphens and case
 * included.
 */
#include "hosts/net/joincode.h"

#include <cctype>
#include <cstdint>
#include <random>

namespace net {

namespace {

// Sixteen consonants and four vowels that sound unlike each other: six bits a syllable.
constexpr char consonants[] = "bdfghklmnprstvwz";
constexpr char vowels[] = "aeio";
constexpr int syllables = 8;
constexpr int syllablesaword = 2;

bool among(char c, const char* letters)
{
    for (const char* at = letters; *at != '\0'; ++at) {
        if (*at == c) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string makecode()
{
    std::random_device random;
    // Two draws are joined and cut to 48 bits, just what eight syllables of six bits use.
    const std::uint64_t bits = (std::uint64_t{random()} << 32 | random()) & ((std::uint64_t{1} << 48) - 1);
    std::string code;
    for (int i = 0; i < syllables; ++i) {
        if (i > 0 && i % syllablesaword == 0) {
            code += '-';
        }
        // The upper four bits choose the consonant and the lower two the vowel: 6 is 1 and 2,
        // which gives "di".
        const unsigned syllable = static_cast<unsigned>(bits >> (6 * i) & 63);
        code += consonants[syllable >> 2];
        code += vowels[syllable & 3];
    }
    return code;
}

std::optional<std::string> normalcode(const std::string& typed)
{
    std::string letters;
    for (const char c : typed) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c != '-' && c != ' ' && c != '.' && c != '_') {
            return std::nullopt;
        }
    }
    if (letters.size() != 2 * syllables) {
        return std::nullopt;
    }
    std::string code;
    for (std::size_t i = 0; i < letters.size(); i += 2) {
        if (!among(letters[i], consonants) || !among(letters[i + 1], vowels)) {
            return std::nullopt;
        }
        // Hyphens go before letters 4, 8 and 12, where makecode puts them.
        if (i > 0 && i % (2 * syllablesaword) == 0) {
            code += '-';
        }
        code += letters.substr(i, 2);
    }
    return code;
}

bool samecode(const std::string& a, const std::string& b)
{
    // Differences are gathered, not returned at the first, so the time does not tell how many
    // leading characters match.
    unsigned differ = a.size() != b.size() ? 1 : 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differ |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    return differ == 0;
}

} // namespace net
