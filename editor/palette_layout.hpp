#pragma once
// Arranges the palette buttons: the controller puts each new button at the container's origin;
// this lays the container's children out in rows of `columns` from its top-left corner, in
// child order, every frame (buttons being destroyed in this frame are skipped).

#include "platform/core/core.hpp"

namespace boxbots {

class PaletteLayout : public bb::Component {
  BB_COMPONENT(PaletteLayout)
 public:
  std::int32_t columns = 2;
  bb::Vec2 cell{150.0f, 150.0f};  // canvas units
  float gap = 12.0f;

  void late_update() override;
  static void describe(bb::Describe<PaletteLayout>& d);
};

}  // namespace boxbots
