/*
 * Eases its object towards a target in x and y once the frame's updates are done, and fits the
 * camera's view to a fixed shape in the editor scene. awake registers the instance and sets the
 * viewport once; late_update does the following.
 */
#include "match/follow_target.hpp"

#include <algorithm>

#include "design/scene_names.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"

namespace boxbots {

thread_local FollowTarget* FollowTarget::instance = nullptr;

BB_REGISTER_COMPONENT(FollowTarget);

void FollowTarget::describe(bb::Describe<FollowTarget>& d) {
  d.field("target", &FollowTarget::target).field("smoothTime", &FollowTarget::smoothTime);
}

bb::Vec4 FollowTarget::editor_viewport(bb::Vec2 size) {
  if (size.x <= 0.0f || size.y <= 0.0f) return {0.0f, 0.0f, 1.0f, 1.0f};
  // Screen aspect over wanted aspect. A 1000 by 1000 screen gives 1 / 1.775 = 0.563: full width,
  // 0.563 of the height, starting at 0.218. A wider screen gets bars at the sides instead.
  const float scale = (size.x / size.y) / editor_aspect;
  if (scale < 1.0f) return {0.0f, (1.0f - scale) / 2.0f, 1.0f, scale};
  const float w = 1.0f / scale;
  return {(1.0f - w) / 2.0f, 0.0f, w, 1.0f};
}

void FollowTarget::awake() {
  instance = this;
  if (bb::scene_name() == scene::editor) {
    if (auto* camera = object().get_component<bb::Camera>()) {
      const bb::Vec4 r = editor_viewport(bb::screen_size());
      camera->set_viewport({r.x, r.y, r.z, r.w});
    }
  }
}

void FollowTarget::late_update() {
  const bb::Transform* t = target.get();
  if (!t) return;
  const bb::Vec3 here = transform().position();
  // Keeping the camera's own z leaves its depth unchanged.
  const bb::Vec3 goal{t->position().x, t->position().y, here.z};
  // At 0.15 with 10 units to go, this frame covers 1.5 and the next 1.275; the clamp prevents
  // overshooting.
  transform().set_position(here + (goal - here) * std::clamp(smoothTime, 0.0f, 1.0f));
}

void FollowTarget::on_destroy() {
  // A newer follower may already hold the slot, and must keep it.
  if (instance == this) instance = nullptr;
}

}  // namespace boxbots
