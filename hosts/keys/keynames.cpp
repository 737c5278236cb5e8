/*
 * Turns key names into the character and code pairs of the keyboard buffer, and back. Both
 * directions search one table first, then work out F1 to F10 by counting from F1 and take a
 * printable character as its own name. A key added to the table is thus known both ways.
 */
#include "hosts/keys/keynames.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "pc/keyboard.h"

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    KeyCode key;
};

constexpr NamedKey namedkeys[] = {
    {"Enter", {key::enter, 0}},
    {"Escape", {key::escape, 0}},
    {"Tab", {key::tab, 0}},
    {"Space", {' ', 0}},
    {"Backspace", {key::backspace, 0}},
    {"Up", {0, key::up}},
    {"Down", {0, key::down}},
    {"Left", {0, key::left}},
    {"Right", {0, key::right}},
    {"Home", {0, key::home}},
    {"End", {0, key::end}},
    {"PgUp", {0, key::pgup}},
    {"PgDn", {0, key::pgdn}},
    {"Ins", {0, key::ins}},
    {"Del", {0, key::del}},
    {"F11", {0, key::f11}},
    {"F12", {0, key::f12}},
};

// Space has a name of its own: a lone blank would be lost between the words of a line.
bool printable(std::uint8_t c)
{
    return c > ' ' && c <= '~';
}

} // namespace

const char keynamelist[] =
    "Enter Escape Tab Space Backspace Up Down Left Right Home End PgUp PgDn Ins Del F1 to F12, or one printable "
    "character";

bool keynamed(std::string_view name, KeyCode& key, bool anycase)
{
    // A single character stands for itself even with `anycase`, so "a" and "A" stay two keys. The
    // blank is let in here although printable refuses it; keyname gives it back as Space.
    if (name.size() == 1 && (printable(static_cast<std::uint8_t>(name[0])) || name[0] == ' ')) {
        key = {static_cast<std::uint8_t>(name[0]), 0};
        return true;
    }
    const auto same = [anycase](std::string_view a, std::string_view b) {
        if (!anycase) {
            return a == b;
        }
        // The sizes are compared first, since std::equal reads as many characters from `b` as `a`
        // has.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const NamedKey& named : namedkeys) {
        if (same(name, named.name)) {
            key = named.key;
            return true;
        }
    }
    // F1 to F10 sit side by side.
    if (name.size() >= 2 && (name[0] == 'F' || (anycase && name[0] == 'f')) && name[1] != '0') {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
        // The whole rest must be digits, so "F5x" fails. "F5" gives f1 + 4; "F05" was refused
        // above by its zero, and F11 and F12 were found in the table.
        if (error == std::errc{} && end == name.data() + name.size() && number >= 1 && number <= 10) {
            key = {0, static_cast<std::uint8_t>(key::f1 + number - 1)};
            return true;
        }
    }
    return false;
}

std::string keyname(KeyCode key)
{
    for (const NamedKey& named : namedkeys) {
        if (key == named.key) {
            return named.name;
        }
    }
    if (key.code == 0 && printable(key.character)) {
        return std::string(1, static_cast<char>(key.character));
    }
    if (key.character == 0 && key.code >= key::f1 && key.code <= key::f10) {
        return "F" + std::to_string(key.code - key::f1 + 1);
    }
    // This form is for reading only: keynamed does not take it back.
    return std::to_string(key.character) + "," + std::to_string(key.code);
}

} // namespace pc
