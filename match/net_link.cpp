/*
 * Picks the link each thread uses, and stands in for the room service on one device with two maps:
 * object id to view id, and view id to the object with its creation data. instantiate() fills both
 * through make() and then tells the object's listeners. Queries by object go through view_of(),
 * which needs both maps to lead back to that live object. destroy() leaves the entries in place;
 * only disconnect() empties the maps.
 */
#include "match/net_link.hpp"

#include <vector>

#include "platform/core/scene_object.hpp"
#include "platform/core/world.hpp"

namespace boxbots {

namespace {
// Not owned: a link must be replaced or uninstalled before it dies, or current() hands out a
// dangling reference.
thread_local NetLink* installed_link = nullptr;
}  // namespace

NetLink& NetLink::current() {
  if (installed_link) return *installed_link;
  thread_local OfflineNetLink offline;
  return offline;
}

void NetLink::install(NetLink* link) { installed_link = link; }

OfflineNetLink::OfflineNetLink(std::string nickname) : nickname_(std::move(nickname)) {}

const OfflineNetLink::View* OfflineNetLink::view_of(const bb::SceneObject& o) const {
  auto id = id_of_object_.find(o.id());
  if (id == id_of_object_.end()) return nullptr;
  auto v = views_.find(id->second);
  // An entry can outlast its object, so the Ref must still lead to this very object.
  if (v == views_.end() || v->second.object.get() != &o) return nullptr;
  return &v->second;
}

bool OfflineNetLink::is_networked(const bb::SceneObject& o) const { return view_of(o) != nullptr; }
bool OfflineNetLink::is_mine(const bb::SceneObject& o) const { return view_of(o) != nullptr; }

std::int32_t OfflineNetLink::view_id(const bb::SceneObject& o) const {
  auto id = id_of_object_.find(o.id());
  // view_of() is non-null only when the same lookup succeeded, so `id` is never end() when it is
  // read.
  return view_of(o) ? id->second : 0;
}

bb::SceneObject* OfflineNetLink::find_view(std::int32_t id) const {
  auto v = views_.find(id);
  return v == views_.end() ? nullptr : v->second.object.get();
}

bb::ValueList OfflineNetLink::creation_data(const bb::SceneObject& o) const {
  const View* v = view_of(o);
  return v ? v->data : bb::ValueList{};
}

std::string OfflineNetLink::owner_nickname(const bb::SceneObject& o) const {
  return view_of(o) ? nickname_ : std::string();
}

void OfflineNetLink::close_connection_of_owner(const bb::SceneObject&) { disconnect(); }

void OfflineNetLink::disconnect() {
  disconnected_ = true;
  std::vector<bb::SceneObject*> live;
  for (auto& [id, view] : views_)
    if (auto* o = view.object.get()) live.push_back(o);
  // The maps are emptied before the first destruction, so code that a destruction runs finds no
  // view and cannot disturb the loop over views_.
  views_.clear();
  id_of_object_.clear();
  for (auto* o : live) bb::destroy(*o);
}

bb::SceneObject* OfflineNetLink::make(std::string_view template_path, bb::Vec3 position,
                                      bb::Quat rotation, bb::ValueList data) {
  const bb::Template* t = bb::load_template(template_path);
  if (!t) return nullptr;
  bb::SceneObject& o = bb::instantiate(*t, position, rotation);
  // Ids count up from 1, which leaves 0 to mean "not networked".
  const std::int32_t id = next_view_id_++;
  views_[id] = View{bb::Ref<bb::SceneObject>(o), std::move(data)};
  id_of_object_[o.id()] = id;
  return &o;
}

bb::SceneObject* OfflineNetLink::instantiate(std::string_view template_path, bb::Vec3 position,
                                             bb::Quat rotation, std::int32_t, bb::ValueList data) {
  bb::SceneObject* o = make(template_path, position, rotation, std::move(data));
  // The view is registered by now, so a listener can already ask for its view id or creation data.
  if (o) announce_created(*o);
  return o;
}

void OfflineNetLink::announce_created(bb::SceneObject& o) {
  // Listeners may add components; walk a snapshot.
  std::vector<NetworkCreatedListener*> listeners;
  for (auto& c : o.components())
    if (auto* l = dynamic_cast<NetworkCreatedListener*>(c.get())) listeners.push_back(l);
  for (auto* l : listeners) l->on_network_created();
}

void OfflineNetLink::destroy(bb::SceneObject& o) {
  if (!view_of(o)) return;
  bb::destroy(o);
}

void OfflineNetLink::rpc_all(bb::SceneObject& o, std::string_view method, bb::ValueList args) {
  if (!view_of(o)) return;
  // Only the first component that has the method is called; a method none of them has is dropped
  // silently.
  for (auto& c : o.components())
    if (c->type().method(method)) {
      c->call(method, args);
      return;
    }
}

}  // namespace boxbots
