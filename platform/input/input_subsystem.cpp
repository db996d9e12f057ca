/*
 * Brackets the Input's lifetime with SDL's game controller support; if that support fails to
 * start, a warning is logged and the Input is created anyway.
 */
#include "platform/input/input_subsystem.hpp"

#include <SDL2/SDL.h>

#include "platform/core/log.hpp"

namespace bb {

InputSubsystem::InputSubsystem() {
  controllers_open_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!controllers_open_) log_warn(str("controllers unavailable: ", SDL_GetError()));
  input_ = std::make_unique<Input>();
}

InputSubsystem::~InputSubsystem() {
  input_.reset();
  if (controllers_open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace bb
