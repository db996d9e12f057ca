#include "match/platform_link.hpp"

#include <cmath>
#include <limits>

#include "match/follow_target.hpp"
#include "match/scr_box.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/input/input.hpp"

namespace boxbots {

namespace {

thread_local PlatformLink* installed_link = nullptr;

// World units the match camera shows from the bottom to the top of the screen.
constexpr float view_height = 30.0f;

// Whether a block's unit square (closed) covers a world point. Quarter-turned blocks are exact on
// their edges, so a cell centre one unit away from a block lies in its neighbour only.
bool covers(const ScrBox& part, bb::Vec2 point) {
  const bb::Vec3 centre = part.transform().position();
  // A unit square turned any way lies within 0.71 of its centre.
  if (std::abs(centre.x - point.x) > 0.71f || std::abs(centre.y - point.y) > 0.71f) return false;
  const bb::Vec3 local = glm::inverse(part.transform().rotation()) * (bb::Vec3{point.x, point.y, 0.0f} - centre);
  constexpr float half = 0.5f + 1e-4f;
  return std::abs(local.x) <= half && std::abs(local.y) <= half;
}

bool queryable(const ScrBox& part) {
  const bb::SceneObject& o = part.object();
  return o.active_in_hierarchy() && !o.destroy_pending();
}

}  // namespace

PlatformLink& PlatformLink::current() {
  if (installed_link) return *installed_link;
  thread_local PlatformLink fallback;
  return fallback;
}

void PlatformLink::install(PlatformLink* link) { installed_link = link; }

// Without the physics module the blocks themselves are the colliders: each covers its unit
// square on its object's layer.
bb::SceneObject* PlatformLink::object_at(bb::Vec2 point, LayerMask mask) {
  bb::SceneObject* best = nullptr;
  float best_d = std::numeric_limits<float>::max();
  for (ScrBox* part : ScrBox::live_parts()) {
    if (!queryable(*part) || !covers(*part, point)) continue;
    if (((mask >> part->object().layer()) & 1u) == 0) continue;
    const bb::Vec3 c = part->transform().position();
    const float d = (c.x - point.x) * (c.x - point.x) + (c.y - point.y) * (c.y - point.y);
    if (d < best_d) {
      best_d = d;
      best = &part->object();
    }
  }
  return best;
}

std::vector<bb::SceneObject*> PlatformLink::objects_at(bb::Vec2 point) {
  std::vector<bb::SceneObject*> out;
  for (ScrBox* part : ScrBox::live_parts())
    if (queryable(*part) && covers(*part, point)) out.push_back(&part->object());
  return out;
}

void PlatformLink::set_velocity(bb::SceneObject&, bb::Vec2) {}
void PlatformLink::copy_sprite(const bb::SceneObject&, bb::SceneObject&) {}

StickState PlatformLink::joystick(std::string_view) { return {}; }

bb::Vec3 PlatformLink::pointer_world_point() {
  const bb::Vec2 screen = bb::input().screen_size();
  bb::Vec3 centre{0.0f};
  if (const FollowTarget* camera = FollowTarget::In()) centre = camera->transform().position();
  if (screen.y <= 0.0f) return {centre.x, centre.y, 0.0f};
  const bb::Vec2 from_middle = bb::input().pointer_position() - screen * 0.5f;
  const float units_per_pixel = view_height / screen.y;
  return {centre.x + from_middle.x * units_per_pixel, centre.y - from_middle.y * units_per_pixel, 0.0f};
}

void PlatformLink::set_text(bb::SceneObject& control, std::string text) { texts_[control.id()] = std::move(text); }

std::string PlatformLink::text(const bb::SceneObject& control) const {
  auto it = texts_.find(control.id());
  return it == texts_.end() ? std::string() : it->second;
}

bb::Vec2 PlatformLink::screen_size() const { return bb::input().screen_size(); }
void PlatformLink::set_viewport(bb::SceneObject&, bb::Vec4) {}

std::int32_t PlatformLink::create_render_texture(int, int, int) { return next_texture_++; }
void PlatformLink::release_render_texture(std::int32_t) {}
void PlatformLink::set_camera_target(bb::SceneObject&, std::int32_t) {}
void PlatformLink::show_texture(bb::SceneObject&, std::int32_t) {}

}  // namespace boxbots
