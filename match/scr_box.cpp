/*
 * Carries a robot part from creation to removal. on_network_instantiate resolves the robot and
 * hangs the part on it; start then relies on the `player` reference set there, and either begins
 * the core's sweep or adds the part's bonuses. The sweep and GetBox share the ToHero flags:
 * cleared when a cycle begins, set during the walk, read at its end to choose the blocks to
 * remove. on_destroy settles what the part leaves behind: debris, build budget and bonuses.
 */
#include "match/scr_box.hpp"

#include <algorithm>
#include <string>

#include "design/scene_names.hpp"
#include "match/arena_sound.hpp"
#include "match/editor_budget.hpp"
#include "match/gun_control.hpp"
#include "match/player_control.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/random.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/queries.hpp"
#include "platform/physics/rigid_body.hpp"

namespace boxbots {

namespace {

constexpr float sweep_step = 0.01f;   // seconds between the sweep's steps
constexpr float debris_speed = 7.0f;  // units per second
constexpr float debris_life = 1.0f;   // seconds

void put_on_layer(bb::SceneObject& o, const char* name) {
  const int layer = bb::layer_index(name);
  if (layer >= 0) o.set_layer(layer);
}

ScrBox* part_of(bb::SceneObject* o) { return o ? o->get_component<ScrBox>() : nullptr; }

// The part on the one collider at `point` on the layers of `mask`, or null.
ScrBox* part_at(bb::Vec3 point, std::int32_t mask) {
  bb::Collider* c = bb::overlap_point({point.x, point.y}, static_cast<bb::LayerMask>(mask));
  return c ? part_of(&c->object()) : nullptr;
}

// Removes every "(Clone)" and trims white space at both ends.
std::string bare_name(std::string name) {
  static constexpr std::string_view clone = "(Clone)";
  // The search restarts from the front after each erase, so repeated marks all go:
  // "box1(Clone)(Clone)" becomes "box1".
  for (auto at = name.find(clone); at != std::string::npos; at = name.find(clone)) name.erase(at, clone.size());
  const auto first = name.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n\f\v");
  return name.substr(first, last - first + 1);
}

}  // namespace

BB_REGISTER_COMPONENT(ScrBox);

ScrBox::ScrBox() : array_dir(side_offsets) {}

bool ScrBox::is_mine() const {
  const auto* v = object().get_component<bb::NetworkView>();
  return v && v->is_mine();
}

bb::SceneObject* ScrBox::robot_in_creation_data() const {
  const auto* v = object().get_component<bb::NetworkView>();
  if (!v || v->creation_data().empty()) return nullptr;
  // RobotAssembly::make puts the robot's view id in element 0; an element of another type gives
  // null here instead of throwing.
  const std::int32_t* id = std::get_if<std::int32_t>(&v->creation_data()[0]);
  bb::NetworkView* robot_view = id ? bb::NetworkView::find(*id) : nullptr;
  // A part joins only a robot of its own creator: creation data naming another player's robot
  // must not hang parts on it.
  if (!robot_view || robot_view->owner_actor() != v->owner_actor()) return nullptr;
  return &robot_view->object();
}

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
      .field("title", &ScrBox::title)
      .method("ChackToHero", &ScrBox::ChackToHero)
      .method("Effect", &ScrBox::Effect)
      .method("deBox", &ScrBox::deBox);
}

Player_Control* ScrBox::robot() const {
  bb::SceneObject* root = player.get();
  return root ? root->get_component<Player_Control>() : nullptr;
}

// A side outside the offset table gives the block's own centre. With offset (0, 1), a block at (3,
// 2) turned 90 degrees about z gives (2, 2).
bb::Vec3 ScrBox::side_point(type_dir s) const {
  const auto index = static_cast<std::size_t>(s);
  const bb::Vec3 offset = index < array_dir.size() ? array_dir[index] : bb::Vec3{0.0f};
  return transform().position() + transform().rotation() * offset;
}

void ScrBox::attach_to(bb::SceneObject& robot_root) {
  player.reset(&robot_root);
  Player_Control* pc = robot_root.get_component<Player_Control>();
  // `player` is already set by now, so a robot without a container still counts as this block's
  // robot, though the block is not hung under it.
  if (!pc || !pc->box) return;
  transform().set_parent(pc->box.get(), /*keep_world=*/false);
  if (pc->ai) put_on_layer(object(), layer_box_kill);
}

void ScrBox::on_network_instantiate() {
  // Together with the `ai` case in attach_to, this leaves the template's layer only to parts owned
  // here whose robot is not a bot.
  if (!is_mine()) put_on_layer(object(), layer_box_kill);
  if (typebox == type_box::hero) {
    player.reset(&object());
    return;
  }
  bb::SceneObject* robot_root = robot_in_creation_data();
  if (!robot_root) {
    // With no robot to join, the part becomes its own root.
    player.reset(&object());
    return;
  }
  attach_to(*robot_root);
  // The gun behaviour is off in the template: guns fire only on blocks attached here.
  if (typebox == type_box::gun)
    if (auto* gun = object().get_component<Gun_Control>()) gun->set_enabled(true);
}

void ScrBox::start() {
  // A block that starts in the middle of a cycle counts as linked until the next cycle clears it,
  // so it is not cut off before a walk could reach it.
  ToHero = true;
  object().set_name(bare_name(object().name()));
  if (!is_mine()) return;
  Player_Control* pc = robot();
  // A bot's core does not sweep; it goes on to the bonus step like an ordinary block.
  if (typebox == type_box::hero && !(pc && pc->ai)) {
    start_routine("ChackToHero");
    return;
  }
  if (pc) {
    pc->add_part_bonus(addSpeed, addRotate);
    bonus_robot.reset(pc);
  }
}

bb::Routine ScrBox::ChackToHero() {
  Player_Control* pc = object().get_component<Player_Control>();
  if (!pc) co_return;
  // The cycle waits between steps, so the controller is held by reference and looked up again
  // before the removal.
  const bb::Ref<Player_Control> robot_ref(pc);
  if (bb::Transform* container = pc->box.get())
    for (bb::Transform* child : container->children())
      if (ScrBox* part = part_of(&child->object())) part->ToHero = false;
  ToHero = true;
  // One wait here and one per side: a core with four sides waits five times, 0.05 s in all at the
  // least.
  co_await bb::wait_seconds(sweep_step);

  for (std::size_t i = 0; i < typedir.size(); ++i) {
    ScrBox* next = part_at(side_point(typedir[i]), layerBox);
    if (next && !next->ToHero) next->GetBox(object());
    co_await bb::wait_seconds(sweep_step);
  }

  if (Player_Control* live = robot_ref.get()) {
    if (bb::Transform* container = live->box.get()) {
      // Blocks are gathered first and destroyed afterwards, so the child list is not altered while
      // it is walked. Those already being destroyed are passed over, or they would be counted
      // again.
      std::vector<bb::SceneObject*> cut_off;
      for (bb::Transform* child : container->children()) {
        ScrBox* part = part_of(&child->object());
        if (part && !part->ToHero && !child->object().destroy_pending()) cut_off.push_back(&child->object());
      }
      if (!live->reBox) {
        live->count_cut_off(static_cast<int>(cut_off.size()));
        for (bb::SceneObject* o : cut_off) destroy_everywhere(*o);
      }
    }
  }
  // The next cycle begins even when the robot rebuilds; only a missing controller at the top ends
  // the sweep.
  start_routine("ChackToHero");
}

// A link must hold both ways: the caller's side reached this block, and one of this block's sides
// must reach back. If none does, the block stays unlinked, but another neighbour may still link it
// later in the same cycle.
void ScrBox::GetBox(bb::SceneObject& caller) {
  for (type_dir s : typedir) {
    const bb::Vec3 q = side_point(s);
    for (bb::Collider* c : bb::overlap_point_all({q.x, q.y}))
      if (&c->object() == &caller) ToHero = true;
  }
  // The flag is set before the walk goes on, and only unlinked neighbours are entered, so a ring
  // of blocks cannot recurse forever.
  if (!ToHero) return;
  for (std::size_t i = 0; i < typedir.size(); ++i) {
    ScrBox* next = part_at(side_point(typedir[i]), layerBox);
    if (next && !next->ToHero) next->GetBox(object());
  }
}

void destroy_everywhere(bb::SceneObject& o) {
  const auto* v = o.get_component<bb::NetworkView>();
  if (v && v->networked()) {
    // Without a client a networked object is left in place, not removed from this device alone.
    if (bb::NetworkClient* net = bb::NetworkClient::current_or_null()) net->destroy(o);
  } else {
    bb::destroy(o);
  }
}

void ScrBox::Effect() {
  play_in_arena(typebox == type_box::hero ? "robot_destroyed" : "block_loss", transform().position(),
                typebox == type_box::hero ? 1.0f : 0.5f);
  const bb::Template* t = bb::load_template("Eff_box");
  if (!t) return;
  bb::SceneObject& debris = bb::instantiate(*t, transform().position(), bb::identity_rotation());
  // Guns and plain boxes lend the debris their own sprite; other types keep the one in the
  // template.
  if (typebox == type_box::gun || typebox == type_box::box) {
    const auto* own = object().get_component<bb::SpriteRenderer>();
    auto* shown = debris.get_component<bb::SpriteRenderer>();
    if (own && shown) shown->set_sprite(own->sprite());
  }
  // The random vector's length varies from 0 to 1, so debris leaves at up to 7 units per second.
  if (auto* body = debris.get_component<bb::RigidBody>())
    body->set_velocity(bb::random().inside_unit_circle() * debris_speed);
  bb::destroy(debris, debris_life);
}

void ScrBox::deBox() {
  if (bb::SceneObject* robot_root = robot_in_creation_data()) {
    attach_to(*robot_root);
    return;
  }
  // `player` is emptied before the destroy so that on_destroy plays no debris for a part without a
  // robot.
  player.reset();
  if (is_mine()) destroy_everywhere(object());
}

void ScrBox::on_destroy() {
  if (quit) return;
  const std::string& scene = bb::scene_name();
  if (scene == scene::match && player) Effect();
  if (scene == scene::editor)
    if (EditorBudget* budget = EditorBudget::In()) budget->refund(point);
  // bonus_robot is set only where start added the bonuses, so other devices take nothing back.
  if (typebox != type_box::hero && player)
    if (Player_Control* pc = bonus_robot.get(); pc && pc == robot()) pc->take_part_bonus(addSpeed, addRotate);
}

}  // namespace boxbots
