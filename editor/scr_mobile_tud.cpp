/*
 * Turns pointer and button input into edits of the robot. Input first moves the ghost from cell to
 * cell; placing and deleting then act at the ghost's position, found by point queries on the grid
 * layer and the block layer. Both run through at_ghost_and_mirror, then record the new state and
 * refresh the preview. Undo, redo and apply_design go the other way, with restore rebuilding the
 * blocks from a state. Deleted blocks linger until the frame ends, so the spending kept in
 * Scr_InventoryCraft settles later than the edit itself.
 */
#include "editor/scr_mobile_tud.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "editor/design_readout.hpp"
#include "editor/part_sample.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "match/player_control.hpp"
#include "match/robot_assembly.hpp"
#include "match/scr_box.hpp"
#include "platform/core/registry.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/queries.hpp"
#include "platform/ui/ui_rect.hpp"

namespace boxbots {

namespace {

bb::Vec2 flat(bb::Vec3 p) { return {p.x, p.y}; }

// Pointer positions arrive from the top-left, y down; the drag rule measures from the
// bottom-left, y up.
bb::Vec3 y_up(bb::Vec2 p) { return {p.x, bb::screen_size().y - p.y, 0.0f}; }

float turn_of(const bb::Transform& t) { return t.euler_angles().z; }

// "+0.15", "-0.30", "+0.00": a bonus as the player reads it.
std::string signed_fixed(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(v));
  return text;
}

// Without a look the image's whole object is hidden; the next look shows it again.
void show_picture(bb::SpriteImage* image, const bb::SpriteRenderer* look) {
  if (!image) return;
  image->object().set_active(look != nullptr);
  if (!look) return;
  image->set_sprite(look->sprite());
  image->color = look->color();
}

}  // namespace

Scr_Mobile_Tud* Scr_Mobile_Tud::In() { return bb::find_one<Scr_Mobile_Tud>(); }

// Rounds to the nearest whole number, with ties going to the even one: 2.5 gives 2, 3.5 gives 4,
// -2.5 gives -2 and -3.5 gives -4. modf leaves the fraction with the sign of a, hence the mirrored
// branch for negative input.
float Scr_Mobile_Tud::RoundToNearestHalfSaferUP2(float a) {
  const double wide = a;
  double whole = 0.0;
  const double fraction = std::modf(wide, &whole);
  const bool even = std::fmod(whole, 2.0) == 0.0;
  if (a >= 0.0f) {
    if (fraction != 0.5) return std::floor(a + 0.5f);
    return static_cast<float>(even ? whole : whole + 1.0);
  }
  if (fraction != -0.5) return std::ceil(a - 0.5f);
  return static_cast<float>(even ? whole : whole - 1.0);
}

// Makes the panel findable for In() until on_destroy withdraws it.
void Scr_Mobile_Tud::awake() { bb::provide(*this); }

void Scr_Mobile_Tud::on_destroy() { bb::withdraw(*this); }

void Scr_Mobile_Tud::start() {
  // The order matters: the history has to open with the design as it is after the unusable blocks
  // are gone, or design_changed would report edits the player did not make.
  drop_blocks_off_grid();
  forget_history();
}

bb::Transform* Scr_Mobile_Tud::ghost() const {
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  return craft && craft->ghost ? &craft->ghost->transform() : nullptr;
}

bb::Transform* Scr_Mobile_Tud::container() const {
  bb::SceneObject* robot = bb::find_with_tag("Player");
  const auto* pc = robot ? robot->get_component<Player_Control>() : nullptr;
  return pc ? pc->box.get() : nullptr;
}

// This and block_at ask the same question on different layers, so a block does not hide the cell
// beneath it.
bb::SceneObject* Scr_Mobile_Tud::grid_cell_at(bb::Vec3 p) const {
  bb::Collider* c = bb::overlap_point(flat(p), static_cast<bb::LayerMask>(layer));
  return c ? &c->object() : nullptr;
}

bb::SceneObject* Scr_Mobile_Tud::block_at(bb::Vec3 p) const {
  bb::Collider* c = bb::overlap_point(flat(p), static_cast<bb::LayerMask>(layerBox));
  return c ? &c->object() : nullptr;
}

void Scr_Mobile_Tud::on_pointer_press(const bb::PointerInfo& e) {
  brgin_point = y_up(e.position);
  dragged_ = false;
}

void Scr_Mobile_Tud::on_pointer_drag(const bb::PointerInfo& e) {
  bb::Transform* g = ghost();
  if (!g) return;
  end_point = y_up(e.position);
  touchInput = bb::Vec3(0.0f);
  // Short movements add up, since brgin_point stays put until the distance passes pixels_per_cell.
  // Measured in that unit, a pull of 2 to the right gives touchInput.x = -2, and subtracting it
  // moves the ghost 2 cells right. A pull of 1.4 ends 1 cell on after rounding, and the rest is
  // dropped because brgin_point jumps to the pointer.
  if (glm::distance(brgin_point, end_point) > pixels_per_cell) {
    touchInput = (brgin_point - end_point) / pixels_per_cell;
    brgin_point = end_point;
    dragged_ = true;
  }
  move_ghost_to(*g, g->position() - touchInput);
}

void Scr_Mobile_Tud::on_pointer_release(const bb::PointerInfo& e) {
  // A mouse click that never became a drag picks the cell under it.
  if (e.pointer_id == bb::mouse_pointer_id && !dragged_) click_at(bb::Vec2(y_up(e.position)));
}

void Scr_Mobile_Tud::click_at(bb::Vec2 screen) {
  bb::Transform* g = ghost();
  const bb::Camera* camera = bb::Camera::main();
  if (!g || !camera) return;
  const bb::Vec3 world = camera->screen_to_world_point(bb::Vec3(screen, 0.0f));
  const bb::Vec3 cell(RoundToNearestHalfSaferUP2(world.x), RoundToNearestHalfSaferUP2(world.y), 0.0f);
  // The click is rounded to a cell before this test; outside the grid the ghost stays where it
  // was.
  if (!grid_cell_at(cell)) return;
  g->set_position(cell);
  preview();
}

void Scr_Mobile_Tud::step_ghost(int dx, int dy) {
  bb::Transform* g = ghost();
  if (!g) return;
  move_ghost_to(*g, g->position() + bb::Vec3(static_cast<float>(dx), static_cast<float>(dy), 0.0f));
}

// Tests the candidate as given, then snaps the ghost to whole units. A candidate off the grid
// leaves the ghost in place, but the preview is refreshed either way.
void Scr_Mobile_Tud::move_ghost_to(bb::Transform& g, bb::Vec3 candidate) {
  if (grid_cell_at(candidate))
    g.set_position(bb::Vec3(RoundToNearestHalfSaferUP2(candidate.x), RoundToNearestHalfSaferUP2(candidate.y), 0.0f));
  preview();
}

void Scr_Mobile_Tud::preview() {
  const bb::Transform* g = ghost();
  bb::SceneObject* block = g ? block_at(g->position()) : nullptr;
  show_picture(img_showitem.get(), block ? own_sprite(*block) : nullptr);
  show_picture(img_showitem2.get(), block ? first_child_sprite(*block) : nullptr);
  if (txt_under) txt_under->text = block ? part_title(*block) : std::string();
}

// Returns the value that the block's destruction will refund, or 0 when nothing is deleted. point
// is left alone here, since lowering it as well would count the refund twice.
int Scr_Mobile_Tud::delete_at_ghost() {
  const bb::Transform* g = ghost();
  bb::SceneObject* block = g ? block_at(g->position()) : nullptr;
  const auto* part = block ? block->get_component<ScrBox>() : nullptr;
  // The core is never deleted; its value comes back through the block's own destruction.
  if (!part || part->typebox == type_box::hero) return 0;
  bb::destroy(*block);
  return part->point;
}

// Replaces whatever lies under the ghost. The old block is deleted before the checks, so it goes
// even when the new one is refused. The result is the line to show the player; an empty one means
// that the block was placed without remark, or that there was no grid cell or controller to work
// with.
std::string Scr_Mobile_Tud::place_at_ghost() {
  const int refund_due = delete_at_ghost();
  bb::Transform* g = ghost();
  if (!g || !grid_cell_at(g->position())) return {};
  bb::log_info("hit2Dborder");
  const bb::Template* part = item_obj.get();
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  if (!craft) return {};
  if (!part) return "Pick a part on the left first.";
  bb::log_info(part->name());
  // A block dropped onto the core could never be deleted again (the query there finds the core
  // first) and would sit inside the core: the core's cell takes no block.
  if (const bb::SceneObject* there = block_at(g->position()))
    if (const auto* core = there->get_component<ScrBox>(); core && core->typebox == type_box::hero)
      return "The core's cell takes no other block.";
  // A block deleted above still counts here: its refund comes at the end of the frame.
  const int value = part_value(*part);
  if (craft->point + value > craft->point_max) {
    // With 118 of 120 spent, an old block worth 10 and a new one worth 10, the sum of 128 is
    // refused. left is then 120 - 118 + 10 = 12, so the same part fits on a second press once the
    // refund is in.
    const int left = craft->point_max - craft->point + refund_due;  // once the old block is refunded
    if (value <= left) return "A replacement needs room for both blocks at once: the old one is gone now, Place again.";
    return bb::str("Over the budget: ", part_title(*part), " costs ", value, " and ", std::max(left, 0), " is left.");
  }
  // Charged at once, so that the mirrored placement of the same press already sees the smaller
  // budget.
  craft->point += value;
  bb::SceneObject* robot = bb::find_with_tag("Player");
  bb::Transform* box = container();
  bb::SceneObject& block = bb::instantiate(*part, g->position(), g->rotation());
  if (box) {
    // The block was made at the ghost's world pose, which has to survive the move into the
    // container.
    block.transform().set_parent(box, /*keep_world=*/true);
    const float d = glm::distance(g->position(), robot->transform().position());
    // Picks the place among the siblings by distance from the robot: 3.6 units gives index 3 - 1 =
    // 2, and less than 2 units gives 0. robot needs no null check here, as a box that is not null
    // was found through it.
    const long index = static_cast<long>(std::trunc(d)) - 1;
    block.transform().set_sibling_index(index < 0 ? 0 : static_cast<std::size_t>(index));
  }
  // Marks the block as linked without looking; edited_links below works out whether it really is.
  if (auto* scr = block.get_component<ScrBox>()) scr->ToHero = true;
  if (box && craft->hero && edited_links(*craft->hero, *box).is_loose(block.transform()))
    return bb::str(part_title(*part), " is not linked to the core and falls off in the match (red): ",
                   "join it through a side that faces a linked block, or turn it.");
  return {};
}

// Runs edit at the ghost and, with mirror on, again at the reflection across the robot's
// horizontal axis. edit gets no position and reads the ghost's pose, so the ghost itself is moved
// there and back. With the robot at y 0, a ghost at y 3 turned by 90 is edited a second time at y
// -3 turned by -90.
template <class Edit>
void Scr_Mobile_Tud::at_ghost_and_mirror(Edit edit) {
  edit();
  bb::Transform* g = ghost();
  const bb::SceneObject* robot = bb::find_with_tag("Player");
  if (!mirror || !g || !robot) return;
  const bb::Vec3 here = g->position();
  const bb::Quat turn = g->rotation();
  const float axis_y = robot->transform().position().y;
  const bb::Vec3 mirrored(here.x, 2.0f * axis_y - here.y, here.z);
  if (std::fabs(mirrored.y - here.y) < 0.5f) return;  // on the axis: one cell only
  g->set_position_and_rotation(mirrored, bb::quat_from_z(-turn_of(*g)));
  edit();
  g->set_position_and_rotation(here, turn);
}

void Scr_Mobile_Tud::btnCraft() {
  std::string told;
  // With mirror on this runs twice, and the first line that is not empty is the one the player
  // gets.
  at_ghost_and_mirror([&] {
    std::string why = place_at_ghost();
    if (told.empty()) told = std::move(why);
  });
  // One record after both placements, so that a single undo takes back the pair.
  record();
  preview();
  if (Scr_InventoryCraft* craft = Scr_InventoryCraft::In(); craft && !told.empty()) craft->tell(told);
}

void Scr_Mobile_Tud::btnDele() {
  at_ghost_and_mirror([this] { delete_at_ghost(); });
  record();
  preview();
}

void Scr_Mobile_Tud::btnRot() {
  // A quarter turn clockwise. The turn belongs to DesignState, so undo and redo bring it back too.
  if (bb::Transform* g = ghost()) g->set_rotation(g->rotation() * bb::quat_from_z(-90.0f));
  record();
}

DesignState Scr_Mobile_Tud::current() const {
  DesignState s;
  // blocks_of leaves out blocks that are being destroyed, so a state taken right after a delete
  // already lacks them.
  if (const bb::Transform* box = container()) s.blocks = design::blocks_of(*box);
  if (const bb::Transform* g = ghost()) s.ghost_turn = turn_of(*g);
  return s;
}

void Scr_Mobile_Tud::record() { history_.record(current()); }

void Scr_Mobile_Tud::forget_history() { history_.reset(current()); }

bool Scr_Mobile_Tud::design_changed() const {
  DesignState now = current();
  // Evens out the ghost's turn before comparing, so that a turn alone is no change. Edits that
  // lead back to the opened layout do not count either.
  now.ghost_turn = history_.opened().ghost_turn;
  return !now.same_as(history_.opened());
}

// Rebuilds the blocks and the ghost's turn without recording anything, so undo and redo add no
// entries of their own; apply_design records for itself.
void Scr_Mobile_Tud::restore(const DesignState& state) {
  Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  if (bb::Transform* box = container()) {
    RobotAssembly::local(*box).clear();
    if (craft)
      if (const std::optional<RobotAssembly> blocks = craft->assembly()) blocks->make_all(layout_of(state.blocks));
  }
  if (bb::Transform* g = ghost()) g->set_rotation(bb::quat_from_z(state.ghost_turn));
  // Counts the blocks going at the end of this frame too; their refunds then settle it.
  if (craft) craft->setPoint();
  preview();
}

void Scr_Mobile_Tud::Btn_Undo() {
  // With nothing to undo the design stays as it is.
  if (auto state = history_.undo()) restore(*state);
}

void Scr_Mobile_Tud::Btn_Redo() {
  if (auto state = history_.redo()) restore(*state);
}

void Scr_Mobile_Tud::Btn_Mirror() { mirror = !mirror; }

void Scr_Mobile_Tud::apply_design(const std::vector<design::StoredBlock>& blocks) {
  // Starts from the current state to keep the ghost's turn, as the caller brings blocks alone.
  DesignState next = current();
  next.blocks = blocks;
  restore(next);
  history_.record(std::move(next));
}

// Goes through the children in order, so of two blocks on one cell the first stays and the later
// one is destroyed.
void Scr_Mobile_Tud::drop_blocks_off_grid() {
  bb::Transform* box = container();
  const bb::SceneObject* robot = bb::find_with_tag("Player");
  if (!box || !robot) return;
  const bb::Vec3 origin = robot->transform().position();
  // The robot's own cell is taken from the start, so a stored block lying there is left out.
  // Rounding makes positions such as 2.98 and 3.01 the same cell.
  std::set<std::pair<long, long>> taken{{std::lround(origin.x), std::lround(origin.y)}};
  int dropped = 0;
  for (bb::Transform* block : box->children()) {
    if (block->object().destroy_pending()) continue;
    const bb::Vec3 p = block->position();
    const bool on_grid = grid_cell_at(p) != nullptr;
    const bool free = taken.insert({std::lround(p.x), std::lround(p.y)}).second;
    if (on_grid && free) continue;
    bb::log_warn(bb::str("Design block ", block->object().name(), " at (", p.x, ", ", p.y,
                         ") left out: ", on_grid ? "its cell is taken" : "outside the grid"));
    bb::destroy(block->object());
    ++dropped;
  }
  if (dropped > 0)
    if (Scr_InventoryCraft* craft = Scr_InventoryCraft::In())
      craft->tell(bb::str(dropped, dropped == 1 ? " block" : " blocks",
                          " of the stored design lay outside the grid or on another block and were left out."));
}

void Scr_Mobile_Tud::show_hover() {
  if (!hover) return;
  bool shown = false;
  const bb::Input& in = bb::input();
  const auto* rect = object().get_component<bb::UiRect>();
  const bb::Camera* camera = bb::Camera::main();
  // The mouse only: a finger has no place to hover.
  if (rect && camera && in.touches().empty() && rect->screen_rect().contains(in.pointer_position())) {
    const bb::Vec3 world = camera->screen_to_world_point(y_up(in.pointer_position()));
    // The same rounding as in click_at, so the highlight marks the cell that a click would pick.
    const bb::Vec3 cell(RoundToNearestHalfSaferUP2(world.x), RoundToNearestHalfSaferUP2(world.y), 0.0f);
    if (grid_cell_at(cell)) {
      hover->transform().set_position(cell);
      shown = true;
    }
  }
  if (hover->active_self() != shown) hover->set_active(shown);
}

void Scr_Mobile_Tud::update() {
  show_hover();
  if (txt_mirror) txt_mirror->text = mirror ? "MIRROR: ON" : "MIRROR: OFF";
  if (!txt_selected) return;
  const bb::Template* part = item_obj.get();
  if (!part) {
    txt_selected->text = "Pick a part on the left";
    return;
  }
  // The figures come from the sample, so they can be shown before a block is placed. A template
  // without a ScrBox shows just its name.
  const ScrBox* box = sample_part(*part);
  if (!box) {
    txt_selected->text = part->name();
    return;
  }
  txt_selected->text = bb::str(part_title(*part), "   value ", box->point, "\nhit points ",
                               static_cast<int>(std::lround(box->hp)), "\nspeed ", signed_fixed(box->addSpeed),
                               "   turn ", signed_fixed(box->addRotate));
}

void Scr_Mobile_Tud::describe(bb::Describe<Scr_Mobile_Tud>& d) {
  d.field("item_obj", &Scr_Mobile_Tud::item_obj)
      .field("layer", &Scr_Mobile_Tud::layer)
      .field("layerBox", &Scr_Mobile_Tud::layerBox)
      .field("img_showitem", &Scr_Mobile_Tud::img_showitem)
      .field("img_showitem2", &Scr_Mobile_Tud::img_showitem2)
      .field("txt_under", &Scr_Mobile_Tud::txt_under)
      .field("mirror", &Scr_Mobile_Tud::mirror)
      .field("txt_selected", &Scr_Mobile_Tud::txt_selected)
      .field("txt_mirror", &Scr_Mobile_Tud::txt_mirror)
      .field("hover", &Scr_Mobile_Tud::hover)
      .method("btnCraft", &Scr_Mobile_Tud::btnCraft)
      .method("btnDele", &Scr_Mobile_Tud::btnDele)
      .method("btnRot", &Scr_Mobile_Tud::btnRot)
      .method("Btn_Undo", &Scr_Mobile_Tud::Btn_Undo)
      .method("Btn_Redo", &Scr_Mobile_Tud::Btn_Redo)
      .method("Btn_Mirror", &Scr_Mobile_Tud::Btn_Mirror);
}

BB_REGISTER_COMPONENT(Scr_Mobile_Tud);

}  // namespace boxbots
