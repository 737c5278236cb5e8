/*
 * Two stateless translations that meet in Key: sdlkey() narrows SDL's keycode and modifiers to a
 * Key, and pckey() turns a Key into the character or extended code the PC's keyboard would give. A
 * key without a place in the first comes out as Key::none, which the second turns into {0, 0}.
 */
#include "hosts/window/keys.h"

#include "pc/keyboard.h"

namespace window {

pc::KeyCode pckey(Key key)
{
    switch (key) {
    case Key::enter:
        return {pc::key::enter, 0};
    case Key::escape:
        return {pc::key::escape, 0};
    case Key::tab:
        return {pc::key::tab, 0};
    case Key::backspace:
        return {pc::key::backspace, 0};
    case Key::up:
        return {0, pc::key::up};
    case Key::down:
        return {0, pc::key::down};
    case Key::left:
        return {0, pc::key::left};
    case Key::right:
        return {0, pc::key::right};
    case Key::home:
        return {0, pc::key::home};
    case Key::end:
        return {0, pc::key::end};
    case Key::pageup:
        return {0, pc::key::pgup};
    case Key::pagedown:
        return {0, pc::key::pgdn};
    case Key::insert:
        return {0, pc::key::ins};
    case Key::del:
        return {0, pc::key::del};
    // F11 and F12 are named one by one, since the arithmetic after the switch stops at F10.
    case Key::f11:
        return {0, pc::key::f11};
    case Key::f12:
        return {0, pc::key::f12};
    default:
        break;
    }
    if (key >= Key::f1 && key <= Key::f10) {
        // Counts on F1 to F10 being consecutive both in Key and among the PC's codes: Key::f3 lies
        // 2 past Key::f1 and so gives pc::key::f1 + 2.
        return {0, static_cast<std::uint8_t>(pc::key::f1 + (static_cast<int>(key) - static_cast<int>(Key::f1)))};
    }
    return {0, 0};
}

namespace {

// Numbers start at 1, so 12 gives Key::f1 + 11, which is Key::f12; the caller keeps the number
// within 1 to 12.
Key function(int number)
{
    return static_cast<Key>(static_cast<int>(Key::f1) + number - 1);
}

} // namespace

Key sdlkey(SDL_Keycode sym, std::uint16_t mod)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::enter;
    case SDLK_ESCAPE:
        return Key::escape;
    case SDLK_TAB:
        return Key::tab;
    case SDLK_BACKSPACE:
        return Key::backspace;
    case SDLK_SPACE:
        return Key::space;
    case SDLK_UP:
        return Key::up;
    case SDLK_DOWN:
        return Key::down;
    case SDLK_LEFT:
        return Key::left;
    case SDLK_RIGHT:
        return Key::right;
    case SDLK_HOME:
        return Key::home;
    case SDLK_END:
        return Key::end;
    case SDLK_PAGEUP:
        return Key::pageup;
    case SDLK_PAGEDOWN:
        return Key::pagedown;
    case SDLK_INSERT:
        return Key::insert;
    case SDLK_DELETE:
        return Key::del;
    case SDLK_PRINTSCREEN:
        return Key::printscreen;
    case SDLK_PAUSE:
        return Key::pause;
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        // SDL's codes for F1 to F12 are consecutive too: SDLK_F5 is 4 past SDLK_F1, so 5 is passed
        // on.
        return function(sym - SDLK_F1 + 1);
    }
    // Tested only after the first switch, so that keypad Enter and the separate cursor keys work
    // whatever Num Lock says. With it on, a keypad 8 ends here as Key::none; with it off, it
    // becomes Key::up below.
    if ((mod & KMOD_NUM) != 0) {
        return Key::none;
    }
    switch (sym) {
    case SDLK_KP_8:
        return Key::up;
    case SDLK_KP_2:
        return Key::down;
    case SDLK_KP_4:
        return Key::left;
    case SDLK_KP_6:
        return Key::right;
    case SDLK_KP_7:
        return Key::home;
    case SDLK_KP_1:
        return Key::end;
    case SDLK_KP_9:
        return Key::pageup;
    case SDLK_KP_3:
        return Key::pagedown;
    case SDLK_KP_0:
        return Key::insert;
    case SDLK_KP_PERIOD:
        return Key::del;
    default:
        return Key::none;
    }
}

} // namespace window
