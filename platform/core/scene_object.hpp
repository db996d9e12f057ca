#pragma once
// A scene object: a named node of the scene with a tag, a layer, an active flag, a transform and
// components. Objects are owned by the engine; code outside it holds Ref<SceneObject>.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/transform.hpp"

namespace bb {

class Component;
class Engine;

class SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool compare_tag(std::string_view tag) const { return tag_ == tag; }

  // Layer index, 0..15 (names in assets/layers.json, see layers.hpp).
  int layer() const { return layer_; }
  void set_layer(int layer);

  bool active_self() const { return active_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Changing the flag calls on_enable / on_disable on the components of every object whose
  // active-in-hierarchy state changes as a result.
  void set_active(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  SceneObject* parent() const;

  // True once destroy() was called on it or an ancestor; it is removed at the end of the frame.
  bool destroy_pending() const { return destroy_pending_; }

  // Components.
  template <class T, class... Args>
  T& add_component(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach_component(std::move(c));
    return ref;
  }
  // Adds a component by registered type name; null when no such type is registered.
  Component* add_component(std::string_view type_name);

  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }
  // On this object or the nearest ancestor that has one.
  template <class T>
  T* get_component_in_parent() const {
    for (const SceneObject* o = this; o; o = o->parent())
      if (auto* p = o->get_component<T>()) return p;
    return nullptr;
  }
  // On this object and all its descendants, depth first in child order.
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = true) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Unique id within its engine (never reused during the engine's life).
  std::uint64_t id() const { return id_; }
  Engine& engine() const { return engine_; }
  const LifeToken& life() const { return life_; }

 private:
  friend class Engine;
  friend class Transform;
  SceneObject(Engine& engine, std::uint64_t id, std::string name);
  void attach_component(std::unique_ptr<Component> c);
  void propagate_active(bool was_active);
  // Works out active_in_hierarchy_ again for this object and its descendants, from the parent's.
  void refresh_active_in_hierarchy();
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    for (Transform* child : transform_.children()) child->object().collect_in_children<T>(out, include_inactive);
  }

  Engine& engine_;
  std::uint64_t id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_ = true;
  bool active_in_hierarchy_ = true;  // active_ here and on every ancestor; kept up to date
  bool destroy_pending_ = false;
  bool removing_ = false;  // being removed at this end of frame
  bool keep_across_scenes_ = false;
  bool awoken_ = false;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
  LifeToken life_ = std::make_shared<const char>(0);
};

}  // namespace bb

namespace bb {
// Resolves a configured object reference to what a Ref<X> field points at.
template <class X>
X* FieldSource::pick(SceneObject* o) {
  if (!o) return nullptr;
  if constexpr (std::is_same_v<X, SceneObject>)
    return o;
  else if constexpr (std::is_same_v<X, Transform>)
    return &o->transform();
  else
    return o->get_component<X>();
}
}  // namespace bb
