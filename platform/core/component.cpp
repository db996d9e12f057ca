/*
 * Runs a component's timers and routines and calls its methods by name. A new timer or waiting
 * routine is stored on the component, which is then scheduled with the engine; fire_due_timers and
 * resume_due_routines later take the current time and run what has come due. Callbacks may change
 * these lists or doom the component, so both loops look entries up afresh and stop once
 * destroy_pending_ is set.
 */
#include "platform/core/component.hpp"

#include <algorithm>
#include <limits>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

void Component::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  // The flag can change without the component becoming active, so the effective state is compared
  // before and after; the callbacks run only when it flips, and only once awoken_ is set.
  const bool was = active_and_enabled();
  enabled_ = enabled;
  const bool now = active_and_enabled();
  if (was == now || !awoken_) return;
  if (now)
    on_enable();
  else
    on_disable();
}

bool Component::active_and_enabled() const { return Engine::runnable(this); }

// ---- Timers ----

void Component::add_timer(std::string_view method, float delay, float period) {
  timers_.push_back(Timer{std::string(method), type().method(method), time().now + std::max(0.0f, delay), period});
  // With a single timer, next_due_ may be left over from cancelled ones and is replaced. Otherwise
  // it only moves earlier: too early costs a scan, too late would delay a timer.
  next_due_ = timers_.size() == 1 ? timers_.back().due : std::min(next_due_, timers_.back().due);
  object_->engine().schedule(*this);
}

void Component::invoke(std::string_view method, float delay) { add_timer(method, delay, 0.0f); }

void Component::invoke_repeating(std::string_view method, float first_delay, float period) {
  period = std::max(0.0f, period);
  // A stored period of 0 means fire once, so a repeat without a period is held as -1 or it would
  // be erased after its first call.
  add_timer(method, first_delay, period == 0.0f ? -1.0f : period);  // 0: every frame
}

bool Component::is_invoking(std::string_view method) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.method == method; });
}

bool Component::is_invoking() const { return !timers_.empty(); }

void Component::cancel_invoke(std::string_view method) {
  std::erase_if(timers_, [&](const Timer& t) { return t.method == method; });
}

void Component::cancel_invoke() { timers_.clear(); }

void Component::fire_due_timers(double now) {
  // The engine calls this only once next_due_ has come. Re-scan after every call: a callback may
  // add or cancel timers on this component. The guard bounds catch-up after a long frame.
  for (int guard = 0; guard < 64; ++guard) {
    // best equal to the size means nothing is due; on a tie the timer stored first wins.
    std::size_t best = timers_.size();
    double earliest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      earliest = std::min(earliest, timers_[i].due);
      if (timers_[i].due <= now && (best == timers_.size() || timers_[i].due < timers_[best].due)) best = i;
    }
    next_due_ = earliest;
    if (best == timers_.size()) return;
    // Copied out because the erase below, or a timer added by the callback, can invalidate
    // references into timers_.
    const MethodInfo* target = timers_[best].target;
    std::string unknown = target ? std::string() : timers_[best].method;
    // Rescheduled before the call, so the callback can cancel its own timer. The period is added
    // to the due time, not to now: due 1.0 with period 0.5 at now 2.1 fires for 1.0, 1.5 and 2.0,
    // then waits for 2.5.
    if (timers_[best].period > 0.0f)
      timers_[best].due += timers_[best].period;
    else if (timers_[best].period < 0.0f)
      timers_[best].due = now + 1e-9;  // next frame
    else
      timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(best));
    next_due_ = -std::numeric_limits<double>::infinity();  // scanned again on the next call
    if (target)
      call(*target, {});
    else
      call(unknown);  // reports the missing method
    if (destroy_pending_) return;
  }
}

// ---- Routines ----

void Component::start_routine(Routine routine) { run_routine(std::string(), std::move(routine)); }

void Component::run_routine(std::string name, Routine routine) {
  if (!routine.valid()) return;
  routine.handle().resume();  // runs up to its first wait
  // A routine that finishes without waiting is never stored or scheduled.
  if (routine.done()) return;
  routines_.push_back(RunningRoutine{std::move(name), std::move(routine)});
  object_->engine().schedule(*this);
}

bool Component::start_routine(std::string_view name) {
  const MethodInfo* m = type().method(name);
  if (!m || !m->returns_routine || m->arity != 0) {
    log_error(str("No routine named '", name, "' on ", type().name));
    return false;
  }
  std::optional<Routine> r;
  m->call(*this, {}, r);
  if (!r) return false;
  run_routine(std::string(name), std::move(*r));
  return true;
}

void Component::stop_routine(std::string_view name) {
  // Marked, not destroyed: the routine asking may be the one running.
  for (auto& r : routines_)
    if (r.name == name) r.cancelled = true;
}

std::size_t Component::running_routines() const {
  return static_cast<std::size_t>(std::count_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) {
    return !r.cancelled && !r.routine.done();
  }));
}

void Component::resume_due_routines(double now, std::int64_t frame) {
  // Snapshot the handles: resuming may start or stop routines on this component.
  std::vector<Routine::Handle> due;
  for (auto& r : routines_) {
    if (r.cancelled || r.routine.done()) continue;
    auto& p = r.routine.handle().promise();
    if (p.resume_frame <= frame && p.resume_time <= now) due.push_back(r.routine.handle());
  }
  for (Routine::Handle h : due) {
    // An earlier resume may have cancelled this routine or moved the elements of routines_, so the
    // handle is looked up again and is touched only if still listed.
    auto it = std::find_if(routines_.begin(), routines_.end(),
                           [&](const RunningRoutine& r) { return r.routine.handle() == h; });
    if (it == routines_.end() || it->cancelled || h.done()) continue;
    h.resume();
    if (destroy_pending_) break;
  }
  // Finished and cancelled routines are dropped only here, when none resumed by this loop is still
  // running.
  std::erase_if(routines_, [](const RunningRoutine& r) { return r.cancelled || r.routine.done(); });
}

// ---- Methods by name ----

bool Component::call(std::string_view method, const ValueList& args) {
  const MethodInfo* m = type().method(method);
  if (!m) {
    log_error(str("No method named '", method, "' on ", type().name));
    return false;
  }
  return call(*m, args);
}

bool Component::call(const MethodInfo& m, const ValueList& args) {
  std::optional<Routine> r;
  if (!m.call(*this, args, r)) {
    log_error(str("Arguments do not fit ", type().name, ".", m.name));
    return false;
  }
  if (r) run_routine(m.name, std::move(*r));
  return true;
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  const TimeState& t = time();
  // Both limits must be met: 0.5 s asked at time 10.0 in frame 600 resumes once time reaches 10.5
  // and frame 601 has come. A wait of 0 therefore still takes one frame.
  h.promise().resume_time = t.now + static_cast<double>(seconds);
  h.promise().resume_frame = t.frame + 1;
}

}  // namespace bb
