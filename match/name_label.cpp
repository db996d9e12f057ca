#include "match/name_label.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "match/scr_box.hpp"

#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(NameLabel);

void NameLabel::describe(bb::Describe<NameLabel>& d) {
  d.field("pixels_per_font_unit", &NameLabel::pixels_per_font_unit)
      .field("above", &NameLabel::above)
      .field("offset", &NameLabel::offset)
      .field("clearance", &NameLabel::clearance);
}

namespace {
// The highest top edge of the blocks in this subtree (world units), or `top` when none is higher.
// A block is a unit square: turned, it reaches half the sum of its axes' vertical parts above its
// centre.
float highest_block_edge(const bb::Transform& t, float top) {
  if (t.object().get_component<ScrBox>() && !t.object().destroy_pending()) {
    const bb::Vec3 s = t.lossy_scale();
    const float reach = 0.5f * (std::abs(t.right().y) * s.x + std::abs(t.up().y) * s.y);
    top = std::max(top, t.position().y + reach);
  }
  for (const bb::Transform* c : t.children()) top = highest_block_edge(*c, top);
  return top;
}
}  // namespace

bb::Vec3 NameLabel::world_point() const {
  const bb::Transform* anchor = above.get();
  if (!anchor) return transform().position();
  bb::Vec3 p = anchor->position() + bb::Vec3{offset.x, offset.y, 0.0f};
  // Blocks above the core, or a turned robot, reach higher than the fixed offset.
  p.y = std::max(p.y, highest_block_edge(*anchor, -std::numeric_limits<float>::infinity()) + clearance);
  return p;
}

void NameLabel::on_gui() {
  bb::Canvas2D* canvas = bb::gui_canvas();
  const bb::Camera* camera = bb::Camera::main();
  const auto* text = object().get_component<bb::Text>();
  if (!canvas || !camera || camera->target() || !text || text->text.empty()) return;
  const bb::Vec3 p = camera->world_to_screen_point(world_point());
  const bb::Rect view = camera->pixel_rect();
  if (p.x < view.x || p.x > view.right() || p.y < view.y || p.y > view.y + view.h) return;
  // Camera screen points are from the bottom-left, the canvas's from the top-left.
  const float y = camera->target_size().y - p.y;
  const float size = text->font_size * pixels_per_font_unit;
  const bb::Vec2 extent = canvas->measure_text(text->text, size);
  canvas->draw_text(text->text, bb::Vec2{p.x - extent.x * 0.5f, y - extent.y * 0.5f}, size, text->color);
}

}  // namespace boxbots
