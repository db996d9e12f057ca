// State streams: the owner's poses and stream values sent at the room's rate, stamped with its
// clock and written against what it sent lately (state_payload.hpp), and the others' received and
// played back on their owners' clocks.

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/net/client_impl.hpp"
#include "platform/net/network_callbacks.hpp"

namespace bb {
namespace {

double send_period(const NetworkClientOptions& options) { return 1.0 / std::max(1.0f, options.send_rate); }

// Seconds after its creation here in which an object's first update is where it starts.
constexpr double new_object_time = 0.5;
// Updates of objects not made here yet: kept this long, this many per object, of this many.
constexpr double early_state_time = 2.0;
constexpr std::size_t max_early_updates = 8;
constexpr std::size_t max_early_objects = 32;

}  // namespace

void NetworkClient::Impl::on(const net::StateEvent& m) {
  const double arrival = net_detail::steady_seconds();
  for (const auto& entry : m.entries) receive_state(entry, arrival);
}

void NetworkClient::Impl::keep_early_state(const net::StateEntry& entry, double arrival) {
  const std::int32_t view_id = entry.view_id;
  // Only for a player of the room (the service relays only the state of its owners' live
  // objects), a few updates of a few objects for a little while.
  if (!room || !room->players.contains(net::view_id_actor(view_id))) return;
  std::erase_if(early_state, [&](const auto& e) { return e.second.updates.back().first < arrival - early_state_time; });
  if (!early_state.contains(view_id) && early_state.size() >= max_early_objects) return;
  auto& kept = early_state[view_id].updates;
  if (kept.size() >= max_early_updates) kept.erase(kept.begin());
  kept.emplace_back(arrival, entry);
}

void NetworkClient::Impl::replay_early_state(std::int32_t view_id) {
  auto it = early_state.find(view_id);
  if (it == early_state.end()) return;
  const EarlyState kept = std::move(it->second);
  early_state.erase(it);
  for (const auto& [arrival, entry] : kept.updates) receive_state(entry, arrival);
}

void NetworkClient::Impl::receive_state(const net::StateEntry& entry, double arrival) {
  const std::int32_t view_id = entry.view_id;
  const std::vector<std::uint8_t>& bytes = entry.bytes;
  auto it = views.find(view_id);
  if (it == views.end()) return keep_early_state(entry, arrival);
  if (it->second.mine || !it->second.view.get()) return;
  {
    ViewRecord& record = it->second;
    const auto stamp = net_detail::stamp_of(bytes, entry.bits());
    if (!stamp) return;
    // Every update of one owner is on its clock.
    auto& timeline = timelines.try_emplace(net::view_id_actor(view_id), send_period(options)).first->second;
    const std::int64_t owner_time = timeline.unwrap(*stamp, arrival);
    net_detail::DecodedState decoded;
    const auto result = net_detail::decode_state(bytes, entry.bits(), owner_time,
                                                 record.latest ? &*record.latest : nullptr, decoded);
    const bool applied = result == net_detail::StateDecode::applied;
    if (motion_log)
      motion_log->received(arrival, view_id, bytes.size(), applied,
                           applied ? decoded.record.pose : record.latest.value_or(net_detail::StateRecord{}).pose);
    if (!applied) return;
    if (decoded.stream_bit) {
      StateStream stream(bytes, *decoded.stream_bit, entry.bits(), decoded.full,
                         decoded.full ? std::span<const StateStream::Value>() : std::span(record.latest->stream));
      serialize_stream(record.view->object(), stream);
      decoded.record.stream = stream.values();
    }
    // A callback may have destroyed the object.
    it = views.find(view_id);
    NetworkView* view = it == views.end() ? nullptr : it->second.view.get();
    if (!view) return;
    ViewRecord& kept = it->second;
    const net_detail::QuantisedPose& pose = decoded.record.pose;
    if (!kept.motion) {
      // From where it rests since it was made; but an object made just now (or sent to this
      // device as it joined, made long ago) may have moved since: it starts where its owner has it.
      const Transform& t = view->object().transform();
      const bool just_made = arrival - kept.created_at < new_object_time;
      kept.motion = std::make_unique<net_detail::RemoteMotion>(
          just_made ? net_detail::position_of(pose) : t.local_position(),
          just_made ? net_detail::rotation_of(pose) : t.local_rotation(), send_period(options));
    }
    kept.motion->add(double(owner_time) * net_detail::stamp_seconds, net_detail::position_of(pose),
                     net_detail::rotation_of(pose));
    kept.latest = std::move(decoded.record);
  }
}

void NetworkClient::Impl::serialize_stream(SceneObject& o, StateStream& stream) {
  // Taken first: a callback may add or remove components.
  Engine& engine = Engine::current();
  std::vector<Ref<Component>> sources;
  for (auto& c : o.components())
    if (engine.as<NetworkObjectCallbacks>(*c)) sources.emplace_back(c.get());
  for (auto& ref : sources)
    if (Component* c = ref.get()) engine.as<NetworkObjectCallbacks>(*c)->on_serialize_state(stream);
}

void NetworkClient::Impl::apply_remote_motion() {
  const double now = net_detail::steady_seconds();
  for (auto& [id, record] : views) {
    if (record.mine || !record.motion) continue;
    NetworkView* view = record.view.get();
    if (!view || view->object().destroy_pending()) continue;
    auto timeline = timelines.find(net::view_id_actor(id));
    const std::optional<double> time = timeline == timelines.end() ? std::nullopt : timeline->second.playback(now);
    if (!time) continue;
    Vec3 position;
    Quat rotation;
    Transform& t = view->object().transform();
    if (record.motion->sample(*time, position, rotation)) {
      t.set_local_position(position);
      t.set_local_rotation(rotation);
    }
    if (motion_log && !t.parent()) motion_log->shown(now, id, t.local_position(), t.local_rotation());
  }
}

void NetworkClient::Impl::log_own_motion() {
  for (auto& [id, record] : views) {
    NetworkView* view = record.mine ? record.view.get() : nullptr;
    if (!view || view->object().destroy_pending() || view->object().transform().parent()) continue;
    const Transform& t = view->object().transform();
    motion_log->own(frame_time, id, t.local_position(), t.local_rotation());
  }
}

void NetworkClient::Impl::send_states(std::vector<net_detail::Link::Outgoing>& out) {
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
  // The poses are this frame's: stamped with its time, on this device's clock (the time its moves
  // were made for, so that steady motion has steady stamps).
  const auto stamp = static_cast<std::int64_t>(std::llround(frame_time / net_detail::stamp_seconds));
  for (auto& [id, record] : views) {
    if (!record.mine || !record.sender) continue;
    NetworkView* view = record.view.get();
    if (!view || view->object().destroy_pending()) continue;
    SceneObject& o = view->object();
    const auto pose = net_detail::quantise(o.transform().local_position(), o.transform().local_rotation());
    StateStream stream;
    serialize_stream(o, stream);
    if (stream.overflowed())
      log_warn(str("network: the state stream of '", o.name(), "' is over ", StateStream::max_bits, " bits"));
    net::StateEntry entry{id, {}, 0};
    const std::size_t bits = record.sender->write(stamp, pose, stream.values(), entry.bytes);
    if (bits == 0) continue;
    entry.unused_bits = static_cast<std::uint8_t>(entry.bytes.size() * 8 - bits);
    if (motion_log) motion_log->sent(frame_time, id, entry.bytes.size(), pose);
    bytes += entry.bytes.size() + 8;
    entries.push_back(std::move(entry));
    if (entries.size() == net::max_state_entries || bytes >= net::merged_packet_target) emit();
  }
  emit();
}

}  // namespace bb
