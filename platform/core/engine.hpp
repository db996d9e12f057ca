#pragma once
// The engine: owns the scene objects, the subsystems and the clock, and runs the frame.
//
// This is the face that main() and test fixtures hold: construction, attaching subsystems,
// stepping frames and delivering application events. Game code reaches the engine through the
// free functions of world.hpp instead.
//
// One engine per thread: constructing one makes it the thread's current engine, so several
// devices can run in one process, each on its own thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/component_lists.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/math.hpp"
#include "platform/core/random.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/core/time.hpp"

namespace bb {

class Component;
class SceneObject;
class Template;
class Transform;

struct EngineOptions {
  std::string assets_dir;       // holds scenes/, templates/, layers.json
  std::string data_dir;         // user data (settings store)
  std::uint64_t seed = 0x5eed;  // random numbers
};

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The thread's engine. current() must only be called where one exists.
  static Engine& current();
  static Engine* current_or_null();

  const EngineOptions& options() const { return options_; }

  // Takes ownership and places the subsystem by its slot (subsystem.hpp): subsystems are called
  // in slot order, those of one slot in attach order; without a slot, after every placed one.
  // They are destroyed in reverse order, after every scene object has been destroyed. While
  // attached it is the engine's one T (find_one<T>(), registry.hpp).
  template <class T>
  T& attach(SubsystemSlot slot, std::unique_ptr<T> s) {
    T& ref = *s;
    place(slot, std::move(s), type_key<T>(), &ref);
    return ref;
  }
  template <class T>
  T& attach(std::unique_ptr<T> s) {
    return attach(SubsystemSlot::unplaced, std::move(s));
  }

  // The registry of this engine: its subsystems, its scene singletons, values kept per engine.
  Registry& registry() { return *registry_; }
  std::weak_ptr<Registry> registry_handle() const { return registry_; }

  // ---- Components by interface (a class they implement beside Component). ----
  // Every component implementing I, in scene-tree order: roots in order, each object before its
  // children, children in order, an object's components in the order they were added. Inactive,
  // disabled and dying ones too: callers check active_and_enabled(). Copy what you need before
  // calling into the components: callbacks may change the scene.
  template <class I>
  std::vector<std::pair<Component*, I*>> implementers() {
    const auto& members = in_tree_order(type_key<I>(), &cast_to<I>);
    std::vector<std::pair<Component*, I*>> out;
    out.reserve(members.size());
    for (const auto& m : members) out.emplace_back(m.component, static_cast<I*>(m.as));
    return out;
  }
  // `c` as an I, or null when its class does not implement I; no cast at run time.
  template <class I>
  I* as(const Component& c) {
    return static_cast<I*>(as(type_key<I>(), &cast_to<I>, c));
  }

  // Runs one frame with `real_dt` seconds elapsed (capped at 0.1 s).
  void frame(float real_dt);

  // Application events, delivered by the back end during the frame's event phase.
  void deliver_pause(bool paused);
  void deliver_focus(bool focused);
  void deliver_quit();
  // While paused (minimised, hidden, in the background) frames draw nothing: phase 7 is skipped.
  bool paused() const { return paused_; }
  // Between frames while paused: returns once a subsystem sees an event waiting (the window) or
  // after `seconds`; sleeps that long when no subsystem can wait.
  void wait_for_events(double seconds);

  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  // ---- Objects (the game uses world.hpp). ----
  SceneObject& create_object(std::string name, Transform* parent = nullptr);
  SceneObject& instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr);
  const Template* load_template(std::string_view path);
  bool template_exists(std::string_view path) const;
  const Template* load_scene_object(std::string_view scene, std::string_view name);
  void destroy(SceneObject& o, float delay = 0.0f);
  void destroy(Component& c);
  void keep_across_scenes(SceneObject& o);
  SceneObject* find_with_tag(std::string_view tag) const;
  std::vector<SceneObject*> find_all_with_tag(std::string_view tag) const;
  SceneObject* find_object(std::string_view path) const;
  const std::vector<SceneObject*>& roots() const { return roots_; }
  std::size_t object_count() const { return objects_.size(); }

  // ---- Scenes. ----
  void load_scene(std::string_view name);  // happens at the end of the frame
  bool scene_exists(std::string_view name) const;
  const std::string& scene_name() const { return scene_name_; }
  // Loads a scene now (for start-up); false with an error logged when it cannot be loaded.
  bool load_scene_now(std::string_view name);

  // ---- Services. ----
  TimeState& clock() { return time_; }
  Random& rng() { return random_; }
  int layer_index(std::string_view name) const;
  const std::string& layer_name(int index) const;

  // Bumped whenever the hierarchy changes anywhere (parents, activation, layers, creation,
  // destruction requested or done).
  std::uint64_t structure_version() const { return structure_version_; }
  // Bumped whenever any transform's own values change (see Transform::version()).
  std::uint64_t transform_version() const { return transform_version_; }
  // Bumped whenever the own values of a transform that has a parent change: moves of roots alone
  // leave it, and with it everything placed relative to a root, as it was.
  std::uint64_t inner_transform_version() const { return inner_transform_version_; }

  // Internal hooks used by SceneObject and Component.
  void on_component_added(Component& c);
  void on_activation(Component& c, bool now_active);
  void on_structure_changed() { ++structure_version_; }
  void on_transform_changed(bool has_parent) {
    ++transform_version_;
    if (has_parent) ++inner_transform_version_;
  }
  void schedule(Component& c);  // has timers or routines

 private:
  static bool runnable(const Component* c);
  template <class I>
  static void* cast_to(Component* c) {
    return dynamic_cast<I*>(c);
  }
  void place(SubsystemSlot slot, std::unique_ptr<Subsystem> s, TypeKey key, void* as);
  const std::vector<ComponentLists::Member>& in_tree_order(TypeKey interface_key, ComponentLists::Cast cast);
  void* as(TypeKey interface_key, ComponentLists::Cast cast, const Component& c);
  struct Impl;
  friend class SceneObject;
  friend class Transform;
  friend class Component;  // active_and_enabled is runnable()
  void fixed_step();
  void start_pending();
  void start_and_update();
  void run_timers_and_routines();
  void late_update();
  void draw();
  void remove_destroyed();
  void do_pending_scene_load();
  void mark_destroyed(SceneObject& o);
  static void mark_pending(SceneObject& o);
  void remove_object(SceneObject& o);
  struct DeferredRoot;
  SceneObject& build_node(const void* node, SceneObject* parent, FieldSource::Context& ctx,
                          const std::string& parent_path, std::vector<DeferredRoot>& nested);
  void link_while_building(SceneObject& child, SceneObject* parent);
  void wake_built(std::size_t first);

  EngineOptions options_;
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  struct Placed {  // beside each of subsystems_
    SubsystemSlot slot;
    TypeKey key;
    void* as;
  };
  std::vector<Placed> placed_;
  ComponentLists lists_;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
  std::vector<SceneObject*> roots_;
  std::vector<Component*> components_;  // creation order
  // Those of components_ whose class has each per-frame call, and those not yet started; in
  // creation order too.
  std::vector<Component*> updaters_, late_updaters_, fixed_updaters_, gui_drawers_;
  std::vector<Component*> unstarted_;
  std::vector<Component*> scheduled_;  // have timers or routines
  std::vector<SceneObject*> destroy_queue_;
  TimeState time_;
  Random random_;
  std::string scene_name_;
  std::string pending_scene_;
  std::uint64_t next_object_id_ = 1;
  std::uint64_t structure_version_ = 0;
  std::uint64_t transform_version_ = 0;
  std::uint64_t inner_transform_version_ = 0;
  double fixed_accumulator_ = 0.0;
  bool paused_ = false;
  bool quit_requested_ = false;
  bool shutting_down_ = false;
};

}  // namespace bb
