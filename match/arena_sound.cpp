#include "match/arena_sound.hpp"

#include <algorithm>

#include "platform/audio/audio.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/gfx/camera.hpp"

namespace boxbots {

namespace {
constexpr float full_within = 1.5f;  // view half-heights
constexpr float silent_beyond = 4.0f;
}  // namespace

float heard_share(bb::Vec3 where) {
  const bb::Camera* camera = bb::Camera::main();
  // No view, or it is going (a scene change takes the camera with everything else): nothing is
  // heard, so a match being torn down does not sound like a battle.
  if (!camera || camera->object().destroy_pending()) return 0.0f;
  if (camera->size() <= 0.0f) return 1.0f;
  const bb::Vec3 eye = camera->transform().position();
  const float d = glm::length(bb::Vec2(where.x - eye.x, where.y - eye.y)) / camera->size();
  return std::clamp((silent_beyond - d) / (silent_beyond - full_within), 0.0f, 1.0f);
}

void play_in_arena(std::string_view effect, bb::Vec3 where, float volume) {
  const float share = heard_share(where);
  if (share > 0.0f) bb::audio().play(effect, volume * share);
}

}  // namespace boxbots
