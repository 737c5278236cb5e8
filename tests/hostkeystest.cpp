// The window and the browser give the game the same key codes for the same keys: each key as SDL
// reports it and as a browser's keydown event names it. The printable characters are the same by
// construction (both hosts pass ASCII 32 to 126 as they come) and are tested with each host.

#include <gtest/gtest.h>

#include <string_view>

#include "hosts/web/keys.h"
#include "hosts/window/keys.h"
#include "pc/keyboard.h"

namespace {

struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::string_view browser;
    std::uint8_t character;
    std::uint8_t code;
};

// With Num Lock off the keypad is the PC's second set of cursor keys; a browser names them so.
constexpr Case cases[] = {
    {SDLK_RETURN, KMOD_NONE, "Enter", pc::key::enter, 0},
    {SDLK_KP_ENTER, KMOD_NUM, "Enter", pc::key::enter, 0},
    {SDLK_ESCAPE, KMOD_NONE, "Escape", pc::key::escape, 0},
    {SDLK_TAB, KMOD_SHIFT, "Tab", pc::key::tab, 0},
    {SDLK_BACKSPACE, KMOD_NONE, "Backspace", pc::key::backspace, 0},
    {SDLK_UP, KMOD_NONE, "ArrowUp", 0, 0x48},
    {SDLK_DOWN, KMOD_CTRL, "ArrowDown", 0, 0x50},
    {SDLK_LEFT, KMOD_NONE, "ArrowLeft", 0, 0x4B},
    {SDLK_RIGHT, KMOD_NONE, "ArrowRight", 0, 0x4D},
    {SDLK_HOME, KMOD_NONE, "Home", 0, 0x47},
    {SDLK_END, KMOD_NONE, "End", 0, 0x4F},
    {SDLK_PAGEUP, KMOD_NONE, "PageUp", 0, 0x49},
    {SDLK_PAGEDOWN, KMOD_NONE, "PageDown", 0, 0x51},
    {SDLK_INSERT, KMOD_NONE, "Insert", 0, 0x52},
    {SDLK_DELETE, KMOD_NONE, "Delete", 0, 0x53},
    {SDLK_F1, KMOD_NONE, "F1", 0, 0x3B},
    {SDLK_F5, KMOD_NONE, "F5", 0, 0x3F},
    {SDLK_F10, KMOD_NONE, "F10", 0, 0x44},
    {SDLK_F11, KMOD_NONE, "F11", 0, 0x85},
    {SDLK_F12, KMOD_NONE, "F12", 0, 0x86},
    {SDLK_KP_8, KMOD_NONE, "ArrowUp", 0, 0x48},
    {SDLK_KP_2, KMOD_NONE, "ArrowDown", 0, 0x50},
    {SDLK_KP_4, KMOD_NONE, "ArrowLeft", 0, 0x4B},
    {SDLK_KP_6, KMOD_NONE, "ArrowRight", 0, 0x4D},
    {SDLK_KP_7, KMOD_NONE, "Home", 0, 0x47},
    {SDLK_KP_1, KMOD_NONE, "End", 0, 0x4F},
    {SDLK_KP_9, KMOD_NONE, "PageUp", 0, 0x49},
    {SDLK_KP_3, KMOD_NONE, "PageDown", 0, 0x51},
    {SDLK_KP_0, KMOD_NONE, "Insert", 0, 0x52},
    {SDLK_KP_PERIOD, KMOD_NONE, "Delete", 0, 0x53},
    // Keys the game has no code for.
    {SDLK_LSHIFT, KMOD_NONE, "Shift", 0, 0},
    {SDLK_CAPSLOCK, KMOD_NONE, "CapsLock", 0, 0},
    {SDLK_F13, KMOD_NONE, "F13", 0, 0},
};

TEST(HostKeys, WindowAndBrowserGiveTheSameCodes)
{
    for (const Case& c : cases) {
        SDL_Keysym keysym{};
        keysym.sym = c.sym;
        keysym.mod = c.mod;
        const pc::KeyCode window = sdl::pckey(keysym);
        const pc::KeyCode browser = web::pckey(c.browser, (c.mod & KMOD_CTRL) != 0);
        EXPECT_EQ(window.character, c.character) << c.browser;
        EXPECT_EQ(window.code, c.code) << c.browser;
        EXPECT_EQ(browser, (pc::KeyCode{c.character, c.code})) << c.browser;
    }
}

// With Num Lock on, the keypad's digits are characters, which the window takes from its text input.
TEST(HostKeys, KeypadWithNumLockGivesDigitsNotCursorKeys)
{
    SDL_Keysym keysym{};
    keysym.sym = SDLK_KP_8;
    keysym.mod = KMOD_NUM;
    EXPECT_EQ(sdl::pckey(keysym).code, 0);
    EXPECT_EQ(web::pckey("8", false), (pc::KeyCode{'8', 0}));
}

} // namespace
