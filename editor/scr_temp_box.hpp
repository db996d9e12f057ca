#pragma once
// ScrTempBox: the ghost, the marker of where Place, Delete and the preview act. Its position is
// the cell, its rotation what a placed block gets; it wears the selected part's looks, the
// overlay (a gun's turret) on its first child.

#include "platform/core/core.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

class ScrTempBox : public bb::Component {
  BB_COMPONENT(ScrTempBox)
 public:
  bb::Ref<bb::SpriteRenderer> item_spr;  // the ghost's own sprite renderer
  float alpha = 0.75f;                   // how see-through the ghost draws the part

  // Shows `look` on the ghost, and `overlay` on its first child (hidden when null).
  void show(const bb::SpriteRenderer* look, const bb::SpriteRenderer* overlay);

  static void describe(bb::Describe<ScrTempBox>& d);
};

}  // namespace boxbots
