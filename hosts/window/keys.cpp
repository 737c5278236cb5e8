#include "hosts/window/keys.h"

#include "pc/keyboard.h"

namespace sdl {

namespace {

// The extended code of a key without a character, 0 for any other key.
std::uint8_t extendedcode(const SDL_Keysym& keysym)
{
    switch (keysym.sym) {
    case SDLK_UP:
        return pc::key::up;
    case SDLK_DOWN:
        return pc::key::down;
    case SDLK_LEFT:
        return pc::key::left;
    case SDLK_RIGHT:
        return pc::key::right;
    case SDLK_HOME:
        return pc::key::home;
    case SDLK_END:
        return pc::key::end;
    case SDLK_PAGEUP:
        return pc::key::pgup;
    case SDLK_PAGEDOWN:
        return pc::key::pgdn;
    case SDLK_INSERT:
        return pc::key::ins;
    case SDLK_DELETE:
        return pc::key::del;
    case SDLK_F11:
        return pc::key::f11;
    case SDLK_F12:
        return pc::key::f12;
    default:
        break;
    }
    if (keysym.sym >= SDLK_F1 && keysym.sym <= SDLK_F10) {
        return static_cast<std::uint8_t>(pc::key::f1 + (keysym.sym - SDLK_F1));
    }
    // Without Num Lock the keypad is the PC's second set of cursor keys.
    if ((keysym.mod & KMOD_NUM) == 0) {
        switch (keysym.sym) {
        case SDLK_KP_8:
            return pc::key::up;
        case SDLK_KP_2:
            return pc::key::down;
        case SDLK_KP_4:
            return pc::key::left;
        case SDLK_KP_6:
            return pc::key::right;
        case SDLK_KP_7:
            return pc::key::home;
        case SDLK_KP_1:
            return pc::key::end;
        case SDLK_KP_9:
            return pc::key::pgup;
        case SDLK_KP_3:
            return pc::key::pgdn;
        case SDLK_KP_0:
            return pc::key::ins;
        case SDLK_KP_PERIOD:
            return pc::key::del;
        default:
            break;
        }
    }
    return 0;
}

// The character of a key that SDL reports without text input, 0 for any other key.
std::uint8_t controlcharacter(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return pc::key::enter;
    case SDLK_ESCAPE:
        return pc::key::escape;
    case SDLK_TAB:
        return pc::key::tab;
    case SDLK_BACKSPACE:
        return pc::key::backspace;
    default:
        return 0;
    }
}

} // namespace

pc::KeyCode pckey(const SDL_Keysym& keysym)
{
    if (const std::uint8_t character = controlcharacter(keysym.sym); character != 0) {
        return {character, 0};
    }
    return {0, extendedcode(keysym)};
}

} // namespace sdl
