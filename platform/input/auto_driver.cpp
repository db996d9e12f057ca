/*
 * Turns three countdown timers into made-up SDL key and mouse events, passed straight to
 * InputSubsystem::handle_event(). The timers start at 0, so the first pump_events() makes all
 * three choices at once; later each timer draws a new random span when it runs out. One generator,
 * seeded in the constructor, makes every draw.
 */
#include "platform/input/auto_driver.hpp"

#include <SDL.h>

#include <algorithm>

#include "platform/core/time.hpp"
#include "platform/input/input_subsystem.hpp"

namespace bb {

AutoDriver::AutoDriver(InputSubsystem& input, std::uint64_t seed) : input_(input), random_(seed) {}

float AutoDriver::span(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

void AutoDriver::key(int sdl_key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sdl_key;
  input_.handle_event(e);
}

void AutoDriver::pump_events() {
  const float dt = delta_time();
  if (!started_) {
    key(SDLK_w, true);  // always forward; held keys stay held across frames
    started_ = true;
  }
  if ((steer_left_ -= dt) <= 0) {
    // The old key goes up before the new choice, so A and D are never held together.
    if (steer_key_ != 0) key(steer_key_, false);
    const int choice = std::uniform_int_distribution<int>(0, 2)(random_);
    steer_key_ = choice == 0 ? SDLK_a : choice == 1 ? SDLK_d : 0;
    if (steer_key_ != 0) key(steer_key_, true);
    steer_left_ = span(0.5f, 3.0f);
  }
  if ((fire_left_ -= dt) <= 0) {
    // Draws 0 to 3 and releases only on 0: fire is held in about three spans of four.
    firing_ = std::uniform_int_distribution<int>(0, 3)(random_) != 0;
    key(SDLK_LCTRL, firing_);
    fire_left_ = span(0.5f, 2.0f);
  }
  if ((aim_left_ -= dt) <= 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    const Vec2 size = input_.input().screen_size();
    e.motion.x = static_cast<int>(span(0, std::max(size.x, 1.0f)));
    e.motion.y = static_cast<int>(span(0, std::max(size.y, 1.0f)));
    input_.handle_event(e);
    aim_left_ = span(0.2f, 1.0f);
  }
}

}  // namespace bb
