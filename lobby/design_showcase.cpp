/*
 * Builds the robot picture in three steps that must run in order: read_design lists the blocks,
 * make_images makes a picture for each, and fit sizes and places them. The lists blocks_ and
 * images_ run in parallel, so index i means the same block in both. After the start only fit runs
 * again, when the rectangle's size differs from the one last fitted; a design changed meanwhile is
 * not read again.
 */
#include "lobby/design_showcase.hpp"

#include <algorithm>
#include <cmath>

#include "design/design_record.hpp"
#include "editor/part_sample.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "platform/ui/sprite_image.hpp"
#include "platform/ui/ui_rect.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(DesignShowcase);

void DesignShowcase::describe(bb::Describe<DesignShowcase>& d) {
  d.field("default_scene", &DesignShowcase::default_scene)
      .field("default_robot", &DesignShowcase::default_robot)
      .field("core_template", &DesignShowcase::core_template)
      .field("max_cell", &DesignShowcase::max_cell, bb::FieldRange{1.0f, 1000.0f});
}

namespace {

// Rounds to the nearest cell instead of cutting off, so a stored 1.9999 is cell 2 and -0.9999 is
// cell -1.
int cell(float v) { return static_cast<int>(std::lround(v)); }

// An image of `look` filling its parent, turned by `turn`.
bb::SceneObject& picture(const std::string& name, bb::Transform& parent, const bb::SpriteRenderer& look, float turn) {
  bb::SceneObject& o = bb::create_object(name, &parent);
  auto& rect = o.add_component<bb::UiRect>();
  // Anchors at opposite corners with size zero make the picture as large as its parent. Block
  // images get their own anchors and size in fit; an overlay keeps these and so scales with its
  // block.
  rect.anchor_min = bb::Vec2(0.0f);
  rect.anchor_max = bb::Vec2(1.0f);
  rect.size = bb::Vec2(0.0f);
  auto& image = o.add_component<bb::SpriteImage>();
  image.set_sprite(look.sprite());
  image.color = look.color();
  image.rotation = turn;
  image.pointer_target = false;
  return o;
}

}  // namespace

// Null has two meanings: an index past the end, or a block whose part has no picture.
bb::SceneObject* DesignShowcase::image(std::size_t i) const { return i < images_.size() ? images_[i].get() : nullptr; }

void DesignShowcase::start() {
  read_design();
  make_images();
  fit();
}

void DesignShowcase::late_update() {
  const auto* rect = object().get_component<bb::UiRect>();
  if (rect && rect->rect().size() != fitted_size_) fit();
}

// Puts the core at cell 0,0 before anything else; fit relies on that when it starts its bounds at
// zero.
void DesignShowcase::read_design() {
  blocks_.clear();
  blocks_.push_back({core_template, 0, 0, 0.0f});
  if (design::has_design()) {
    design::for_each_stored_block([&](const design::StoredBlock& b, const bb::Template& part) {
      blocks_.push_back({part.path(), cell(b.position.x), cell(b.position.y), b.euler.z});
    });
    return;
  }
  // The template robot is read, not kept: its children only name and place the parts.
  const bb::Template* layout = bb::load_scene_object(default_scene, default_robot);
  if (!layout) return;
  // The children can be read only from a built robot, so one is made for the loop and destroyed
  // below.
  bb::SceneObject& robot = bb::instantiate(*layout, bb::Vec3(0.0f), bb::identity_rotation());
  for (const bb::Transform* child : robot.transform().children()) {
    const bb::Vec3 p = child->local_position();
    blocks_.push_back({child->object().name(), cell(p.x), cell(p.y), child->local_euler_angles().z});
  }
  bb::destroy(robot);
}

// Can run again: the pictures of an earlier run are destroyed first, if they still exist.
void DesignShowcase::make_images() {
  for (const bb::Ref<bb::SceneObject>& old : images_)
    if (old) bb::destroy(*old);
  images_.clear();
  for (const Block& b : blocks_) {
    const bb::Template* part = bb::load_template(b.name);
    const bb::SceneObject* sample = part ? &part_sample(*part) : nullptr;
    const bb::SpriteRenderer* look = sample ? own_sprite(*sample) : nullptr;
    if (!look) {
      // An empty entry holds the place of a block without a picture; leaving it out would shift
      // the images after it onto the wrong cells.
      images_.emplace_back();
      continue;
    }
    bb::SceneObject& block = picture(b.name, transform(), *look, b.turn);
    // An overlay (a gun's turret) hangs under its block's image, turned with it.
    if (const bb::SpriteRenderer* overlay = first_child_sprite(*sample))
      picture("overlay", block.transform(), *overlay, b.turn);
    images_.emplace_back(&block);
  }
}

// With cells x -1 to 2 and y 0 to 1 in a 400 by 300 rectangle there are 4 columns and 2 rows: 100
// and 150 units would fit, and max_cell brings the side to 96. The middle is (0.5, 0.5), so the
// block at (2, 1) sits at offset (144, -48).
void DesignShowcase::fit() {
  const auto* rect = object().get_component<bb::UiRect>();
  if (!rect || blocks_.empty()) return;
  fitted_size_ = rect->rect().size();
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  // Blocks without a picture count here as well, so their cells stay as gaps in the robot.
  for (const Block& b : blocks_) {
    min_x = std::min(min_x, b.x), max_x = std::max(max_x, b.x);
    min_y = std::min(min_y, b.y), max_y = std::max(max_y, b.y);
  }
  const float columns = static_cast<float>(max_x - min_x + 1), rows = static_cast<float>(max_y - min_y + 1);
  // One side for both axes keeps cells square, and the lower bound of zero covers a rectangle of
  // negative size.
  const float side = std::max(0.0f, std::min({max_cell, fitted_size_.x / columns, fitted_size_.y / rows}));
  const bb::Vec2 middle{(static_cast<float>(min_x + max_x)) * 0.5f, (static_cast<float>(min_y + max_y)) * 0.5f};
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    bb::SceneObject* o = image(i);
    auto* r = o ? o->get_component<bb::UiRect>() : nullptr;
    if (!r) continue;
    r->anchor_min = r->anchor_max = r->pivot = bb::Vec2(0.5f);
    r->size = bb::Vec2(side);
    // Canvas y runs down, the design's y up.
    r->offset = bb::Vec2((static_cast<float>(blocks_[i].x) - middle.x) * side,
                         -(static_cast<float>(blocks_[i].y) - middle.y) * side);
  }
}

}  // namespace boxbots
