/*
 * Turns an SDL key code into a Key, by arithmetic for letters, digits and F1 to F12 and by a table
 * for the rest.
 */
#include "platform/input/key_map.hpp"

namespace bb::detail {

Key key_from_sdl(SDL_Keycode code) {
  // SDLK_c is 2 past SDLK_a, so it gives the value 2 past Key::a. This holds only while the
  // letters in Key are consecutive and in order; the digits and function keys below rely on the
  // same.
  if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (code - SDLK_a));
  if (code >= SDLK_0 && code <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::digit0) + (code - SDLK_0));
  if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::f1) + (code - SDLK_F1));
  switch (code) {
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    case SDLK_SPACE: return Key::space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::enter;
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_BACKSPACE: return Key::backspace;
    case SDLK_DELETE: return Key::delete_key;
    case SDLK_TAB: return Key::tab;
    case SDLK_HOME: return Key::home;
    case SDLK_END: return Key::end;
    case SDLK_PAGEUP: return Key::page_up;
    case SDLK_PAGEDOWN: return Key::page_down;
    case SDLK_INSERT: return Key::insert;
    case SDLK_LCTRL: return Key::left_ctrl;
    case SDLK_RCTRL: return Key::right_ctrl;
    case SDLK_LSHIFT: return Key::left_shift;
    case SDLK_RSHIFT: return Key::right_shift;
    case SDLK_LALT: return Key::left_alt;
    case SDLK_RALT: return Key::right_alt;
    // Keypad digits and F13 upwards end here too, as their codes lie outside the ranges above.
    default: return Key::unknown;
  }
}

}  // namespace bb::detail
