#include "match/scr_amm.hpp"

#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

namespace {
constexpr float effect_life = 1.0f;  // seconds
}

BB_REGISTER_COMPONENT(ScrAmm);

void ScrAmm::describe(bb::Describe<ScrAmm>& d) {
  d.field("player_ref", &ScrAmm::player_ref)
      .field("atk", &ScrAmm::atk)
      .field("speed", &ScrAmm::speed)
      .field("effBome", &ScrAmm::effBome)
      .field("own_color", &ScrAmm::own_color)
      .field("foreign_color", &ScrAmm::foreign_color)
      .method("Effect", &ScrAmm::Effect);
}

void ScrAmm::apply_look() {
  for (bb::SpriteRenderer* r : object().get_components_in_children<bb::SpriteRenderer>())
    r->set_color(fired_by_local_player ? own_color : foreign_color);
}

void ScrAmm::start() {
  // The holder sits at the origin, so the projectile's world numbers serve as local ones.
  if (bb::SceneObject* holder = bb::find_with_tag("AmmMap"))
    transform().set_parent(&holder->transform(), /*keep_world=*/false);
}

void spawn_short_effect(const bb::TemplateRef& effect, bb::Vec3 where) {
  const bb::Template* t = effect.get();
  if (!t) return;
  bb::SceneObject& e = bb::instantiate(*t, where, bb::quat_from_z(bb::random().range(0.0f, 360.0f)));
  bb::destroy(e, effect_life);
}

void ScrAmm::Effect() { spawn_short_effect(effBome, transform().position()); }

void ScrAmm::on_destroy() {
  // Leaving the scene takes the holder and its shots: no effects are left behind for the next.
  const bb::Transform* holder = transform().parent();
  if (quit || (holder && holder->object().destroy_pending())) return;
  Effect();
}

}  // namespace boxbots
