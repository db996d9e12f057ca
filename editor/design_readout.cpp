/*
 * Works out the edited robot's numbers and weak blocks and shows them as text and coloured marks.
 * Each frame late_update hashes the blocks and the budget and calls refresh only when that hash or
 * the cut-point view has changed. refresh starts from zeroed stats: edited_links turns the scene's
 * blocks into grid cells and has their links analysed, and the stats, marks and text all follow
 * from that report. The core takes entry 0 of the report, so block i of the list is entry i + 1
 * throughout.
 */
#include "editor/design_readout.hpp"

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>

#include "editor/design_links.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "match/gun_control.hpp"
#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

namespace {

constexpr bb::Color loose_color{1.0f, 0.15f, 0.1f, 0.55f};
constexpr bb::Color cut_color{1.0f, 0.6f, 0.1f, 0.45f};

// Folding values in one at a time makes the result depend on their order, so x and y swapping
// places counts as a change.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 1099511628211ull; }
// 0.0f and -0.0f compare equal and therefore hash alike, so a zero changing sign causes no
// refresh.
std::uint64_t bits_of(float f) { return std::hash<float>{}(f); }

std::string fixed(float v, int digits) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(digits) << v;
  return s.str();
}

}  // namespace

// Counting starts at 1 to pass over the core; an empty report gives 0.
int EditedLinks::loose() const {
  int n = 0;
  for (std::size_t i = 1; i < links.attached.size(); ++i) n += links.attached[i] ? 0 : 1;
  return n;
}

// Blocks are matched by address, so the argument must be the scene's own transform, not a copy of
// it.
bool EditedLinks::is_loose(const bb::Transform& block) const {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i] == &block) return !links.attached[i + 1];
  return false;
}

// Cells and out.blocks are filled in the same order, with the core as an extra first cell. Both
// must skip the same children, or every later index into the report would point at the wrong
// block.
EditedLinks edited_links(const bb::Transform& hero, const bb::Transform& box) {
  const auto cell_of = [](const bb::Transform& t, const std::vector<type_dir>& sides) {
    const bb::Vec3 p = t.position();
    // Rounding, not truncating, finds the cell: 1.9998 belongs to column 2, where a plain cast
    // would give 1.
    return design::LinkBlock{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)),
                             design::world_sides(sides, t.euler_angles().z)};
  };
  const auto* core = hero.object().get_component<ScrBox>();
  EditedLinks out;
  std::vector<design::LinkBlock> cells;
  // Without a ScrBox there are no attachment sides, so nothing can link to that cell.
  cells.push_back(cell_of(hero, core ? core->typedir : std::vector<type_dir>{}));
  for (const bb::Transform* b : box.children()) {
    if (b->object().destroy_pending()) continue;
    const auto* part = b->object().get_component<ScrBox>();
    cells.push_back(cell_of(*b, part ? part->typedir : std::vector<type_dir>{}));
    out.blocks.push_back(b);
  }
  out.links = design::analyse_links(cells);
  return out;
}

// The flag is only flipped here; late_update sees that it differs from had_cuts_ and refreshes.
void DesignReadout::Btn_Cuts() { show_cuts = !show_cuts; }

void DesignReadout::late_update() {
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  const bb::Transform* box = craft ? craft->container() : nullptr;
  // The seed differs from signature_'s initial 0, so the first frame refreshes even when there is
  // no editor or container.
  std::uint64_t h = 14695981039346656037ull;
  if (box)
    for (const bb::Transform* b : box->children()) {
      if (b->object().destroy_pending()) continue;
      const bb::Vec3 p = b->position();
      // The id makes a block replaced by another on the same cell count as a change. Anything
      // further that the stats come to depend on has to be mixed in too, or its changes will not
      // trigger a refresh.
      h = mix(mix(mix(mix(h, b->object().id()), bits_of(p.x)), bits_of(p.y)), bits_of(b->euler_angles().z));
    }
  if (craft) h = mix(mix(h, static_cast<std::uint64_t>(craft->point)), static_cast<std::uint64_t>(craft->point_max));
  if (h == signature_ && show_cuts == had_cuts_) return;
  signature_ = h;
  had_cuts_ = show_cuts;
  refresh();
}

// Without a container or hero the stats stay zero, shown_ stays empty and all marks are hidden.
void DesignReadout::refresh() {
  stats_ = DesignStats{};
  shown_.clear();
  const Scr_InventoryCraft* craft = Scr_InventoryCraft::In();
  const bb::Transform* box = craft ? craft->container() : nullptr;
  const bb::Transform* hero = craft && craft->hero ? &*craft->hero : nullptr;
  std::size_t used_marks = 0;
  if (box && hero) {
    stats_.spent = craft->point;
    stats_.budget = craft->point_max;
    const auto* robot = hero->object().get_component<Player_Control>();
    const auto* core = hero->object().get_component<ScrBox>();
    const EditedLinks edited = edited_links(*hero, *box);
    const std::vector<const bb::Transform*>& blocks = edited.blocks;
    const design::LinkReport& links = edited.links;
    stats_.speed = robot ? robot->player_speed : 0.0f;
    stats_.turn = robot ? robot->player_rotate : 0.0f;
    stats_.hp = core ? core->hp : 0.0f;
    stats_.blocks = static_cast<int>(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto* part = blocks[i]->object().get_component<ScrBox>();
      int shown = 0;
      // A loose block is included in the block count but adds nothing to speed, turn, hit points
      // or guns.
      if (!links.attached[i + 1]) {
        ++stats_.loose;
        shown = 1;
      } else if (part) {
        stats_.speed += part->addSpeed;
        stats_.turn += part->addRotate;
        stats_.hp += part->hp;
        // A gun with atk 10 and reload 0.5 adds 20 damage per second. One with reload 0 still
        // counts as a gun but is kept out of the division.
        if (part->typebox == type_box::gun) {
          ++stats_.guns;
          // The gun behaviour is off on editor blocks; its configured numbers are what count.
          if (const auto* gun = blocks[i]->object().get_component<Gun_Control>(); gun && gun->reload > 0.0f)
            stats_.dps += gun->atk / gun->reload;
        }
        // Cut points are counted even with the view off; show_cuts decides only whether they are
        // marked.
        if (links.cut[i + 1]) {
          ++stats_.cuts;
          if (show_cuts) shown = 2;
        }
      }
      // Every listed block gets an entry, marked or not, which keeps shown_ in step with the child
      // order. used_marks advances only for marked blocks, so the marks in use sit at the front of
      // the holder.
      shown_.push_back(shown);
      if (shown != 0) mark(used_marks++, blocks[i]->position(), shown == 1 ? loose_color : cut_color);
    }
  }
  // Marks left from an earlier refresh are hidden and kept for reuse: with five in the holder and
  // two used, children 2 to 4 are switched off.
  if (marks)
    for (std::size_t n = used_marks; n < marks->child_count(); ++n) marks->child(n).object().set_active(false);
  if (txt_cuts) txt_cuts->text = show_cuts ? "CUT POINTS: ON" : "CUT POINTS: OFF";
  if (!txt_stats) return;
  std::string text = bb::str("SPEED  ", fixed(stats_.speed, 2), "\nTURN   ", fixed(stats_.turn, 2), "\nHP     ",
                             fixed(stats_.hp, 0), "\nGUNS   ", stats_.guns, "   DPS ", fixed(stats_.dps, 1),
                             "\nBLOCKS ", stats_.blocks, "\nSPENT  ", stats_.spent, " / ", stats_.budget);
  if (stats_.loose > 0) text += bb::str("\n", stats_.loose, " loose: they fall off (red)");
  if (show_cuts) text += bb::str("\n", stats_.cuts, " cut points (orange)");
  txt_stats->text = text;
}

// Creates marks until child n exists, then places and colours it. An existing mark may be hidden
// or coloured from an earlier refresh, so its state is set again on each use.
void DesignReadout::mark(std::size_t n, bb::Vec3 at, bb::Color color) {
  if (!marks) return;
  while (marks->child_count() <= n) {
    bb::SceneObject& m = bb::create_object("mark", &*marks);
    auto& r = m.add_component<bb::SpriteRenderer>();
    r.set_sprite("ui/white");
    r.set_size(bb::Vec2(0.9f, 0.9f));
    r.set_sorting_order(30);
  }
  bb::SceneObject& m = marks->child(n).object();
  m.set_active(true);
  m.transform().set_position(bb::Vec3(at.x, at.y, -0.5f));
  if (auto* r = m.get_component<bb::SpriteRenderer>()) r->set_color(color);
}

void DesignReadout::describe(bb::Describe<DesignReadout>& d) {
  d.field("txt_stats", &DesignReadout::txt_stats)
      .field("marks", &DesignReadout::marks)
      .field("show_cuts", &DesignReadout::show_cuts)
      .field("txt_cuts", &DesignReadout::txt_cuts)
      .method("Btn_Cuts", &DesignReadout::Btn_Cuts);
}

BB_REGISTER_COMPONENT(DesignReadout);

}  // namespace boxbots
