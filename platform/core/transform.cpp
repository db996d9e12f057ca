/*
 * Derives world placement by walking the parent_ links on each read, and converts world-space
 * writes back into local values through the same chain. The local setters end in touched(), which
 * bumps the version and tells the engine. Linked into the hierarchy, a transform is either in its
 * parent's children_ or, through its owner, in the engine's roots_; set_parent moves it between
 * the two before it restores the world placement and sends notifications.
 */
#include "platform/core/transform.hpp"

#include <algorithm>

#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {
namespace {

// A zero divisor gives 0 on that axis instead of infinity or NaN: (4, 6, 5) by (2, 0, 1) gives (2,
// 0, 5).
Vec3 safe_div(Vec3 a, Vec3 b) {
  auto d = [](float x, float y) { return y == 0.0f ? 0.0f : x / y; };
  return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}

void notify_parent_changed(SceneObject& o) {
  for (auto& c : o.components())
    if (c->is_awake()) c->on_parent_changed();
  for (Transform* child : o.transform().children()) notify_parent_changed(child->object());
}

}  // namespace

// Descendants keep their version numbers, although their world placement moves with this one.
void Transform::touched() {
  ++version_;
  owner_.engine().on_transform_changed(parent_ != nullptr);
}

void Transform::set_local_position(Vec3 p) {
  local_position_ = p;
  touched();
}
void Transform::set_local_rotation(Quat q) {
  // The world walks multiply these rotations together, so each is kept at unit length.
  local_rotation_ = glm::normalize(q);
  touched();
}
void Transform::set_local_scale(Vec3 s) {
  local_scale_ = s;
  touched();
}

Vec3 Transform::transform_point(Vec3 local) const {
  Vec3 p = local;
  // Each level scales, then rotates, then translates: with scale 2, no rotation and position x =
  // 5, a local x of 1 becomes 7.
  for (const Transform* t = this; t; t = t->parent_)
    p = t->local_position_ + t->local_rotation_ * (t->local_scale_ * p);
  return p;
}

Vec3 Transform::inverse_transform_point(Vec3 world) const {
  // Undo each level from the root down.
  std::vector<const Transform*> chain;
  for (const Transform* t = this; t; t = t->parent_) chain.push_back(t);
  Vec3 p = world;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform* t = *it;
    // The opposite order of transform_point: translation off, rotation undone, scale divided out,
    // so x = 7 gives (7 - 5) / 2 = 1.
    p = safe_div(glm::inverse(t->local_rotation_) * (p - t->local_position_), t->local_scale_);
  }
  return p;
}

Vec3 Transform::position() const { return parent_ ? parent_->transform_point(local_position_) : local_position_; }

Quat Transform::rotation() const {
  Quat q = local_rotation_;
  // Ancestors multiply on the left, so the innermost rotation is applied first.
  for (const Transform* t = parent_; t; t = t->parent_) q = t->local_rotation_ * q;
  return q;
}

Vec3 Transform::lossy_scale() const {
  Vec3 s = local_scale_;
  for (const Transform* t = parent_; t; t = t->parent_) s *= t->local_scale_;
  return s;
}

void Transform::set_position(Vec3 p) { set_local_position(parent_ ? parent_->inverse_transform_point(p) : p); }

void Transform::set_rotation(Quat q) { set_local_rotation(parent_ ? glm::inverse(parent_->rotation()) * q : q); }

void Transform::set_position_and_rotation(Vec3 p, Quat q) {
  set_position(p);
  set_rotation(q);
}

Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::is_child_of(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

// Leaves the object in neither children_ nor roots_; set_parent links it again straight
// afterwards.
void Transform::detach_from_parent() {
  if (!parent_) return;
  std::erase(parent_->children_, this);
  parent_ = nullptr;
}

bool Transform::set_parent(Transform* parent, bool keep_world) {
  if (parent == parent_) return true;
  // is_child_of is true for the transform itself too, so this refuses both self and descendants; a
  // cycle would make the parent walks endless.
  if (parent && parent->is_child_of(*this)) return false;
  if (parent && &parent->owner_.engine() != &owner_.engine()) return false;

  // Read before the links change, because world values are computed through parent_.
  const Vec3 world_pos = position();
  const Quat world_rot = rotation();
  const Vec3 world_scale = lossy_scale();
  const bool was_active = owner_.active_in_hierarchy();
  Engine& engine = owner_.engine();

  if (!parent_) std::erase(engine.roots_, &owner_);
  detach_from_parent();
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else
    engine.roots_.push_back(&owner_);
  owner_.refresh_active_in_hierarchy();

  if (keep_world) {
    // A world scale of 6 under a parent scaled by 2 becomes a local 3.
    local_scale_ = parent_ ? safe_div(world_scale, parent_->lossy_scale()) : world_scale;
    set_position(world_pos);
    set_rotation(world_rot);
  }
  // Needed for the case where keep_world is false and no setter has bumped the version.
  touched();
  engine.on_structure_changed();
  // Callbacks run only once links and placement are final.
  notify_parent_changed(owner_);
  owner_.propagate_active(was_active);
  return true;
}

std::size_t Transform::sibling_index() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<std::size_t>(it - parent_->children_.begin());
  }
  const auto& roots = owner_.engine().roots();
  auto it = std::find(roots.begin(), roots.end(), &owner_);
  return static_cast<std::size_t>(it - roots.begin());
}

void Transform::set_sibling_index(std::size_t index) {
  if (!parent_) return;  // roots keep creation order
  auto& list = parent_->children_;
  // Removed first, so the index counts the other siblings: in A, B, C, moving A to 2 gives B, C,
  // A.
  std::erase(list, this);
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), this);
  touched();
  owner_.engine().on_structure_changed();
}

Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Skips empty and "." parts, so "a//b" equals "a/b" and an empty path returns this transform.
    if (name.empty() || name == ".") continue;
    const Transform* next = nullptr;
    // The first child of that name is taken with no backtracking; a later namesake is not tried if
    // the rest of the path fails.
    for (const Transform* c : t->children_)
      if (c->owner_.name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

}  // namespace bb
