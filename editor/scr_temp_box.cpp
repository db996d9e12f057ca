/*
 * Draws a part on the ghost by copying sprite and colour to its own renderer and an optional
 * overlay to its first child, which is switched off when there is nothing to show.
 */
#include "editor/scr_temp_box.hpp"

namespace bb {

namespace {
void wear(SpriteRenderer& on, const SpriteRenderer& look, float alpha) {
  on.set_sprite(look.sprite());
  Color c = look.color();
  // Scales the look's own alpha: 0.5 at the default 0.75 becomes 0.375.
  c.a *= alpha;
  on.set_color(c);
}
}  // namespace

void ScrTempBox::show(const SpriteRenderer* look, const SpriteRenderer* overlay) {
  if (item_spr && look) wear(*item_spr, *look, alpha);
  if (transform().child_count() == 0) return;
  SceneObject& first = transform().child(0).object();
  auto* child_spr = first.get_component<SpriteRenderer>();
  if (overlay && child_spr) {
    first.set_active(true);
    wear(*child_spr, *overlay, alpha);
  } else {
    first.set_active(false);
  }
}

void ScrTempBox::describe(Describe<ScrTempBox>& d) {
  d.field("item_spr", &ScrTempBox::item_spr).field("alpha", &ScrTempBox::alpha);
}

BB_REGISTER_COMPONENT(ScrTempBox);

}  // namespace bb
