#pragma once
// Components: the behaviour attached to scene objects, called by the engine at fixed points of the
// frame (see Engine::frame for the order).
//
// A component class declares itself with BB_COMPONENT(Type) and, optionally, a static
//   static void describe(bb::Describe<Type>& d)
// that names its configurable fields (set from scene and template files) and the methods that
// timers, buttons, routines and remote calls reach by name. BB_REGISTER_COMPONENT(Type) in its
// .cpp makes it creatable from files.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component_type.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/value.hpp"

namespace bb {

class SceneObject;
class Transform;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual const ComponentType& type() const = 0;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;

  // A disabled component gets no per-frame, fixed-step or GUI calls; timers and routines go on.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool active_and_enabled() const;

  // ---- Lifecycle; all optional. ----
  virtual void awake() {}              // when created (fields already set), or first activated
  virtual void start() {}              // once, before the first update
  virtual void update() {}             // every frame
  virtual void late_update() {}        // every frame, after all other per-frame updates
  virtual void fixed_update() {}       // every fixed step (0.02 s)
  virtual void on_enable() {}          // becomes active and enabled
  virtual void on_disable() {}         // stops being active and enabled
  virtual void on_destroy() {}         // at the end of the frame in which it was destroyed
  virtual void on_parent_changed() {}  // its object or an ancestor got a new parent
  virtual void on_application_pause(bool /*paused*/) {}
  virtual void on_application_focus(bool /*focused*/) {}
  virtual void on_application_quit() {}
  virtual void on_gui() {}  // the GUI drawing phase, after the cameras have drawn

  // ---- Timers by method name (methods registered in describe()). Times in seconds. ----
  void invoke(std::string_view method, float delay);
  void invoke_repeating(std::string_view method, float first_delay, float period);
  bool is_invoking(std::string_view method) const;
  bool is_invoking() const;
  void cancel_invoke(std::string_view method);
  void cancel_invoke();

  // ---- Routines. ----
  void start_routine(Routine routine);
  // Starts the registered method `name`, which must return a Routine; false if there is none.
  bool start_routine(std::string_view name);
  void stop_routine(std::string_view name);
  std::size_t running_routines() const;

  // Calls a registered method by name; false (and an error logged) when it does not exist or the
  // arguments do not fit. A method returning a Routine is started as one.
  bool call(std::string_view method, const ValueList& args = {});

  const LifeToken& life() const { return life_; }
  bool is_awake() const { return awoken_; }

 private:
  friend class SceneObject;
  friend class Engine;
  struct Timer {
    std::string method;
    const MethodInfo* target;  // the registered method of that name, or null (an error when due)
    double due;
    float period;  // 0: once, -1: every frame
  };
  struct RunningRoutine {
    std::string name;  // empty when started by value
    Routine routine;
    bool cancelled = false;
  };
  void add_timer(std::string_view method, float delay, float period);
  void run_routine(std::string name, Routine routine);
  bool call(const MethodInfo& method, const ValueList& args);
  void resume_due_routines(double now, std::int64_t frame);
  void fire_due_timers(double now);

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroy_pending_ = false;
  bool removing_ = false;
  bool scheduled_ = false;  // registered with the engine for timers / routines
  std::vector<Timer> timers_;
  double next_due_ = 0.0;  // no timer is due before this (it may be earlier than the first)
  std::vector<RunningRoutine> routines_;
  LifeToken life_ = std::make_shared<const char>(0);
};

}  // namespace bb

#define BB_COMPONENT(Type)                                                                       \
 public:                                                                                         \
  const ::bb::ComponentType& type() const override { return ::bb::component_type<Type>(#Type); } \
                                                                                                 \
 private:

// Use at namespace scope, in the namespace that declares Type.
#define BB_REGISTER_COMPONENT(Type) BB_REGISTER_COMPONENT_AT(Type, __LINE__)
#define BB_REGISTER_COMPONENT_AT(Type, line) BB_REGISTER_COMPONENT_AT2(Type, line)
#define BB_REGISTER_COMPONENT_AT2(Type, line)                                              \
  [[maybe_unused]] static const bool bb_registered_##line = ::bb::register_component_type( \
      ::bb::component_type<Type>(#Type))
