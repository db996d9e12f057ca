// Networked objects and remote calls: creation and destruction on every device of the room, and
// calls by method name, checked against what the receiving object declares remotely callable.

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/net/client_impl.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/net/pending_view.hpp"

namespace bb {

namespace {

// The Quat constructor takes w first while the wire struct is filled x, y, z, w, so both helpers
// pass the components by name; copying them straight across in order would scramble the rotation.
Quat to_quat(const net::Quat& q) { return Quat(q.w, q.x, q.y, q.z); }
net::Quat to_wire(Quat q) { return {q.x, q.y, q.z, q.w}; }

// The length is counted in bytes, not characters, so text with multi-byte characters reaches the
// limit sooner.
bool fits_value_string(const std::string& s) { return s.size() <= net::max_value_string_length; }

// drop_remote_call tells the two reasons apart by pointer, not by text, so a refusal must return
// these very constants.
constexpr const char* not_callable = "not remotely callable by that sender";
constexpr const char* unfit_arguments = "its arguments do not fit the method";

}  // namespace

// Instantiates a template with the view's identity readable from the first awake() on.
SceneObject* NetworkClient::Impl::create_object(const Template& t, Vec3 position, Quat rotation, std::int32_t view_id,
                                                std::int32_t owner, bool mine, ValueList data, double age) {
  // The age is in seconds and moves the creation time back: with the clock at 100 and an age of
  // 0.25, created_at is 99.75.
  const double created_at = engine.clock().now - age;
  net_detail::PendingView pending{view_id, owner, mine, data, created_at, nullptr};
  net_detail::set_pending_view(&pending);
  SceneObject& o = engine.instantiate(t, position, rotation);
  NetworkView* view = o.get_component<NetworkView>();
  if (!view) view = &o.add_component<NetworkView>();
  // Cleared only after the fallback add_component, so that a view added there can read its
  // identity too, and before returning, because pending is a local and the pointer would dangle.
  net_detail::set_pending_view(nullptr);
  // A view that never asked (its object starts inactive) gets its identity now.
  view->id_ = NetworkView::Identity{view_id, owner, mine, std::move(data), created_at};
  view->bound_ = true;

  // The record is filled in before the callbacks below run, so find_view and send_rpc already know
  // the id inside on_network_instantiate.
  ViewRecord& record = views[view_id];
  record.view.reset(view);
  record.mine = mine;
  if (motion_log) motion_log->created(net_detail::steady_seconds(), view_id, t.path(), mine);
  // Only an object this device owns gets a sender, which starts from the quantised form of its
  // local pose.
  if (mine) record.sender.emplace(net_detail::quantise(o.transform().local_position(), o.transform().local_rotation()));
  record.created_at = net_detail::steady_seconds();

  // The callbacks are game code that may destroy this object or change its components. The loop
  // therefore walks a copied list of refs and skips what is gone or about to be destroyed, and the
  // result is read back through alive, so a caller can get null even though the object was
  // created.
  Ref<SceneObject> alive(o);
  std::vector<Ref<Component>> components;
  for (auto& c : o.components()) components.emplace_back(c.get());
  for (auto& ref : components)
    if (Component* c = ref.get(); c && !c->object().destroy_pending())
      if (auto* cb = engine.as<NetworkObjectCallbacks>(*c)) cb->on_network_instantiate();
  return alive.get();
}

// An unknown id does nothing. When the view is gone or its object already awaits destruction, only
// the record is removed.
void NetworkClient::Impl::destroy_local(std::int32_t view_id) {
  auto it = views.find(view_id);
  if (it == views.end()) return;
  if (NetworkView* v = it->second.view.get(); v && !v->object().destroy_pending()) engine.destroy(v->object());
  views.erase(it);
}

void NetworkClient::Impl::destroy_objects_of(std::int32_t actor) {
  // The ids are collected first because destroy_local erases from views, which would invalidate
  // the iterator of the loop over it.
  std::vector<std::int32_t> ids;
  for (auto& [id, record] : views)
    if (net::view_id_actor(id) == actor) ids.push_back(id);
  for (std::int32_t id : ids) destroy_local(id);
}

// Runs the method on each component that has it, whether or not that component declares it remote;
// permission and argument checks are up to the caller. Targets are gathered beforehand because a
// call may add, remove or destroy components, and one destroyed by an earlier call is skipped.
void NetworkClient::Impl::invoke(NetworkView& view, const std::string& method, const ValueList& args) {
  std::vector<Ref<Component>> targets;
  for (auto& c : view.object().components())
    if (c->type().method(method)) targets.emplace_back(c.get());
  if (targets.empty()) {
    log_warn(str("network: no component of '", view.object().name(), "' has the remote call '", method, "'"));
    return;
  }
  for (auto& ref : targets)
    if (Component* c = ref.get(); c && !c->object().destroy_pending()) c->call(method, args);
}

void NetworkClient::Impl::on(const net::Instantiated& m) {
  // A creation for an id already in views is ignored, so a duplicate message leaves the existing
  // object as it is.
  if (!room || views.contains(m.object.view_id)) return;
  // Asked first so that names a peer makes up are neither logged nor kept by the template cache.
  const Template* t = engine.template_exists(m.object.template_name) ? engine.load_template(m.object.template_name)
                                                                     : nullptr;
  if (!t) {
    // Counted before the limiter is asked, so the total in a logged line includes the drops that
    // were not logged.
    ++dropped_creations;
    if (unknown_template_lines.allow())
      log_error(str("network: cannot create '", m.object.template_name, "' for actor ", m.owner, ": no such template (",
                    dropped_creations, " creations dropped so far)"));
    return;
  }
  ValueList data;
  for (const auto& v : m.object.data) std::visit([&](const auto& x) { data.emplace_back(x); }, v);
  const Vec3 position{m.object.position.x, m.object.position.y, m.object.position.z};
  // Objects arriving by message are never mine; this device's own are made directly in
  // NetworkClient::instantiate. The age comes in milliseconds, so 250 becomes 0.25 seconds.
  create_object(*t, position, to_quat(m.object.rotation), m.object.view_id, m.owner, false, std::move(data),
                m.age_ms / 1000.0);
  replay_early_state(m.object.view_id);
}

void NetworkClient::Impl::announce_network_destroy(SceneObject& object) {
  // This function is called without an Impl instance, so the engine comes from current().
  Engine& engine = Engine::current();
  std::vector<Ref<Component>> components;
  for (auto& c : object.components()) components.emplace_back(c.get());
  // Unlike the creation loop, this one does not skip components whose object is pending
  // destruction: if one callback destroys the object, the remaining components still hear the
  // announcement.
  for (auto& ref : components)
    if (Component* c = ref.get())
      if (auto* cb = engine.as<NetworkObjectCallbacks>(*c)) cb->on_network_destroy();
}

void NetworkClient::Impl::on(const net::Destroyed& m) {
  auto it = views.find(m.view_id);
  // Announced before destroy_local, while the components still exist. The callbacks may change
  // views, so the iterator is not used afterwards and destroy_local looks the id up again.
  if (NetworkView* v = it == views.end() ? nullptr : it->second.view.get(); v && !v->object().destroy_pending())
    announce_network_destroy(v->object());
  destroy_local(m.view_id);
}

void NetworkClient::Impl::on(const net::RpcEvent& m) {
  auto it = views.find(m.call.view_id);
  NetworkView* view = it == views.end() ? nullptr : it->second.view.get();
  if (!view) return;  // destroyed here meanwhile
  ValueList args;
  for (const auto& a : m.call.args) std::visit([&](const auto& x) { args.emplace_back(x); }, a);
  if (const char* why = remote_call_refusal(*view, m.call.method, args, m.sender)) {
    drop_remote_call(*view, m.call.method, m.sender, why);
    return;
  }
  // Calls can nest, so the previous sender is saved and put back. While a call from actor 3 runs
  // on actor 1's device the sender is 3; if the method itself uses send_rpc, it is 1 during that
  // inner local run, then 3 again.
  const std::optional<std::int32_t> outer = std::exchange(call_sender, m.sender);
  invoke(*view, m.call.method, args);
  call_sender = outer;
}

// A call from another device runs only when a component of the object declares the method
// remotely callable, the sender is one that declaration allows, and every component that will
// run it takes the arguments (so a call runs whole or not at all).
const char* NetworkClient::Impl::remote_call_refusal(const NetworkView& view, const std::string& method,
                                                     const ValueList& args, std::int32_t sender) const {
  bool declared = false;
  bool fits = true;
  for (auto& c : view.object().components()) {
    const MethodInfo* info = c->type().method(method);
    if (!info) continue;
    // Argument fit is gathered over each component that has the method, even one without a remote
    // declaration, because invoke will run it there too.
    fits = fits && info->accepts(args);
    if (!info->remote) continue;
    declared = true;
    // Each declaring component must allow the sender, so the strictest declaration wins: if one
    // says any_room_member and another owner, a call from a non-owner is refused.
    switch (*info->remote) {
      case RemoteSender::any_room_member:
        if (!room || !room->players.contains(sender)) return not_callable;
        break;
      case RemoteSender::owner:
        if (sender != view.owner_actor()) return not_callable;
        break;
    }
  }
  // Checked before the arguments, so a method that is missing or not declared remote is reported
  // as not callable even when the arguments do not fit either.
  if (!declared) return not_callable;
  return fits ? nullptr : unfit_arguments;
}

void NetworkClient::Impl::drop_remote_call(const NetworkView& view, const std::string& method, std::int32_t sender,
                                           const char* why) {
  ++dropped_remote_calls;
  // Each reason has its own limiter, so a flood of one kind does not silence the log lines of the
  // other.
  LogLimiter& lines = why == unfit_arguments ? unfit_argument_lines : uncallable_lines;
  if (!lines.allow()) return;
  log_warn(str("network: remote call '", method, "' on '", view.object().name(), "' from actor ", sender,
               " dropped: ", why, " (", dropped_remote_calls, " dropped so far)"));
}

// ---- NetworkClient ----

SceneObject* NetworkClient::instantiate(std::string_view template_name, Vec3 position, Quat rotation,
                                        std::uint8_t group, const ValueList& data) {
  Impl& m = *impl_;
  auto refuse = [&](std::string_view why) -> SceneObject* {
    log_error(str("network: cannot create '", template_name, "': ", why));
    return nullptr;
  };
  if (!in_room()) return refuse("not in a room");
  if (template_name.empty() || template_name.size() > net::max_template_name_length) return refuse("bad template name");
  if (data.size() > net::max_creation_values) return refuse("more than 16 creation values");
  // The limit applies to each axis separately, not to the distance from the origin.
  if (std::max({std::abs(position.x), std::abs(position.y), std::abs(position.z)}) > net::max_coordinate)
    return refuse("position out of range");
  net::Instantiate op;
  for (const Value& v : data) {
    // A string that is too long falls through to the same refusal as an unsupported type.
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
      op.data.emplace_back(*i);
    } else if (const auto* s = std::get_if<std::string>(&v); s && fits_value_string(*s)) {
      op.data.emplace_back(*s);
    } else {
      return refuse("creation data holds only 32-bit integers and strings of at most 64 bytes");
    }
  }
  if (m.room->next_view_index >= net::view_ids_per_actor) return refuse("this player has used up its view ids");
  const Template* t = m.engine.load_template(template_name);
  if (!t) return refuse("no such template");
  // Normalised before use so that the message and the local object get the same unit rotation; glm
  // turns a zero-length quaternion into the identity.
  rotation = glm::normalize(rotation);
  // The index is taken only once the checks have passed and the template is loaded, so a refused
  // creation uses up no view id.
  op.view_id = net::make_view_id(m.room->local_actor, m.room->next_view_index++);
  op.template_name = std::string(template_name);
  op.position = {position.x, position.y, position.z};
  op.rotation = to_wire(rotation);
  op.group = group;
  // Sent first: remote calls made while the object wakes up must reach the others after it.
  m.queue(op);
  return m.create_object(*t, position, rotation, op.view_id, m.room->local_actor, true, data);
}

bool NetworkClient::destroy(SceneObject& object) {
  Impl& m = *impl_;
  NetworkView* view = object.get_component<NetworkView>();
  if (!in_room() || !view || !view->networked() || !view->is_mine()) return false;
  std::vector<Ref<SceneObject>> destroyed;
  for (NetworkView* v : object.get_components_in_children<NetworkView>()) {
    if (!v->networked() || !v->is_mine() || !m.views.contains(v->view_id())) continue;
    // The message is queued and the record erased before any callback runs. If on_network_destroy
    // calls destroy again for the same object, the id is no longer in views and no second message
    // goes out.
    m.queue(net::Destroy{v->view_id()});
    m.views.erase(v->view_id());
    if (!v->object().destroy_pending()) destroyed.emplace_back(v->object());
  }
  // An earlier callback may already have destroyed a later object in the list, hence the refs and
  // the renewed check.
  for (const Ref<SceneObject>& o : destroyed)
    if (SceneObject* alive = o.get(); alive && !alive->destroy_pending()) Impl::announce_network_destroy(*alive);
  if (!object.destroy_pending()) m.engine.destroy(object);
  return true;
}

// Null means either that the id is unknown or that its record remains but the view is gone.
NetworkView* NetworkClient::find_view(std::int32_t view_id) const {
  auto it = impl_->views.find(view_id);
  return it == impl_->views.end() ? nullptr : it->second.view.get();
}

bool NetworkClient::send_rpc(NetworkView& view, std::string_view method, const ValueList& args) {
  Impl& m = *impl_;
  if (!in_room() || !view.networked() || !m.views.contains(view.view_id())) {
    log_error(str("network: remote call '", method, "' refused: not a networked object in a room"));
    return false;
  }
  if (method.empty() || method.size() > net::max_method_name_length || args.size() > net::max_rpc_args) {
    log_error(str("network: remote call '", method, "' refused: bad name or more than 8 arguments"));
    return false;
  }
  // Only the declaration is checked here; whether the sender is allowed and the arguments fit is
  // decided on the receiving device by remote_call_refusal.
  const bool declared = std::any_of(view.object().components().begin(), view.object().components().end(),
                                    [&](const auto& c) {
                                      const MethodInfo* info = c->type().method(method);
                                      return info && info->remote;
                                    });
  if (!declared) {
    log_error(str("network: remote call '", method, "' refused: no component of '", view.object().name(),
                  "' declares it remotely callable"));
    return false;
  }
  net::Rpc op{view.view_id(), std::string(method), {}};
  for (const Value& v : args) {
    if (const auto* s = std::get_if<std::string>(&v); s && !fits_value_string(*s)) {
      log_error(str("network: remote call '", method, "' refused: a string argument is over 64 bytes"));
      // Nothing has been queued yet, so a refusal partway through the arguments sends nothing.
      return false;
    }
    std::visit([&](const auto& x) { op.args.emplace_back(x); }, v);
  }
  // Queued before running here, so that whatever the call sends itself follows it everywhere.
  m.queue(op);
  // The local run sees this device's actor as the sender, and the previous value is restored
  // because send_rpc may be called from within a running remote call.
  const std::optional<std::int32_t> outer = std::exchange(m.call_sender, m.room->local_actor);
  m.invoke(view, op.method, args);
  m.call_sender = outer;
  return true;
}

std::uint64_t NetworkClient::dropped_remote_calls() const { return impl_->dropped_remote_calls; }
std::uint64_t NetworkClient::dropped_creations() const { return impl_->dropped_creations; }
// Empty unless a remote call is running, whether it came from another device or from send_rpc
// here.
std::optional<std::int32_t> NetworkClient::remote_call_sender() const { return impl_->call_sender; }

void NetworkClient::forget_view(const NetworkView& view) {
  auto it = impl_->views.find(view.view_id());
  // The record is erased only if it still refers to this very view, so a view whose id has since
  // been given to another cannot remove the newer record.
  if (it != impl_->views.end() && it->second.view.raw() == &view) impl_->views.erase(it);
}

}  // namespace bb
