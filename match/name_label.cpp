#include "match/name_label.hpp"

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
      .field("offset", &NameLabel::offset);
}

bb::Vec3 NameLabel::world_point() const {
  if (const bb::Transform* anchor = above.get()) return anchor->position() + bb::Vec3{offset.x, offset.y, 0.0f};
  return transform().position();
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
