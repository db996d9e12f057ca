// State streams: the owner's poses and stream integers sent at the room's rate (deltas, full
// updates now and then, a few resends after it stops changing), and the others' received and
// smoothed towards.

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/net/client_impl.hpp"
#include "platform/net/network_callbacks.hpp"

namespace bb {

using net_detail::quiet_resends;

void NetworkClient::Impl::on(const net::StateEvent& m) {
  const double now = engine.clock().now;
  for (const auto& entry : m.entries) {
    auto it = views.find(entry.view_id);
    if (it == views.end() || it->second.mine) continue;
    ViewRecord& record = it->second;
    NetworkView* view = record.view.get();
    if (!view) continue;
    const auto decoded = net_detail::decode_state(entry.bytes, record.latest);
    if (motion_log) motion_log->received(net_detail::steady_seconds(), entry.view_id, entry.bytes.size(), decoded.has_value(), record.latest);
    if (!decoded) continue;
    if (decoded->moved && record.motion)
      record.motion->add(now, net_detail::position_of(record.latest), net_detail::rotation_of(record.latest));
    if (decoded->stream) {
      StateStream stream(*decoded->stream, decoded->stream_head_bits,
                         decoded->delta ? std::span<const std::int32_t>(record.latest_ints) : std::span<const std::int32_t>());
      serialize_stream(view->object(), stream);
      record.latest_ints = stream.ints();
    }
  }
}

void NetworkClient::Impl::serialize_stream(SceneObject& o, StateStream& stream) {
  // Taken first: a callback may add or remove components.
  std::vector<Ref<Component>> sources;
  for (auto& c : o.components())
    if (dynamic_cast<NetworkObjectCallbacks*>(c.get())) sources.emplace_back(c.get());
  for (auto& ref : sources)
    if (Component* c = ref.get()) dynamic_cast<NetworkObjectCallbacks*>(c)->on_serialize_state(stream);
}

void NetworkClient::Impl::apply_remote_motion() {
  const double render_time = engine.clock().now - options.interpolation_delay;
  for (auto& [id, record] : views) {
    if (record.mine || !record.motion) continue;
    NetworkView* view = record.view.get();
    if (!view || view->object().destroy_pending()) continue;
    Vec3 position;
    Quat rotation;
    Transform& t = view->object().transform();
    if (record.motion->sample(render_time, position, rotation)) {
      t.set_local_position(position);
      t.set_local_rotation(rotation);
    }
    if (motion_log && !t.parent()) motion_log->shown(net_detail::steady_seconds(), id, t.local_position(), t.local_rotation());
  }
}

void NetworkClient::Impl::log_own_motion() {
  const double now = net_detail::steady_seconds();
  for (auto& [id, record] : views) {
    NetworkView* view = record.mine ? record.view.get() : nullptr;
    if (!view || view->object().destroy_pending() || view->object().transform().parent()) continue;
    const Transform& t = view->object().transform();
    motion_log->own(now, id, t.local_position(), t.local_rotation());
  }
}

void NetworkClient::Impl::send_states(std::vector<net_detail::EnetLink::Outgoing>& out) {
  if (!room || room->players.size() < 2) return;
  std::vector<net::StateEntry> entries;
  std::size_t bytes = 0;
  auto emit = [&] {
    if (entries.empty()) return;
    std::vector<std::uint8_t> packet;
    if (net::encode(net::Operation{net::State{std::move(entries)}}, packet))
      out.push_back({net::state_channel, false, std::move(packet)});
    entries.clear();
    bytes = 0;
  };
  for (auto& [id, record] : views) {
    if (!record.mine) continue;
    NetworkView* view = record.view.get();
    if (!view || view->object().destroy_pending()) continue;
    SceneObject& o = view->object();
    const auto pose = net_detail::quantise(o.transform().local_position(), o.transform().local_rotation());
    // Over the integers last sent: a delta update carries their changes.
    StateStream stream(record.sent_stream.ints());
    serialize_stream(o, stream);
    if (stream.overflowed())
      log_warn(str("network: the state stream of '", o.name(), "' is over ", StateStream::max_bytes, " bytes"));
    const bool stream_changed = !stream.empty() && (!record.stream_sent || !(stream == record.sent_stream));
    const bool pose_changed = pose != record.sent_pose;
    net::StateEntry entry{id, {}};
    if (pose_changed || stream_changed) {
      // Now and then everything, so that a receiver that lost an update catches up.
      const bool full = record.updates_to_full <= 0;
      const bool with_stream = !stream.empty() && (stream_changed || full);
      net_detail::encode_state(full ? nullptr : &record.sent_pose, pose, with_stream ? &stream : nullptr, entry.bytes);
      record.updates_to_full = full ? net_detail::full_update_every - 1 : record.updates_to_full - 1;
      record.quiet = 0;
    } else if (record.quiet < quiet_resends) {
      net_detail::encode_state(nullptr, pose, stream.empty() ? nullptr : &stream, entry.bytes);
      ++record.quiet;
    } else {
      continue;
    }
    record.sent_pose = pose;
    if (!stream.empty()) {
      record.sent_stream = std::move(stream);
      record.stream_sent = true;
    }
    if (motion_log) motion_log->sent(net_detail::steady_seconds(), id, entry.bytes.size(), pose);
    bytes += entry.bytes.size() + 8;
    entries.push_back(std::move(entry));
    if (entries.size() == net::max_state_entries || bytes >= net::merged_packet_target) emit();
  }
  emit();
}

}  // namespace bb
