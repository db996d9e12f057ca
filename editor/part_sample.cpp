/*
 * Keeps a dormant copy of a part template and reads the part's looks, value and title from it.
 * part_sample finds or makes the copy and the lookups that take a template go through it, so the
 * first question about a part pays for an instantiate and later ones for a search by name.
 */
#include "editor/part_sample.hpp"

#include "match/scr_box.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

namespace {
constexpr std::string_view holder_name = "part samples";
}

const bb::SceneObject& part_sample(const bb::Template& part) {
  bb::SceneObject* holder = bb::find_object(holder_name);
  if (!holder) {
    holder = &bb::create_object(std::string(holder_name));
    holder->set_active(false);
  }
  for (bb::Transform* t : holder->transform().children())
    if (t->object().name() == part.path()) return t->object();
  // Made under the inactive holder, its components are never woken: no start, no destruction
  // callbacks, no physics.
  bb::SceneObject& copy = bb::instantiate(part, bb::Vec3(0.0f), bb::identity_rotation(), &holder->transform());
  // The path is the key the search above compares; without this rename a second call would make
  // another copy.
  copy.set_name(part.path());
  return copy;
}

const ScrBox* sample_part(const bb::Template& part) { return part_sample(part).get_component<ScrBox>(); }

int part_value(const bb::Template& part) {
  const ScrBox* box = sample_part(part);
  return box ? box->point : 0;
}

// A title wins even for a core. For an untitled sample the last resort is the template's path,
// which part_sample gave it as name.
std::string part_title(const bb::SceneObject& block) {
  const auto* box = block.get_component<ScrBox>();
  if (box && !box->title.empty()) return box->title;
  if (box && box->typebox == type_box::hero) return "Core";
  return block.name();
}

std::string part_title(const bb::Template& part) { return part_title(part_sample(part)); }

const bb::SpriteRenderer* own_sprite(const bb::SceneObject& o) { return o.get_component<bb::SpriteRenderer>(); }

const bb::SpriteRenderer* first_child_sprite(const bb::SceneObject& o) {
  if (o.transform().child_count() == 0) return nullptr;
  return o.transform().child(0).object().get_component<bb::SpriteRenderer>();
}

}  // namespace boxbots
