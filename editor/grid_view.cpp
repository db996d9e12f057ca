#include "editor/grid_view.hpp"

#include <algorithm>

#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"

namespace boxbots {

void GridView::late_update() {
  auto* camera = object().get_component<bb::Camera>();
  if (!camera || !panel) return;
  const bb::Rect area = panel->screen_rect();  // pixels, from the top-left
  const bb::Vec2 screen = bb::screen_size();
  if (area.w <= 0.0f || area.h <= 0.0f || screen.y <= 0.0f || view_size.x <= 0.0f || view_size.y <= 0.0f) return;
  // World units per pixel so that the whole view fits the panel.
  const float per_pixel = std::max(view_size.x / area.w, view_size.y / area.h);
  camera->set_size(per_pixel * screen.y * 0.5f);
  // The panel's centre on screen shows the view's centre; the camera looks at the screen's centre.
  const bb::Vec2 offset = bb::Vec2(area.x + area.w * 0.5f, area.y + area.h * 0.5f) - screen * 0.5f;
  const bb::Vec3 at = transform().position();
  transform().set_position(bb::Vec3(view_centre.x - offset.x * per_pixel, view_centre.y + offset.y * per_pixel, at.z));
}

void GridView::describe(bb::Describe<GridView>& d) {
  d.field("panel", &GridView::panel)
      .field("view_centre", &GridView::view_centre)
      .field("view_size", &GridView::view_size);
}

BB_REGISTER_COMPONENT(GridView);

}  // namespace boxbots
