#include "hosts/web/keys.h"

#include "pc/keyboard.h"

namespace web {

namespace {

struct Named {
    std::string_view key;
    pc::KeyCode pc;
};

// With Num Lock off a browser already names the keypad's keys as the cursor keys they are.
constexpr Named named[] = {
    {"Enter", {pc::key::enter, 0}},    {"Escape", {pc::key::escape, 0}},
    {"Tab", {pc::key::tab, 0}},        {"Backspace", {pc::key::backspace, 0}},
    {"ArrowUp", {0, pc::key::up}},     {"ArrowDown", {0, pc::key::down}},
    {"ArrowLeft", {0, pc::key::left}}, {"ArrowRight", {0, pc::key::right}},
    {"Home", {0, pc::key::home}},      {"End", {0, pc::key::end}},
    {"PageUp", {0, pc::key::pgup}},    {"PageDown", {0, pc::key::pgdn}},
    {"Insert", {0, pc::key::ins}},     {"Delete", {0, pc::key::del}},
    {"F1", {0, pc::key::f1}},          {"F2", {0, pc::key::f1 + 1}},
    {"F3", {0, pc::key::f1 + 2}},      {"F4", {0, pc::key::f1 + 3}},
    {"F5", {0, pc::key::f1 + 4}},      {"F6", {0, pc::key::f1 + 5}},
    {"F7", {0, pc::key::f1 + 6}},      {"F8", {0, pc::key::f1 + 7}},
    {"F9", {0, pc::key::f1 + 8}},      {"F10", {0, pc::key::f1 + 9}},
    {"F11", {0, pc::key::f11}},        {"F12", {0, pc::key::f12}},
};

} // namespace

pc::KeyCode pckey(std::string_view key, bool control)
{
    for (const Named& entry : named) {
        if (key == entry.key) {
            return entry.pc;
        }
    }
    // The printable ASCII characters, as the window takes them from its text input.
    if (key.size() == 1 && !control) {
        const auto character = static_cast<unsigned char>(key[0]);
        if (character >= 32 && character <= 126) {
            return {character, 0};
        }
    }
    return {};
}

} // namespace web
