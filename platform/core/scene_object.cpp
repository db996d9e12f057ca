/*
 * Keeps an object's activation state and its components in step with the engine. A change of the
 * active flag first recomputes the cached state of the whole subtree and then, if this object's
 * effective state flipped, walks down again to report it component by component. Components enter
 * through one attach step, whether made by C++ type or by registered name, and belong to the
 * object before the engine hears of them.
 */
#include "platform/core/scene_object.hpp"

#include <algorithm>

#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"

namespace bb {

SceneObject::SceneObject(Engine& engine, std::uint64_t id, std::string name)
    : engine_(engine), id_(id), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::parent() const { return transform_.parent() ? &transform_.parent()->object() : nullptr; }

void SceneObject::set_layer(int layer) {
  layer = std::clamp(layer, 0, max_layers - 1);
  if (layer == layer_) return;
  layer_ = layer;
  engine_.on_structure_changed();
}

void SceneObject::refresh_active_in_hierarchy() {
  const SceneObject* p = parent();
  active_in_hierarchy_ = active_ && (!p || p->active_in_hierarchy_);
  for (Transform* child : transform_.children()) child->object().refresh_active_in_hierarchy();
}

void SceneObject::set_active(bool active) {
  if (active == active_) return;
  // Read before the refresh overwrites the cached value; propagate_active compares old and new and
  // does nothing when an inactive ancestor hides the change.
  const bool was = active_in_hierarchy();
  active_ = active;
  refresh_active_in_hierarchy();
  propagate_active(was);
}

namespace {
// Delivers the activation change to `o` and the descendants whose state follows it.
void deliver_activation(SceneObject& o, bool now_active, Engine& engine) {
  // A descendant that is itself switched off was inactive before and stays so, as does everything
  // below it, so the walk stops here.
  if (!o.active_self()) return;
  for (auto& c : o.components()) engine.on_activation(*c, now_active);
  for (Transform* child : o.transform().children()) deliver_activation(child->object(), now_active, engine);
}
}  // namespace

void SceneObject::propagate_active(bool was_active) {
  const bool now = active_in_hierarchy();
  if (now == was_active) return;
  engine_.on_structure_changed();
  // The object's own flag may be the one that changed; deliver from here regardless of it.
  const bool own = active_;
  active_ = true;
  deliver_activation(*this, now, engine_);
  active_ = own;
}

void SceneObject::attach_component(std::unique_ptr<Component> c) {
  // The back pointer is set first, so the engine can reach the object from the component it is
  // told of.
  c->object_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  engine_.on_component_added(ref);
}

Component* SceneObject::add_component(std::string_view type_name) {
  const ComponentType* type = find_component_type(type_name);
  if (!type || !type->make) {
    log_error(str("No component type named '", type_name, "'"));
    return nullptr;
  }
  auto c = type->make();
  Component* p = c.get();
  attach_component(std::move(c));
  return p;
}

const LifeToken& life_of(const SceneObject& o) { return o.life(); }
const LifeToken& life_of(const Transform& t) { return t.object().life(); }
const LifeToken& life_of(const Component& c) { return c.life(); }

}  // namespace bb
