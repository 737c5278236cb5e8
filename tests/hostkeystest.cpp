// The window and the browser give the game the same key codes for the same keys: each key as SDL
// reports it, as X11's keyboard map names it and as a browser's keydown event names it. The
// printable characters are the same by construction (every host passes ASCII 32 to 126 as they
// come) and are tested with each host.

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <string_view>

#include "hosts/web/keys.h"
#include "hosts/window/keys.h"
#include "hosts/window/x11presenter.h"
#include "pc/keyboard.h"

namespace {

struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::uint32_t keysym; // X11's, as its map gives it with the same modifiers
    std::string_view browser;
    std::uint8_t character;
    std::uint8_t code;
};

// With Num Lock off the keypad is the PC's second set of cursor keys; a browser names them so.
constexpr Case cases[] = {
    {SDLK_RETURN, KMOD_NONE, XKB_KEY_Return, "Enter", pc::key::enter, 0},
    {SDLK_KP_ENTER, KMOD_NUM, XKB_KEY_KP_Enter, "Enter", pc::key::enter, 0},
    {SDLK_ESCAPE, KMOD_NONE, XKB_KEY_Escape, "Escape", pc::key::escape, 0},
    {SDLK_TAB, KMOD_SHIFT, XKB_KEY_ISO_Left_Tab, "Tab", pc::key::tab, 0},
    {SDLK_BACKSPACE, KMOD_NONE, XKB_KEY_BackSpace, "Backspace", pc::key::backspace, 0},
    {SDLK_UP, KMOD_NONE, XKB_KEY_Up, "ArrowUp", 0, 0x48},
    {SDLK_DOWN, KMOD_CTRL, XKB_KEY_Down, "ArrowDown", 0, 0x50},
    {SDLK_LEFT, KMOD_NONE, XKB_KEY_Left, "ArrowLeft", 0, 0x4B},
    {SDLK_RIGHT, KMOD_NONE, XKB_KEY_Right, "ArrowRight", 0, 0x4D},
    {SDLK_HOME, KMOD_NONE, XKB_KEY_Home, "Home", 0, 0x47},
    {SDLK_END, KMOD_NONE, XKB_KEY_End, "End", 0, 0x4F},
    {SDLK_PAGEUP, KMOD_NONE, XKB_KEY_Prior, "PageUp", 0, 0x49},
    {SDLK_PAGEDOWN, KMOD_NONE, XKB_KEY_Next, "PageDown", 0, 0x51},
    {SDLK_INSERT, KMOD_NONE, XKB_KEY_Insert, "Insert", 0, 0x52},
    {SDLK_DELETE, KMOD_NONE, XKB_KEY_Delete, "Delete", 0, 0x53},
    {SDLK_F1, KMOD_NONE, XKB_KEY_F1, "F1", 0, 0x3B},
    {SDLK_F5, KMOD_NONE, XKB_KEY_F5, "F5", 0, 0x3F},
    {SDLK_F10, KMOD_NONE, XKB_KEY_F10, "F10", 0, 0x44},
    {SDLK_F11, KMOD_NONE, XKB_KEY_F11, "F11", 0, 0x85},
    {SDLK_F12, KMOD_NONE, XKB_KEY_F12, "F12", 0, 0x86},
    {SDLK_KP_8, KMOD_NONE, XKB_KEY_KP_Up, "ArrowUp", 0, 0x48},
    {SDLK_KP_2, KMOD_NONE, XKB_KEY_KP_Down, "ArrowDown", 0, 0x50},
    {SDLK_KP_4, KMOD_NONE, XKB_KEY_KP_Left, "ArrowLeft", 0, 0x4B},
    {SDLK_KP_6, KMOD_NONE, XKB_KEY_KP_Right, "ArrowRight", 0, 0x4D},
    {SDLK_KP_7, KMOD_NONE, XKB_KEY_KP_Home, "Home", 0, 0x47},
    {SDLK_KP_1, KMOD_NONE, XKB_KEY_KP_End, "End", 0, 0x4F},
    {SDLK_KP_9, KMOD_NONE, XKB_KEY_KP_Prior, "PageUp", 0, 0x49},
    {SDLK_KP_3, KMOD_NONE, XKB_KEY_KP_Next, "PageDown", 0, 0x51},
    {SDLK_KP_0, KMOD_NONE, XKB_KEY_KP_Insert, "Insert", 0, 0x52},
    {SDLK_KP_PERIOD, KMOD_NONE, XKB_KEY_KP_Delete, "Delete", 0, 0x53},
    // Keys the game has no code for.
    {SDLK_LSHIFT, KMOD_NONE, XKB_KEY_Shift_L, "Shift", 0, 0},
    {SDLK_CAPSLOCK, KMOD_NONE, XKB_KEY_Caps_Lock, "CapsLock", 0, 0},
    {SDLK_F13, KMOD_NONE, XKB_KEY_F13, "F13", 0, 0},
};

TEST(HostKeys, WindowAndBrowserGiveTheSameCodes)
{
    const pc::KeyCode none{0, 0};
    for (const Case& c : cases) {
        const pc::KeyCode expected{c.character, c.code};
        EXPECT_EQ(window::pckey(window::sdlkey(c.sym, c.mod)), expected) << c.browser << " through SDL";
        EXPECT_EQ(window::pckey(window::x11key(c.keysym)), expected) << c.browser << " through X11";
        EXPECT_EQ(web::pckey(c.browser, (c.mod & KMOD_CTRL) != 0), expected) << c.browser;
    }
    // Space is a character: it comes as text, but a replay's pause knows it as a key.
    EXPECT_EQ(window::sdlkey(SDLK_SPACE, KMOD_NONE), window::Key::space);
    EXPECT_EQ(window::x11key(XKB_KEY_space), window::Key::space);
    EXPECT_EQ(window::pckey(window::Key::space), none);
    EXPECT_EQ(window::sdlkey(SDLK_PRINTSCREEN, KMOD_NONE), window::Key::printscreen);
    EXPECT_EQ(window::x11key(XKB_KEY_Print), window::Key::printscreen);
    EXPECT_EQ(window::sdlkey(SDLK_PAUSE, KMOD_NONE), window::Key::pause);
    EXPECT_EQ(window::x11key(XKB_KEY_Pause), window::Key::pause);
    EXPECT_EQ(window::pckey(window::Key::pause), none) << "no code of the PC's for it";
}

// With Num Lock on, the keypad's digits are characters, which the window takes from its text input.
TEST(HostKeys, KeypadWithNumLockGivesDigitsNotCursorKeys)
{
    EXPECT_EQ(window::sdlkey(SDLK_KP_8, KMOD_NUM), window::Key::none);
    EXPECT_EQ(window::x11key(XKB_KEY_KP_8), window::Key::none);
    EXPECT_EQ(web::pckey("8", false), (pc::KeyCode{'8', 0}));
}

} // namespace
