/*
 * Keeps a short list of recent hits in world coordinates and draws each as a fading cross in the
 * GUI pass. landed adds marks; on_gui drops expired ones and projects the rest through the main
 * camera, so a mark stays at its place in the arena while the view moves. awake and on_destroy
 * register and withdraw the component that In finds.
 */
#include "match/hit_marker.hpp"

#include <algorithm>

#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/sprite.hpp"
#include "platform/ui/canvas.hpp"

namespace boxbots {

namespace {
constexpr std::size_t most_marks = 16;  // a rapid gun on a crowd: older marks give way
}

BB_REGISTER_COMPONENT(HitMarker);

void HitMarker::describe(bb::Describe<HitMarker>& d) {
  d.field("show_seconds", &HitMarker::show_seconds, bb::FieldRange{0.05f, 5.0f})
      .field("size", &HitMarker::size, bb::FieldRange{1.0f, 1000.0f})
      .field("color", &HitMarker::color)
      .field("destroyed_color", &HitMarker::destroyed_color);
}

HitMarker* HitMarker::In() { return bb::find_one<HitMarker>(); }

void HitMarker::awake() { bb::provide(*this); }

void HitMarker::on_destroy() { bb::withdraw(*this); }

void HitMarker::landed(bb::Vec3 where, bool destroyed) {
  // Marks are appended in time order, so the first is the oldest.
  if (marks_.size() >= most_marks) marks_.erase(marks_.begin());
  marks_.push_back({where, destroyed, bb::time().now});
}

void HitMarker::on_gui() {
  const double now = bb::time().now;
  // Comes before the early return below, so marks expire even when nothing can be drawn. It also
  // keeps age within 0..1.
  std::erase_if(marks_, [&](const Mark& m) { return now - m.at > show_seconds; });
  bb::Canvas2D* canvas = bb::gui_canvas();
  const bb::Camera* camera = bb::Camera::main();
  const bb::Sprite* cross = bb::find_sprite("ui/hitmark");
  if (!canvas || !camera || !cross) return;
  const auto* hud = object().get_component<bb::Canvas>();
  const float scale = hud ? hud->scale_factor() : 1.0f;
  for (const Mark& m : marks_) {
    // Halfway through, an ordinary mark of size 40 at scale 1 is 40 * 1.15 = 46 wide and has 0.65
    // of its colour's opacity.
    const float age = static_cast<float>(now - m.at) / show_seconds;  // 0..1
    const bb::Vec3 p = camera->world_to_screen_point(m.where);
    // Flipped because projected points and the canvas measure y from opposite edges.
    const float y = camera->target_size().y - p.y;
    // It opens out a little as it fades.
    const float side = size * scale * (m.destroyed ? 1.5f : 1.0f) * (1.0f + 0.3f * age);
    bb::Color tint = m.destroyed ? destroyed_color : color;
    tint.a *= 1.0f - 0.7f * age;
    canvas->draw_sprite({p.x - side * 0.5f, y - side * 0.5f, side, side}, *cross, tint);
  }
}

}  // namespace boxbots
