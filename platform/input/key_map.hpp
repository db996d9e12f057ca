#pragma once
// Internal: window library key codes to Key.

#include <SDL2/SDL_keycode.h>

#include "platform/input/key.hpp"

namespace bb::detail {

Key key_from_sdl(SDL_Keycode code);

}  // namespace bb::detail
