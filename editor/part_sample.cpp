#include "editor/part_sample.hpp"

#include "match/scr_box.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace bb {

namespace {
constexpr std::string_view holder_name = "part samples";
}

const SceneObject& part_sample(const Template& part) {
  SceneObject* holder = find_object(holder_name);
  if (!holder) {
    holder = &create_object(std::string(holder_name));
    holder->set_active(false);
  }
  for (Transform* t : holder->transform().children())
    if (t->object().name() == part.path()) return t->object();
  // Made under the inactive holder, its components are never woken: no start, no destruction
  // callbacks, no physics.
  SceneObject& copy = instantiate(part, Vec3(0.0f), identity_rotation(), &holder->transform());
  copy.set_name(part.path());
  return copy;
}

const boxbots::ScrBox* sample_part(const Template& part) {
  return part_sample(part).get_component<boxbots::ScrBox>();
}

int part_value(const Template& part) {
  const boxbots::ScrBox* box = sample_part(part);
  return box ? box->point : 0;
}

std::string part_title(const SceneObject& block) {
  const auto* box = block.get_component<boxbots::ScrBox>();
  if (box && !box->title.empty()) return box->title;
  if (box && box->typebox == boxbots::type_box::hero) return "Core";
  return block.name();
}

std::string part_title(const Template& part) { return part_title(part_sample(part)); }

const SpriteRenderer* own_sprite(const SceneObject& o) { return o.get_component<SpriteRenderer>(); }

const SpriteRenderer* first_child_sprite(const SceneObject& o) {
  if (o.transform().child_count() == 0) return nullptr;
  return o.transform().child(0).object().get_component<SpriteRenderer>();
}

}  // namespace bb
