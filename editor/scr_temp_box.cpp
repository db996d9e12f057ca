/*
 * Copies sprite and colour from the renderers it is given onto the ghost and its first child,
 * fading them by alpha without touching the sources.
 */
#include "editor/scr_temp_box.hpp"

namespace boxbots {

namespace {
void wear(bb::SpriteRenderer& on, const bb::SpriteRenderer& look, float alpha) {
  on.set_sprite(look.sprite());
  bb::Color c = look.color();
  c.a *= alpha;
  on.set_color(c);
}
}  // namespace

void ScrTempBox::show(const bb::SpriteRenderer* look, const bb::SpriteRenderer* overlay) {
  if (item_spr && look) wear(*item_spr, *look, alpha);
  if (transform().child_count() == 0) return;
  bb::SceneObject& first = transform().child(0).object();
  auto* child_spr = first.get_component<bb::SpriteRenderer>();
  // The child is hidden too when it has no sprite renderer; hiding it keeps an earlier part's
  // overlay from staying on the ghost.
  if (overlay && child_spr) {
    first.set_active(true);
    wear(*child_spr, *overlay, alpha);
  } else {
    first.set_active(false);
  }
}

void ScrTempBox::describe(bb::Describe<ScrTempBox>& d) {
  d.field("item_spr", &ScrTempBox::item_spr).field("alpha", &ScrTempBox::alpha);
}

BB_REGISTER_COMPONENT(ScrTempBox);

}  // namespace boxbots
