/*
 * Turns reported hits into arrows at the edge of the screen. struck_by keeps one entry per shooter
 * with the time of its last hit; on_gui then has lay_out drop the stale entries and rebuild the
 * markers from scratch, and draws them. The threat list is what lasts between frames, the markers
 * are derived from it.
 */
#include "match/threat_indicator.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/ui/canvas.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(ThreatIndicator);

void ThreatIndicator::describe(bb::Describe<ThreatIndicator>& d) {
  d.field("show_seconds", &ThreatIndicator::show_seconds, bb::FieldRange{0.1f, 30.0f})
      .field("size", &ThreatIndicator::size, bb::FieldRange{1.0f, 1000.0f})
      .field("margin", &ThreatIndicator::margin, bb::FieldRange{0.0f, 1000.0f})
      .field("color", &ThreatIndicator::color);
}

ThreatIndicator* ThreatIndicator::In() { return bb::find_one<ThreatIndicator>(); }

void ThreatIndicator::awake() { bb::provide(*this); }

void ThreatIndicator::on_destroy() { bb::withdraw(*this); }

void ThreatIndicator::struck_by(bb::SceneObject& shooter) {
  const double now = bb::time().now;
  // A repeated hit only renews the time, so a robot firing fast still gets a single marker.
  for (Threat& t : threats_)
    if (t.from.get() == &shooter) {
      t.last_hit = now;
      return;
    }
  threats_.push_back({bb::Ref<bb::SceneObject>(&shooter), now});
}

float ThreatIndicator::pixels_per_unit() const {
  const auto* canvas = object().get_component<bb::Canvas>();
  return canvas ? canvas->scale_factor() : 1.0f;
}

void ThreatIndicator::lay_out() {
  markers_.clear();
  const double now = bb::time().now;
  // This has to come before the loop below, which dereferences t.from without a check.
  std::erase_if(threats_, [&](const Threat& t) { return !t.from || now - t.last_hit > show_seconds; });
  const bb::Camera* camera = bb::Camera::main();
  if (!camera || threats_.empty()) return;
  const bb::Rect view = camera->pixel_rect();  // from the bottom-left, y up
  const bb::Vec2 centre{view.x + view.w * 0.5f, view.y + view.h * 0.5f};
  const float inset = margin * pixels_per_unit();
  // The floor of 1 pixel keeps both reaches positive when the margin exceeds half the view; a
  // negative one would put the marker on the side opposite the robot.
  const bb::Vec2 reach{std::max(1.0f, view.w * 0.5f - inset), std::max(1.0f, view.h * 0.5f - inset)};
  for (const Threat& t : threats_) {
    const bb::Vec3 p = camera->world_to_screen_point(t.from->transform().position());
    const bb::Vec2 d{p.x - centre.x, p.y - centre.y};
    // In view, the robot itself is what the player looks at.
    if (std::abs(d.x) <= view.w * 0.5f && std::abs(d.y) <= view.h * 0.5f) continue;
    // Where the line from the centre towards the robot meets the inset edge of the view.
    const float along = std::min(d.x != 0.0f ? reach.x / std::abs(d.x) : INFINITY,
                                 d.y != 0.0f ? reach.y / std::abs(d.y) : INFINITY);
    // With a 1920 by 1080 view and an inset of 56, reach is 904 by 484; a robot at d = (1808, 484)
    // gives along = min(0.5, 1) and a marker 904 right of and 242 above the centre.
    const bb::Vec2 edge = centre + d * along;
    Marker m;
    m.from = t.from;
    m.at = {edge.x, camera->target_size().y - edge.y};
    m.degrees = std::atan2(d.y, d.x) * bb::rad_to_deg;
    m.strength = std::clamp(1.0f - static_cast<float>(now - t.last_hit) / show_seconds, 0.0f, 1.0f);
    markers_.push_back(m);
  }
}

void ThreatIndicator::on_gui() {
  lay_out();
  bb::Canvas2D* canvas = bb::gui_canvas();
  const bb::Sprite* arrow = bb::find_sprite("ui/threat");
  if (!canvas || !arrow) return;
  const float side = size * pixels_per_unit();
  for (const Marker& m : markers_) {
    bb::Color tint = color;
    // Opacity bottoms out at 35 percent of the colour's alpha: a hit 0.5 s old with show_seconds
    // at 2 has strength 0.75 and keeps 0.8375 of it.
    tint.a *= 0.35f + 0.65f * m.strength;
    // The canvas turns sprites clockwise as seen on screen; the marker's angle is counter-clockwise.
    canvas->draw_sprite_rotated({m.at.x - side * 0.5f, m.at.y - side * 0.5f, side, side}, *arrow, -m.degrees, tint);
  }
}

}  // namespace boxbots
