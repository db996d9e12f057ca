#include "platform/net/network_client.hpp"

#include <cassert>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/net/client_impl.hpp"
#include "platform/net/network_callbacks.hpp"

namespace bb {

using net_detail::AttemptFailed;
using net_detail::Inbound;
using net_detail::LinkDown;
using net_detail::LinkUp;
using net_detail::steady_ms;
using net_detail::steady_seconds;
using net_detail::SteadyClock;

namespace {

DisconnectCause from_wire(net::DisconnectCause c) {
  switch (c) {
    case net::DisconnectCause::server_shutdown: return DisconnectCause::server_shutdown;
    case net::DisconnectCause::closed_by_master: return DisconnectCause::closed_by_master;
    case net::DisconnectCause::version_mismatch: return DisconnectCause::version_mismatch;
    case net::DisconnectCause::bad_messages: return DisconnectCause::bad_messages;
    case net::DisconnectCause::server_full: return DisconnectCause::server_full;
    case net::DisconnectCause::hello_expected: return DisconnectCause::hello_expected;
  }
  return DisconnectCause::connection_lost;
}

}  // namespace

void NetworkClient::Impl::queue(const net::Operation& op) {
  std::vector<std::uint8_t> bytes;
  if (!net::encode(op, bytes)) {
    log_error(str("network: not sent, a field is out of range: ", net::name_of(net::id_of(op))));
    return;
  }
  if (reliable_out.back().size() + bytes.size() > net::max_operation_packet) reliable_out.emplace_back();
  auto& packet = reliable_out.back();
  packet.insert(packet.end(), bytes.begin(), bytes.end());
}

void NetworkClient::Impl::flush_reliable() {
  std::vector<net_detail::Link::Outgoing> packets;
  take_reliable(packets);
  if (!link) return;
  for (const auto& p : packets) link->send(p.channel, p.bytes);
}

bool NetworkClient::Impl::open_link(std::string_view address, std::string& error) {
  link = net_detail::make_link(address, options.open_embedded_pipe, options.resolve_host, error);
  return link && link->connect(address, options.connect_timeout_ms, error);
}

void NetworkClient::Impl::take_reliable(std::vector<net_detail::Link::Outgoing>& out) {
  for (auto& packet : reliable_out)
    if (!packet.empty()) out.push_back({net::reliable_channel, true, std::move(packet)});
  reliable_out.assign(1, {});
}

// Every active, enabled component that implements NetworkCallbacks; taken before any is called
// so that callbacks may create and destroy objects.
void NetworkClient::Impl::notify(const std::function<void(NetworkCallbacks&)>& call) {
  std::vector<std::pair<Ref<Component>, NetworkCallbacks*>> targets;
  for (const auto& [c, cb] : engine.implementers<NetworkCallbacks>())
    if (c->active_and_enabled()) targets.emplace_back(c, cb);
  for (auto& [ref, cb] : targets)
    if (Component* c = ref.get(); c && c->active_and_enabled() && !c->object().destroy_pending()) call(*cb);
}

void NetworkClient::Impl::handle(const Inbound& in) {
  std::visit([this](const auto& m) { on(m); }, in);
}

void NetworkClient::Impl::on(const LinkUp&) {
  if (!move) state = ConnectionState::authenticating;  // a move keeps the state the game sees
  queue(net::Hello{net::protocol_version, game_version, nickname});
}

void NetworkClient::Impl::on(const AttemptFailed& m) {
  if (move) return move_failed(m.why.empty() ? name_of(m.cause) : std::string_view(m.why));
  if (!m.why.empty()) log_warn(str("network: cannot connect to '", home_address, "': ", m.why));
  state = ConnectionState::disconnected;
  last_cause = m.cause;
  notify([&](NetworkCallbacks& cb) { cb.on_connection_failed(m.cause); });
}

void NetworkClient::Impl::on(const LinkDown&) {
  if (move) return move_failed(service_cause != DisconnectCause::none ? name_of(service_cause) : "no answer");
  const bool was_welcomed = welcomed;
  DisconnectCause cause = service_cause;
  if (cause == DisconnectCause::none)
    cause = disconnect_requested                   ? DisconnectCause::client_disconnect
            : state == ConnectionState::connecting ? DisconnectCause::connect_timeout
                                                   : DisconnectCause::connection_lost;
  end_connection(cause, was_welcomed);
}

void NetworkClient::Impl::end_connection(DisconnectCause cause, bool was_welcomed) {
  move.reset();
  joining_by_name = false;
  clear_room();
  inbox.clear();
  hold_for_scene = false;
  reliable_out.assign(1, {});
  state = ConnectionState::disconnected;
  welcomed = false;
  disconnect_requested = false;
  service_cause = DisconnectCause::none;
  last_cause = cause;
  ping = 0;
  if (was_welcomed)
    notify([&](NetworkCallbacks& cb) { cb.on_disconnected(cause); });
  else
    notify([&](NetworkCallbacks& cb) { cb.on_connection_failed(cause); });
}

void NetworkClient::Impl::on(const net::Event& e) {
  std::visit([this](const auto& m) { on(m); }, e);
}

void NetworkClient::Impl::on(const net::Welcome&) {
  for (auto& [key, value] : properties) queue(net::SetPlayerProperty{{key, value}});
  queue(net::JoinLobby{});
  if (move) return;  // the game was told of this connection before the move
  welcomed = true;
  state = ConnectionState::connected;
  notify([](NetworkCallbacks& cb) { cb.on_connected(); });
  if (state == ConnectionState::connected) state = ConnectionState::joining_lobby;
}

void NetworkClient::Impl::on(const net::LobbyJoined&) {
  if (move) {
    joining_by_name = !move->room.empty();
    if (joining_by_name)
      queue(net::JoinRoom{move->room});
    else
      queue(net::JoinRandomRoom{});
    move.reset();
    return;
  }
  if (state != ConnectionState::joining_lobby) return;
  state = ConnectionState::joined_lobby;
  notify([](NetworkCallbacks& cb) { cb.on_joined_lobby(); });
}

void NetworkClient::Impl::on(const net::Disconnect& m) { service_cause = from_wire(m.cause); }

void NetworkClient::Impl::on(const net::Pong& m) {
  const std::uint32_t round_trip_ms = steady_ms() - m.client_time_ms;
  ping = static_cast<std::int32_t>(round_trip_ms);
  if (room && static_cast<std::int32_t>(m.client_time_ms - room_joined_ms) >= 0)
    send_clock.lock(steady_seconds() - round_trip_ms / 1000.0, m.room_time_ms / 1000.0);
}

// ---- NetworkClient ----

NetworkClient::NetworkClient(Engine& engine, NetworkClientOptions options)
    : impl_(std::make_unique<Impl>(*this, engine, std::move(options))) {
  engine.registry().provide(*this);
}

NetworkClient::~NetworkClient() {
  if (impl_->link) impl_->link->disconnect_now();
  impl_->engine.registry().withdraw(*this);
}

NetworkClient& NetworkClient::current() {
  NetworkClient* client = current_or_null();
  assert(client && "no network client on this thread");
  return *client;
}
NetworkClient* NetworkClient::current_or_null() {
  Registry* r = registry_or_null();
  return r ? r->find<NetworkClient>() : nullptr;
}

bool NetworkClient::connect(std::string_view region, std::string_view game_version) {
  auto it = impl_->options.regions.find(region);
  return connect_to_address(it == impl_->options.regions.end() ? std::string_view("embedded")
                                                               : std::string_view(it->second),
                            game_version);
}

bool NetworkClient::connect_to_address(std::string_view address, std::string_view game_version) {
  Impl& m = *impl_;
  if (m.state != ConnectionState::disconnected) {
    log_warn("network: connect ignored, the client is not disconnected");
    return false;
  }
  auto fail = [&](DisconnectCause cause, std::string_view why) {
    log_warn(str("network: cannot connect to '", address, "': ", why));
    m.inbox.push_back(AttemptFailed{cause});
    return false;
  };
  if (game_version.empty() || game_version.size() > net::max_version_length)
    return fail(DisconnectCause::invalid_version, "the game version must be 1 to 64 bytes");
  std::string target(address);
  if (target == "embedded" && !m.options.open_embedded_pipe) {
    target = m.options.start_embedded_service ? m.options.start_embedded_service() : std::string();
    if (target.empty()) return fail(DisconnectCause::embedded_unavailable, "the in-process service did not start");
  }
  std::string error;
  if (!m.open_link(target, error))
    return fail(target == "embedded" ? DisconnectCause::embedded_unavailable : DisconnectCause::invalid_address, error);
  m.game_version = std::string(game_version);
  m.home_address = target;
  m.state = ConnectionState::connecting;
  m.welcomed = false;
  m.disconnect_requested = false;
  m.service_cause = DisconnectCause::none;
  m.last_cause = DisconnectCause::none;
  return true;
}

void NetworkClient::disconnect() {
  Impl& m = *impl_;
  if (m.state == ConnectionState::disconnected || m.state == ConnectionState::disconnecting) return;
  if (m.state == ConnectionState::connecting) {
    // The transport is not up: ending it now sends nothing and reports nothing, so the attempt
    // is ended here (left alone it would stay "Disconnecting" for good).
    if (m.link) m.link->disconnect_now();
    m.state = ConnectionState::disconnected;
    m.inbox.push_back(AttemptFailed{DisconnectCause::client_disconnect});
    return;
  }
  m.disconnect_requested = true;
  m.move.reset();
  m.state = ConnectionState::disconnecting;
  m.flush_reliable();
  if (m.link) {
    m.link->disconnect();
    m.link->flush();
  }
}

void NetworkClient::abandon_attempt() {
  Impl& m = *impl_;
  if (m.welcomed || (m.state != ConnectionState::connecting && m.state != ConnectionState::authenticating)) return;
  if (m.link) m.link->disconnect_now();
  m.reliable_out.assign(1, {});  // the hello of this attempt, if it was made
  m.state = ConnectionState::disconnected;
  m.inbox.push_back(AttemptFailed{DisconnectCause::connect_timeout});
}

ConnectionState NetworkClient::state() const { return impl_->state; }
bool NetworkClient::is_connected() const { return impl_->welcomed && impl_->state != ConnectionState::disconnecting; }
bool NetworkClient::in_lobby() const { return impl_->state == ConnectionState::joined_lobby; }
bool NetworkClient::in_room() const { return impl_->state == ConnectionState::joined; }
DisconnectCause NetworkClient::last_disconnect_cause() const { return impl_->last_cause; }
std::int32_t NetworkClient::ping_ms() const { return impl_->ping; }
void NetworkClient::set_background_timeout(float seconds) { impl_->background_timeout = std::max(0.0f, seconds); }
float NetworkClient::background_timeout() const { return impl_->background_timeout; }

void NetworkClient::receive() {
  Impl& m = *impl_;
  // Held too long in the background: let the connection go, as the service would.
  if (m.engine.paused()) {
    if (!m.paused_since) m.paused_since = SteadyClock::now();
    const auto paused_for = std::chrono::duration<float>(SteadyClock::now() - *m.paused_since).count();
    if (m.link && m.link->active() && paused_for > m.background_timeout) {
      const bool was_welcomed = m.welcomed;
      m.link->disconnect_now();
      m.end_connection(DisconnectCause::background_timeout, was_welcomed);
    }
  } else {
    m.paused_since.reset();
  }

  m.frame_time = steady_seconds();
  std::vector<net_detail::Link::Incoming> incoming;
  if (m.link) m.link->poll(incoming);
  for (auto& in : incoming) {
    switch (in.kind) {
      case net_detail::Link::Incoming::Kind::connected: m.inbox.push_back(LinkUp{}); break;
      case net_detail::Link::Incoming::Kind::disconnected: m.inbox.push_back(LinkDown{}); break;
      case net_detail::Link::Incoming::Kind::failed:
        m.inbox.push_back(
            AttemptFailed{in.timed_out ? DisconnectCause::connect_timeout : DisconnectCause::invalid_address,
                          std::move(in.why)});
        break;
      case net_detail::Link::Incoming::Kind::data: {
        std::span<const std::uint8_t> rest(in.bytes);
        while (!rest.empty()) {
          net::Event event;
          const net::Fault fault = net::decode_event(rest, event);
          if (fault != net::Fault::none) {
            log_debug(str("network: dropped a message from the service: ", net::name_of(fault)));
            continue;
          }
          if (net::channel_of(net::id_of(event)) != in.channel) continue;
          m.inbox.push_back(std::move(event));
        }
        break;
      }
    }
  }
  while (!m.inbox.empty() && !m.hold_for_scene) {
    Inbound next = std::move(m.inbox.front());
    m.inbox.pop_front();
    m.handle(next);
  }
  m.apply_remote_motion();
}

void NetworkClient::send() {
  Impl& m = *impl_;
  m.hold_for_scene = false;  // a scene load asked for in this frame has happened by now
  const double now = steady_seconds();
  if (m.motion_log) m.log_own_motion();
  // Sends due before the next frame are made now and go at their own time (see SendClock). The
  // next frame is taken to come as long after this one as this one did after the last.
  const double period = m.send_clock.period();
  const double frame = m.last_send_call ? std::clamp(now - *m.last_send_call, 0.0, period) : 0.0;
  m.last_send_call = now;
  const std::optional<double> state_at = m.send_clock.due_by(now, now + frame);
  // With others in the room, what is sent goes at the state's time (see below).
  const bool with_state = m.room && m.room->players.size() >= 2;
  const double send_time = with_state && state_at ? *state_at : now;
  // In a room pings go with the state, so that the pong can come back in a state datagram, and
  // with every send while the send clock settles. A ping is sent unreliably: the next one
  // replaces a lost one, and the service's acknowledgement of a reliable one would be a datagram
  // of its own. It carries the time it leaves at, which is what its pong's room clock is read
  // against.
  std::vector<std::uint8_t> ping;
  if (m.welcomed && (state_at || !m.room)) {
    const auto sent_ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(send_time * 1000.0));
    const auto interval_ms = static_cast<std::uint32_t>(m.options.ping_interval * 1000.0f);
    if (!m.ping_sent_once || sent_ms - m.last_ping_sent >= interval_ms || (m.room && m.send_clock.settling())) {
      net::encode(net::Operation{net::Ping{sent_ms}}, ping);
      m.last_ping_sent = sent_ms;
      m.ping_sent_once = true;
    }
  }
  if (!m.link || !m.link->active()) return;
  if (!with_state) {
    m.flush_reliable();
    m.link->send_unreliable(net::reliable_channel, ping);
    m.link->flush();
    return;
  }
  // In a room with others what the game sends waits for the state and travels with it: the
  // service passes it on in the datagram that carries the room's state, not in one of its own.
  if (!state_at) return;
  std::vector<net_detail::Link::Outgoing> batch;
  // Room operations first: a state update must not overtake the creation of its object. The ping
  // last: the service then holds its pong with the room's state it has just been given, and the
  // pong comes back in the state's datagram instead of one of its own.
  m.take_reliable(batch);
  if (m.welcomed) m.send_states(batch);
  if (!ping.empty()) batch.push_back({net::reliable_channel, false, std::move(ping)});
  m.link->send_at(*state_at, std::move(batch));
}

}  // namespace bb
