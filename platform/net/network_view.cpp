/*
 * Gives a view its identity and passes its owner lookups, remote calls and id searches to the
 * thread's current client. The identity is pulled: a pending record is posted around a creation,
 * and the first accessor or awake() to run on the root's view claims it. A view that finds nothing
 * to claim answers with the zero defaults of Identity. With no current client the lookups give
 * nothing and rpc() gives false.
 */
#include "platform/net/network_view.hpp"

#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/pending_view.hpp"

namespace bb {

namespace net_detail {
namespace {
// The creation being instantiated on this engine, if any: what its root view will be bound to.
struct PendingSlot {
  PendingView* view = nullptr;
};
}  // namespace
void set_pending_view(PendingView* p) { engine_local<PendingSlot>().view = p; }
PendingView* pending_view() {
  Registry* r = registry_or_null();
  return r ? r->local<PendingSlot>().view : nullptr;
}
}  // namespace net_detail

BB_REGISTER_COMPONENT(NetworkView);

// Another component's awake() may ask before this view's own awake() ran, so every accessor
// takes the pending identity first.
void NetworkView::bind_pending() const {
  if (bound_) return;
  net_detail::PendingView* p = net_detail::pending_view();
  // One record serves one view: a second view that asks, or one below the root, stays unbound and
  // looks again at its next accessor.
  if (!p || p->claimed_by || object().transform().parent() != nullptr) return;
  p->claimed_by = this;
  // The creation data is copied, so a bound view no longer depends on the pending record.
  id_ = Identity{p->view_id, p->owner_actor, p->mine, p->data, p->created_at};
  bound_ = true;
}

bool NetworkView::networked() const { return view_id() != 0; }
std::int32_t NetworkView::view_id() const {
  bind_pending();
  return id_.view_id;
}
bool NetworkView::is_mine() const {
  bind_pending();
  return id_.mine;
}
std::int32_t NetworkView::owner_actor() const {
  bind_pending();
  return id_.owner_actor;
}
const ValueList& NetworkView::creation_data() const {
  bind_pending();
  return id_.data;
}
double NetworkView::created_at() const {
  bind_pending();
  return id_.created_at;
}

std::optional<NetworkPlayer> NetworkView::owner() const {
  NetworkClient* client = NetworkClient::current_or_null();
  if (!client || !networked()) return std::nullopt;
  return client->player(owner_actor());
}

bool NetworkView::rpc(std::string_view method, const ValueList& args) {
  NetworkClient* client = NetworkClient::current_or_null();
  return client && client->send_rpc(*this, method, args);
}

NetworkView* NetworkView::find(std::int32_t view_id) {
  NetworkClient* client = NetworkClient::current_or_null();
  return client ? client->find_view(view_id) : nullptr;
}

void NetworkView::awake() { bind_pending(); }

void NetworkView::on_destroy() {
  // A view that was not networked has nothing to forget, and the client may already be gone.
  if (NetworkClient* client = NetworkClient::current_or_null(); client && networked()) client->forget_view(*this);
}

}  // namespace bb
