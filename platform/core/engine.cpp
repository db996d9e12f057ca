/*
 * Runs the frame and governs the life of scene objects and components. Lists of raw pointers
 * (updaters, timers, unstarted and so on) decide who is called, while objects_ and each object's
 * own component list hold the ownership. Destroying only sets flags and queues; remove_destroyed()
 * later runs the callbacks, unlinks every raw pointer and then frees. The frame loops rely on
 * this: a list may grow under them, but erasing waits for the end of the frame. Subsystems are
 * called in slot order at fixed points between the component phases.
 */
#include "platform/core/engine.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/component.hpp"
#include "platform/core/engine_impl.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"

namespace bb {
namespace {
// The newest engine alive on this thread. Each engine remembers the one it replaced and puts it
// back when destroyed, so nested engines must be destroyed in reverse order of construction.
thread_local Engine* current_engine = nullptr;
}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  random_.seed(options_.seed);
  impl_->previous = current_engine;
  current_engine = this;
  impl_->load_layers(options_.assets_dir);
}

Engine::~Engine() {
  shutting_down_ = true;
  // Destruction callbacks may create objects (debris, effects); those go too, while the
  // subsystems they talk to still exist.
  for (int round = 0; round < 8 && !roots_.empty(); ++round) {
    // This only marks; roots_ shrinks in remove_destroyed(). Objects created by on_destroy()
    // become roots for the next round, and the limit of eight stops callbacks that keep creating
    // more.
    for (SceneObject* root : std::vector<SceneObject*>(roots_)) mark_destroyed(*root);
    remove_destroyed();
  }
  // placed_ and subsystems_ run in parallel, so both lose their last entry together. The registry
  // entry goes first, so that a lookup made while a subsystem is being destroyed cannot find it.
  while (!subsystems_.empty()) {
    registry_->withdraw(placed_.back().key, placed_.back().as);
    placed_.pop_back();
    subsystems_.pop_back();
  }
  objects_.clear();
  registry_->clear();
  current_engine = impl_->previous;
}

void Engine::place(SubsystemSlot slot, std::unique_ptr<Subsystem> s, TypeKey key, void* as) {
  // Searching for the first greater slot keeps attach order within a slot: placing slot 2 among
  // slots 1, 2, 2, 4 gives index 3. The index is taken before the insert, which may invalidate the
  // iterator, and is then used for both vectors.
  const auto after = std::find_if(placed_.begin(), placed_.end(), [slot](const Placed& p) { return p.slot > slot; });
  const auto at = after - placed_.begin();
  placed_.insert(after, Placed{slot, key, as});
  subsystems_.insert(subsystems_.begin() + at, std::move(s));
  registry_->provide(key, as);
}

const std::vector<ComponentLists::Member>& Engine::in_tree_order(TypeKey interface_key, ComponentLists::Cast cast) {
  return lists_.in_tree_order(lists_.list(interface_key, cast, components_), roots_, structure_version_);
}

// The pointer returned was converted to void* from the interface pointer, whose address may differ
// from the component's. It may therefore only be cast back to the same interface that
// interface_key stands for.
void* Engine::as(TypeKey interface_key, ComponentLists::Cast cast, const Component& c) {
  ComponentLists::List& l = lists_.list(interface_key, cast, components_);
  if (!l.may_implement(c)) return nullptr;
  const auto it = l.index.find(&c);
  return it == l.index.end() ? nullptr : it->second;
}

Engine& Engine::current() {
  assert(current_engine && "no engine on this thread");
  return *current_engine;
}
Engine* Engine::current_or_null() { return current_engine; }

// The one place that fixes the order of a frame.
void Engine::frame(float real_dt) {
  // Negative times count as zero and long ones are cut, so after a stall game time falls behind
  // real time instead of running a burst of fixed steps. With the cap at 0.1, a frame of 0.25 s
  // advances the clock by 0.1.
  time_.frame_delta = std::clamp(real_dt, 0.0f, TimeState::max_delta);
  time_.now += time_.frame_delta;
  ++time_.frame;

  // 1. Window and input events; pause, resume, focus and quit.
  for (auto& s : subsystems_) s->pump_events();
  // 2. What the network service received.
  for (auto& s : subsystems_) s->receive();
  // 3. Fixed steps for the time accumulated: callbacks, physics step, contacts.
  // New components start before their first fixed step.
  fixed_accumulator_ += time_.frame_delta;
  // The small tolerance lets a step run when rounding leaves the sum just short of it. What
  // remains is carried to the next frame: if the step were 0.02, an accumulated 0.05 would give
  // two steps and leave 0.01.
  if (fixed_accumulator_ >= TimeState::fixed_delta - 1e-6) start_pending();
  while (fixed_accumulator_ >= TimeState::fixed_delta - 1e-6) {
    fixed_accumulator_ -= TimeState::fixed_delta;
    fixed_step();
  }
  // 4. First-frame start of new components, then per-frame update.
  start_and_update();
  // 5. Timers and routines that are due.
  run_timers_and_routines();
  // 6. Late update.
  late_update();
  // 7. Draw: cameras, the GUI phase, the UI; not while paused, when nothing is on screen.
  if (!paused_) draw();
  // 8. End of frame: destroyed objects go, a requested scene load happens.
  remove_destroyed();
  // Subsystems get this call after the destroyed objects are gone and before a requested scene
  // replaces the current one.
  for (auto& s : subsystems_) s->end_of_frame();
  do_pending_scene_load();
  // 9. Network out.
  for (auto& s : subsystems_) s->send();
}

// Whether a component runs its calls (Component::active_and_enabled); defined here where the
// engine's loops can inline it.
bool Engine::runnable(const Component* c) {
  // The loops ask this again before each call, because an earlier callback in the same phase may
  // have disabled, deactivated or destroyed the component.
  return c->enabled_ && !c->destroy_pending_ && c->object_->active_in_hierarchy();
}

void Engine::fixed_step() {
  time_.in_fixed_step = true;
  // The count is fixed before the loop, so components added by a callback wait for the next pass.
  // Indexing is needed because such an addition can reallocate the vector; the other phase loops
  // do the same.
  const std::size_t n = fixed_updaters_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = fixed_updaters_[i];
    if (c->started_ && runnable(c)) c->fixed_update();
  }
  for (auto& s : subsystems_) s->after_fixed_update();
  time_.in_fixed_step = false;
}

void Engine::start_pending() {
  // Components added while this runs start at the next call.
  const std::size_t n = unstarted_.size();
  if (n == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = unstarted_[i];
    // A component that is disabled or inactive is passed over and stays in unstarted_, so its
    // start() may come many frames after its awake().
    if (!c->started_ && c->awoken_ && runnable(c)) {
      c->started_ = true;
      c->start();
    }
  }
  std::erase_if(unstarted_, [](const Component* c) { return c->started_; });
}

void Engine::start_and_update() {
  // Components added during this phase start next frame.
  start_pending();
  // This count includes components added by the start() calls just made; the started_ test is what
  // holds them back until the next frame.
  const std::size_t n = updaters_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = updaters_[i];
    if (c->started_ && runnable(c)) c->update();
  }
}

void Engine::run_timers_and_routines() {
  impl_->fire_delayed_destroys(*this, time_.now);
  // New timers and routines scheduled during this phase wait for their own due time.
  const std::size_t n = scheduled_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = scheduled_[i];
    if (c->destroy_pending_) continue;
    // next_due_ spares components with no timer due. destroy_pending_ is tested again before the
    // routines because a timer may have destroyed its own component.
    if (!c->timers_.empty() && time_.now >= c->next_due_) c->fire_due_timers(time_.now);
    if (!c->routines_.empty() && !c->destroy_pending_) c->resume_due_routines(time_.now, time_.frame);
  }
  // The flag must be cleared together with the removal: schedule() ignores components that have it
  // set, so later timers would otherwise never run.
  std::erase_if(scheduled_, [](Component* c) {
    if (c->timers_.empty() && c->routines_.empty()) {
      c->scheduled_ = false;
      return true;
    }
    return false;
  });
}

void Engine::late_update() {
  const std::size_t n = late_updaters_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = late_updaters_[i];
    if (c->started_ && runnable(c)) c->late_update();
  }
}

void Engine::draw() {
  for (auto& s : subsystems_) s->draw_scene();
  const std::size_t n = gui_drawers_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = gui_drawers_[i];
    if (c->started_ && runnable(c)) c->on_gui();
  }
  // Each stage passes over all subsystems before the next begins, so nothing is presented until
  // every overlay has been drawn.
  for (auto& s : subsystems_) s->draw_overlay();
  for (auto& s : subsystems_) s->present();
}

void Engine::deliver_pause(bool paused) {
  // Set before the callbacks, so that paused() already gives the new state inside them.
  paused_ = paused;
  for (auto& s : subsystems_) s->on_application_pause(paused);
  // Unlike the phase loops, this reads the size afresh each time, so components added by a
  // callback are reached too. Disabled ones are also told; having been awoken is enough.
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (components_[i]->awoken_) components_[i]->on_application_pause(paused);
}

void Engine::wait_for_events(double seconds) {
  // Written as a negation so that NaN returns at once, as zero and negative times do.
  if (!(seconds > 0.0)) return;
  for (auto& s : subsystems_)
    if (s->wait_for_events(seconds)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Engine::deliver_focus(bool focused) {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (components_[i]->awoken_) components_[i]->on_application_focus(focused);
}

void Engine::deliver_quit() {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (components_[i]->awoken_) components_[i]->on_application_quit();
  // Set last, so every awoken component has had its quit callback before this function requests
  // the quit.
  quit_requested_ = true;
}

// ---- Objects ----

SceneObject& Engine::create_object(std::string name, Transform* parent) {
  objects_.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, next_object_id_++, std::move(name))));
  SceneObject& o = *objects_.back();
  roots_.push_back(&o);
  if (parent) o.transform().set_parent(parent, false);
  on_structure_changed();
  return o;
}

void Engine::on_component_added(Component& c) {
  components_.push_back(&c);
  lists_.added(c);
  // The bits choose the lists: a value of 5 is hook_update plus hook_fixed_update, so the
  // component enters updaters_ and fixed_updaters_ only.
  const std::uint8_t hooks = c.type().hooks;
  if (hooks & hook_update) updaters_.push_back(&c);
  if (hooks & hook_late_update) late_updaters_.push_back(&c);
  if (hooks & hook_fixed_update) fixed_updaters_.push_back(&c);
  if (hooks & hook_gui) gui_drawers_.push_back(&c);
  unstarted_.push_back(&c);
  // During a build the component is only collected, so awake() does not run from here while its
  // tree is still incomplete.
  if (impl_->building > 0) {
    impl_->built.push_back(&c);
    return;
  }
  if (c.object().active_in_hierarchy()) on_activation(c, true);
}

void Engine::on_activation(Component& c, bool now_active) {
  if (c.destroy_pending_) return;
  if (now_active) {
    // awake() runs once in a component's life, at its first activation and even when it is
    // disabled. It may itself disable, deactivate or destroy the component, hence the full test
    // before on_enable().
    if (!c.awoken_) {
      c.awoken_ = true;
      c.awake();
    }
    if (c.enabled_ && !c.destroy_pending_ && c.object().active_in_hierarchy()) c.on_enable();
  } else if (c.awoken_ && c.enabled_) {
    c.on_disable();
  }
}

void Engine::schedule(Component& c) {
  if (c.scheduled_) return;
  c.scheduled_ = true;
  scheduled_.push_back(&c);
}

void Engine::destroy(SceneObject& o, float delay) {
  // The delayed entry holds a Ref and not a plain pointer, since the object may be destroyed by
  // other means before its time. A zero or negative delay marks the object now, but it stays in
  // memory until remove_destroyed().
  if (delay > 0.0f) {
    impl_->delayed_destroys.push_back({Ref<SceneObject>(o), time_.now + delay});
    return;
  }
  mark_destroyed(o);
}

void Engine::destroy(Component& c) {
  if (c.destroy_pending_) return;
  // Must be read before the flag is set, because a component pending destruction no longer counts
  // as active and on_disable() would be skipped. Setting the flag before that callback makes a
  // nested destroy() of the same component return early.
  const bool was_running = c.awoken_ && c.active_and_enabled();
  c.destroy_pending_ = true;
  on_structure_changed();
  if (was_running) c.on_disable();
  impl_->component_queue.push_back(&c);
}

// From now on the subtree gets no more per-frame calls, timers or routines.
void Engine::mark_pending(SceneObject& o) {
  o.destroy_pending_ = true;
  for (auto& c : o.components()) c->destroy_pending_ = true;
  for (Transform* child : o.transform().children()) mark_pending(child->object());
}

void Engine::mark_destroyed(SceneObject& o) {
  if (o.destroy_pending_ && std::find(destroy_queue_.begin(), destroy_queue_.end(), &o) != destroy_queue_.end()) return;
  mark_pending(o);
  on_structure_changed();
  destroy_queue_.push_back(&o);
}

namespace {
void collect_subtree(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  for (Transform* child : o.transform().children()) collect_subtree(child->object(), out);
}
}  // namespace

void Engine::remove_destroyed() {
  // Destruction callbacks may destroy more; go round until nothing is left (bounded).
  for (int round = 0; round < 16 && (!destroy_queue_.empty() || !impl_->component_queue.empty()); ++round) {
    std::vector<SceneObject*> doomed;
    for (SceneObject* o : destroy_queue_) collect_subtree(*o, doomed);
    // Both queues are emptied before any callback runs, so what on_destroy() destroys is queued
    // for the next round.
    destroy_queue_.clear();
    std::vector<Component*> doomed_components = std::move(impl_->component_queue);
    impl_->component_queue.clear();

    for (SceneObject* o : doomed) {
      // destroy_pending_ only stops the calls; removing_ means the object goes in this round, and
      // the erasing below selects by it.
      o->removing_ = true;
      for (auto& c : o->components_) c->destroy_pending_ = c->removing_ = true;
    }
    for (Component* c : doomed_components) c->removing_ = true;
    // These callbacks run before anything is unlinked or freed, so they can still reach the other
    // objects that are going.
    for (SceneObject* o : doomed)
      for (std::size_t i = 0; i < o->components_.size(); ++i) {
        Component& c = *o->components_[i];
        if (c.awoken_) c.on_destroy();
      }
    for (Component* c : doomed_components)
      if (c->awoken_) c->on_destroy();

    // Unlink: components first, then objects (children before parents are fine: all go).
    auto component_gone = [](const Component* c) { return c->removing_; };
    // The predicate reads removing_ through the raw pointers, so these lists must be purged while
    // the components still exist.
    std::erase_if(components_, component_gone);
    for (auto* list : {&updaters_, &late_updaters_, &fixed_updaters_, &gui_drawers_, &unstarted_})
      std::erase_if(*list, component_gone);
    std::erase_if(scheduled_, component_gone);
    std::erase_if(impl_->built, component_gone);
    lists_.removed(component_gone);
    for (Component* c : doomed_components) {
      SceneObject& o = c->object();
      if (o.removing_) continue;  // goes with its object
      std::erase_if(o.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    for (SceneObject* o : doomed) {
      o->transform_.detach_from_parent();
      o->transform_.children_.clear();
      o->life_.reset();
      for (auto& c : o->components_) c->life_.reset();
    }
    // Has to precede the erase from objects_, which frees the objects these pointers lead to.
    std::erase_if(roots_, [](SceneObject* o) { return o->removing_; });
    if (!doomed.empty()) {
      std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->removing_; });
      on_structure_changed();
    }
  }
}

void Engine::keep_across_scenes(SceneObject& o) {
  // The flag goes on the root, so keeping a child keeps the whole tree it belongs to.
  SceneObject* root = &o.transform().root().object();
  root->keep_across_scenes_ = true;
}

SceneObject* Engine::find_with_tag(std::string_view tag) const {
  // Creation order decides which object is returned when several active ones share the tag.
  for (auto& o : objects_)
    if (o->tag_ == tag && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Engine::find_all_with_tag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (o->tag_ == tag && o->active_in_hierarchy()) out.push_back(o.get());
  return out;
}

SceneObject* Engine::find_object(std::string_view path) const {
  // For "Car/Body/Wheel" the root name is "Car" and the search below it gets "Body/Wheel". Roots
  // may share a name: when one lacks the rest of the path, or the object found is inactive, the
  // search goes on to the next.
  const std::size_t slash = path.find('/');
  const std::string_view root_name = path.substr(0, slash);
  for (SceneObject* r : roots_) {
    if (r->name() != root_name || !r->active_in_hierarchy()) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform().find(path.substr(slash + 1)); t && t->object().active_in_hierarchy())
      return &t->object();
  }
  return nullptr;
}

// ---- Scenes ----

void Engine::load_scene(std::string_view name) { pending_scene_ = std::string(name); }

void Engine::do_pending_scene_load() {
  if (pending_scene_.empty()) return;
  // The request is cleared before loading, so a load_scene() call made during the load is kept for
  // the end of the next frame.
  std::string name = std::exchange(pending_scene_, std::string());
  load_scene_now(name);
}

int Engine::layer_index(std::string_view name) const { return impl_->layer_index(name); }
const std::string& Engine::layer_name(int index) const { return impl_->layer_name(index); }

}  // namespace bb
