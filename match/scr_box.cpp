#include "match/scr_box.hpp"

#include <algorithm>
#include <string>

#include "match/editor_budget.hpp"
#include "match/platform_link.hpp"
#include "match/player_control.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"

namespace boxbots {

namespace {

thread_local std::vector<ScrBox*> parts_alive;

constexpr float sweep_step = 0.01f;      // seconds between the sweep's steps
constexpr float debris_speed = 7.0f;     // units per second
constexpr float debris_life = 1.0f;      // seconds

void put_on_layer(bb::SceneObject& o, const char* name) {
  const int layer = bb::layer_index(name);
  if (layer >= 0) o.set_layer(layer);
}

ScrBox* part_of(bb::SceneObject* o) { return o ? o->get_component<ScrBox>() : nullptr; }

// Removes every "(Clone)" and trims white space at both ends.
std::string bare_name(std::string name) {
  static constexpr std::string_view clone = "(Clone)";
  for (auto at = name.find(clone); at != std::string::npos; at = name.find(clone))
    name.erase(at, clone.size());
  const auto first = name.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n\f\v");
  return name.substr(first, last - first + 1);
}

}  // namespace

BB_REGISTER_COMPONENT(ScrBox);

ScrBox::ScrBox() : array_dir(side_offsets) { parts_alive.push_back(this); }

ScrBox::~ScrBox() { std::erase(parts_alive, this); }

const std::vector<ScrBox*>& ScrBox::live_parts() { return parts_alive; }

void ScrBox::describe(bb::Describe<ScrBox>& d) {
  d.field("point", &ScrBox::point)
      .field("hp", &ScrBox::hp)
      .field("addSpeed", &ScrBox::addSpeed)
      .field("addRotate", &ScrBox::addRotate)
      .field("typebox", &ScrBox::typebox)
      .field("ToHero", &ScrBox::ToHero)
      .field("player", &ScrBox::player)
      .field("typedir", &ScrBox::typedir)
      .field("layerBox", &ScrBox::layerBox)
      .method("ChackToHero", &ScrBox::ChackToHero)
      .method("Effect", &ScrBox::Effect)
      .method("deBox", &ScrBox::deBox);
}

Player_Control* ScrBox::robot() const {
  bb::SceneObject* root = player.get();
  return root ? root->get_component<Player_Control>() : nullptr;
}

bb::Vec3 ScrBox::side_point(type_dir s) const {
  const auto index = static_cast<std::size_t>(s);
  const bb::Vec3 offset = index < array_dir.size() ? array_dir[index] : bb::Vec3{0.0f};
  return transform().position() + transform().rotation() * offset;
}

void ScrBox::attach_to(bb::SceneObject& robot_root) {
  player.reset(&robot_root);
  Player_Control* pc = robot_root.get_component<Player_Control>();
  if (!pc || !pc->box) return;
  transform().set_parent(pc->box.get(), /*keep_world=*/false);
  if (pc->ai) put_on_layer(object(), layer_box_kill);
}

void ScrBox::on_network_created() {
  NetLink& net = NetLink::current();
  if (!net.is_mine(object())) put_on_layer(object(), layer_box_kill);
  if (typebox == type_box::hero) {
    player.reset(&object());
    return;
  }
  const bb::ValueList data = net.creation_data(object());
  const std::int32_t* id = data.empty() ? nullptr : std::get_if<std::int32_t>(&data[0]);
  bb::SceneObject* robot_root = id ? net.find_view(*id) : nullptr;
  if (!robot_root) {
    player.reset(&object());
    return;
  }
  attach_to(*robot_root);
  // The gun behaviour rides on the gun block and reads `player` to find its robot; it fires only
  // on blocks attached here.
}

void ScrBox::start() {
  ToHero = true;
  object().set_name(bare_name(object().name()));
  if (!NetLink::current().is_mine(object())) return;
  Player_Control* pc = robot();
  if (typebox == type_box::hero && !(pc && pc->ai)) {
    start_routine("ChackToHero");
    return;
  }
  if (pc) {
    pc->player_Addspeed += addSpeed;
    pc->player_Addrotate += addRotate;
    bonus_robot.reset(pc);
  }
}

bb::Routine ScrBox::ChackToHero() {
  Player_Control* pc = object().get_component<Player_Control>();
  if (!pc) co_return;
  const bb::Ref<Player_Control> robot_ref(pc);
  if (bb::Transform* container = pc->box.get())
    for (bb::Transform* child : container->children())
      if (ScrBox* part = part_of(&child->object())) part->ToHero = false;
  ToHero = true;
  co_await bb::wait_seconds(sweep_step);

  PlatformLink& link = PlatformLink::current();
  for (std::size_t i = 0; i < typedir.size(); ++i) {
    const bb::Vec3 q = side_point(typedir[i]);
    ScrBox* next = part_of(link.object_at({q.x, q.y}, static_cast<LayerMask>(layerBox)));
    if (next && !next->ToHero) next->GetBox(object());
    co_await bb::wait_seconds(sweep_step);
  }

  if (Player_Control* live = robot_ref.get()) {
    if (bb::Transform* container = live->box.get()) {
      std::vector<bb::SceneObject*> cut_off;
      for (bb::Transform* child : container->children()) {
        ScrBox* part = part_of(&child->object());
        if (part && !part->ToHero && !child->object().destroy_pending()) cut_off.push_back(&child->object());
      }
      if (!live->reBox)
        for (bb::SceneObject* o : cut_off) NetLink::current().destroy(*o);
    }
  }
  start_routine("ChackToHero");
}

void ScrBox::GetBox(bb::SceneObject& caller) {
  PlatformLink& link = PlatformLink::current();
  for (type_dir s : typedir) {
    const bb::Vec3 q = side_point(s);
    for (bb::SceneObject* o : link.objects_at({q.x, q.y}))
      if (o == &caller) ToHero = true;
  }
  if (!ToHero) return;
  for (std::size_t i = 0; i < typedir.size(); ++i) {
    const bb::Vec3 q = side_point(typedir[i]);
    ScrBox* next = part_of(link.object_at({q.x, q.y}, static_cast<LayerMask>(layerBox)));
    if (next && !next->ToHero) next->GetBox(object());
  }
}

void ScrBox::Effect() {
  const bb::Template* t = bb::load_template("Eff_box");
  if (!t) return;
  bb::SceneObject& debris = bb::instantiate(*t, transform().position(), bb::identity_rotation());
  PlatformLink& link = PlatformLink::current();
  if (typebox == type_box::gun || typebox == type_box::box) link.copy_sprite(object(), debris);
  link.set_velocity(debris, bb::random().inside_unit_circle() * debris_speed);
  bb::destroy(debris, debris_life);
}

void ScrBox::deBox() {
  NetLink& net = NetLink::current();
  const bb::ValueList data = net.creation_data(object());
  const std::int32_t* id = data.empty() ? nullptr : std::get_if<std::int32_t>(&data[0]);
  if (bb::SceneObject* robot_root = id ? net.find_view(*id) : nullptr) {
    attach_to(*robot_root);
    return;
  }
  player.reset();
  if (net.is_mine(object())) net.destroy(object());
}

void ScrBox::on_destroy() {
  if (quit) return;
  const std::string& scene = bb::scene_name();
  if (scene == "room_game" && player) Effect();
  if (scene == "room_craft")
    if (EditorBudget* budget = EditorBudget::In()) budget->refund(point);
  if (typebox != type_box::hero && player)
    if (Player_Control* pc = bonus_robot.get(); pc && pc == robot()) {
      pc->player_Addspeed -= addSpeed;
      pc->player_Addrotate -= addRotate;
    }
}

}  // namespace boxbots
