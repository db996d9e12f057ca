#pragma once
// The thread's keyboard and mouse for a match test, fed with the events a window would send. Mix
// it into a fixture after MatchFixture, so the engine it reads the screen size from exists first.

#include <SDL2/SDL.h>

#include <cmath>

#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/input/input.hpp"

namespace boxbots::test {

struct MatchInput {
  bb::Input input;  // the thread's input while the test runs
  MatchInput() { input.set_screen_size(bb::screen_size(), bb::screen_size()); }

  // A key pressed (`down`) or let go.
  void key(SDL_Keycode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    input.handle_event(e);
  }
  // Moves the mouse over the world point `p` as the main camera shows it.
  void point_at(bb::Vec3 p) {
    const bb::Vec3 s = bb::Camera::main()->world_to_screen_point(p);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(std::lround(s.x));
    e.motion.y = static_cast<int>(std::lround(bb::screen_size().y - s.y));
    input.handle_event(e);
  }
};

}  // namespace boxbots::test
