#pragma once
// Keeps the editing grid in view: every frame the camera on this object is sized and placed so
// that the area `view_size` (world units) around `view_centre` fills the editing panel's
// rectangle on screen as far as it can without leaving it, whatever the window's shape.

#include "platform/core/core.hpp"
#include "platform/ui/ui_rect.hpp"

namespace boxbots {

class GridView : public bb::Component {
  BB_COMPONENT(GridView)
 public:
  bb::Ref<bb::UiRect> panel;         // the screen area the grid is shown in
  bb::Vec2 view_centre{0.0f, 0.0f};  // world units
  bb::Vec2 view_size{16.0f, 12.0f};  // world units: the grid and a margin

  void late_update() override;
  static void describe(bb::Describe<GridView>& d);
};

}  // namespace boxbots
