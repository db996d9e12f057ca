#pragma once
// The placement of a scene object: local position, rotation and scale relative to its parent,
// and its place in the hierarchy (parent, ordered children).
//
// World values are derived from the chain of parents on every read, so they are never stale.

#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& object() const { return owner_; }

  // Local values, relative to the parent (or the world for a root).
  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_position(Vec3 p);
  void set_local_rotation(Quat q);
  void set_local_scale(Vec3 s);
  Vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
  void set_local_euler_angles(Vec3 degrees) { set_local_rotation(quat_from_euler(degrees)); }

  // World values.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossy_scale() const;  // product of the scales up the chain (exact without skew)
  void set_position(Vec3 p);
  void set_rotation(Quat q);
  Vec3 euler_angles() const { return euler_from_quat(rotation()); }
  void set_euler_angles(Vec3 degrees) { set_rotation(quat_from_euler(degrees)); }
  void set_position_and_rotation(Vec3 p, Quat q);

  // Directions of the local axes in the world.
  Vec3 right() const;  // +x
  Vec3 up() const;     // +y

  // Converts between this transform's local space and the world.
  Vec3 transform_point(Vec3 local) const;
  Vec3 inverse_transform_point(Vec3 world) const;

  // Hierarchy.
  Transform* parent() const { return parent_; }
  Transform& root();
  // keep_world: the object keeps its world position, rotation and scale; otherwise its local
  // values are kept and it moves with the new parent. A null parent makes it a root.
  // Setting a parent that is this transform or one of its descendants is refused (returns false).
  bool set_parent(Transform* parent, bool keep_world = true);
  std::size_t child_count() const { return children_.size(); }
  Transform& child(std::size_t index) const { return *children_[index]; }
  const std::vector<Transform*>& children() const { return children_; }
  std::size_t sibling_index() const;
  void set_sibling_index(std::size_t index);  // clamped to the last place
  // Finds a descendant by a path of child names separated by '/', e.g. "box/gun/muzzle".
  Transform* find(std::string_view path) const;
  bool is_child_of(const Transform& ancestor) const;  // true for itself too

  // Bumped on every change of this transform's own values or place in the hierarchy.
  unsigned version() const { return version_; }

 private:
  friend class SceneObject;
  friend class Engine;
  void detach_from_parent();
  void touched();

  SceneObject& owner_;
  Vec3 local_position_{0.0f};
  Quat local_rotation_ = identity_rotation();
  Vec3 local_scale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  unsigned version_ = 0;
};

}  // namespace bb
