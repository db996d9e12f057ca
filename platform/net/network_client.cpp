#include "platform/net/network_client.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <deque>
#include <type_traits>
#include <variant>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/net/enet_link.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/net/network_view.hpp"
#include "platform/net/pending_view.hpp"
#include "platform/net/protocol/protocol.hpp"
#include "platform/net/remote_motion.hpp"
#include "platform/net/send_clock.hpp"
#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"

namespace bb {
namespace {

thread_local NetworkClient* current_client = nullptr;

using SteadyClock = std::chrono::steady_clock;

// Full poses sent after an object stops changing, so that a lost update does not leave other
// devices with a stale pose for good (state rides an unreliable channel).
constexpr int quiet_resends = 3;

// What the transport reports besides the service's messages.
struct LinkUp {};
struct LinkDown {};
struct AttemptFailed {
  DisconnectCause cause;
};
using Inbound = std::variant<net::Event, LinkUp, LinkDown, AttemptFailed>;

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

JoinFailure from_wire(net::JoinFailCause c) {
  switch (c) {
    case net::JoinFailCause::no_match_found: return JoinFailure::no_match_found;
    case net::JoinFailCause::room_name_taken: return JoinFailure::room_name_taken;
    case net::JoinFailCause::max_rooms_reached: return JoinFailure::max_rooms_reached;
    case net::JoinFailCause::already_in_room: return JoinFailure::already_in_room;
  }
  return JoinFailure::no_match_found;
}

Quat to_quat(const net::Quat& q) { return Quat(q.w, q.x, q.y, q.z); }
net::Quat to_wire(Quat q) { return {q.x, q.y, q.z, q.w}; }

double steady_seconds() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }

std::uint32_t steady_ms() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

bool fits_value_string(const std::string& s) { return s.size() <= net::max_value_string_length; }

struct Player {
  std::int32_t actor = 0;
  std::string nickname;
  std::map<std::string, std::int32_t, std::less<>> properties;
};

struct Room {
  RoomInfo info;
  std::int32_t local_actor = 0;
  std::int32_t master = 0;
  std::map<std::int32_t, Player> players;  // actor order
  std::int32_t next_view_index = 1;
};

// One networked object this client knows.
struct ViewRecord {
  Ref<NetworkView> view;
  bool mine = false;
  // The owner's side: what the other devices were last sent.
  net_detail::QuantisedPose sent_pose;
  StateStream sent_stream;
  bool stream_sent = false;
  int quiet = quiet_resends;
  int updates_to_full = 0;  // deltas left before the next full update
  // Everyone else's side: the newest pose and stream integers received, and the smoothing
  // towards the pose.
  net_detail::QuantisedPose latest;
  std::vector<std::int32_t> latest_ints;
  std::unique_ptr<net_detail::RemoteMotion> motion;
};

}  // namespace

struct NetworkClient::Impl {
  Impl(NetworkClient& self, Engine& engine, NetworkClientOptions options)
      : self(self), engine(engine), options(std::move(options)) {}

  NetworkClient& self;
  Engine& engine;
  NetworkClientOptions options;
  NetworkClient* previous = nullptr;  // the thread's client before this one

  net_detail::EnetLink link;
  ConnectionState state = ConnectionState::disconnected;
  DisconnectCause last_cause = DisconnectCause::none;
  DisconnectCause service_cause = DisconnectCause::none;  // told by the service before it hung up
  bool welcomed = false;
  bool disconnect_requested = false;
  enum class JoinKind { random, create } pending_join = JoinKind::random;

  // A region may be a fleet of service processes: a random join can be answered by a Redirect
  // to another process. The client then moves there by itself (same version, nickname and
  // properties) and joins the named room; the game sees only the join's outcome.
  struct Move {
    std::string address;
    std::string room;   // empty: a random join there
    bool home = false;  // back to the region's own address after a failed move
  };
  static constexpr int max_moves = 3;  // per join: stale directory entries cannot bounce us for ever
  std::optional<Move> move;
  std::string home_address;   // the address the game connected to
  int moves = 0;
  bool joining_by_name = false;

  std::string game_version;
  std::string nickname;
  std::map<std::string, std::int32_t, std::less<>> properties;  // the local player's
  std::optional<Room> room;
  std::map<std::int32_t, ViewRecord> views;  // by view id

  std::deque<Inbound> inbox;
  bool hold_for_scene = false;  // a synchronised scene load is under way: deliver after it
  bool auto_sync_scene = false;
  std::vector<std::string> synced_scenes;  // empty: any

  std::vector<std::vector<std::uint8_t>> reliable_out{{}};
  net_detail::SendClock send_clock{1.0 / std::max(1.0f, options.send_rate)};
  std::uint32_t room_joined_ms = 0;  // pings sent before this have no room clock in their pong
  std::uint32_t last_ping_sent = 0;
  std::uint64_t dropped_remote_calls = 0;  // received calls refused by the remote-call rule
  double last_drop_logged = -1e9;          // steady seconds of the last line about them
  bool ping_sent_once = false;
  std::int32_t ping = 0;
  float background_timeout = 60.0f;
  std::optional<SteadyClock::time_point> paused_since;

  // ---- Out ----

  void queue(const net::Operation& op) {
    std::vector<std::uint8_t> bytes;
    if (!net::encode(op, bytes)) {
      log_error(str("network: not sent, a field is out of range: ", net::name_of(net::id_of(op))));
      return;
    }
    if (reliable_out.back().size() + bytes.size() > net::max_operation_packet) reliable_out.emplace_back();
    auto& packet = reliable_out.back();
    packet.insert(packet.end(), bytes.begin(), bytes.end());
  }

  void flush_reliable() {
    for (auto& packet : reliable_out)
      if (!packet.empty()) link.send(net::reliable_channel, packet);
    reliable_out.assign(1, {});
  }

  // ---- Events to game code ----

  // Every active, enabled component that implements NetworkCallbacks; taken before any is called
  // so that callbacks may create and destroy objects.
  void notify(const std::function<void(NetworkCallbacks&)>& call) {
    std::vector<std::pair<Ref<Component>, NetworkCallbacks*>> targets;
    std::vector<SceneObject*> stack(engine.roots().rbegin(), engine.roots().rend());
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      if (o->destroy_pending() || !o->active_in_hierarchy()) continue;
      for (auto& c : o->components())
        if (auto* cb = dynamic_cast<NetworkCallbacks*>(c.get()); cb && c->enabled()) targets.emplace_back(c.get(), cb);
      const auto& children = o->transform().children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->object());
    }
    for (auto& [ref, cb] : targets)
      if (Component* c = ref.get(); c && c->active_and_enabled() && !c->object().destroy_pending()) call(*cb);
  }

  NetworkPlayer to_public(const Player& p) const {
    NetworkPlayer out;
    out.actor = p.actor;
    out.nickname = p.nickname;
    out.properties = p.properties;
    out.is_master = room && room->master == p.actor;
    out.is_local = room && room->local_actor == p.actor;
    return out;
  }

  // ---- Objects ----

  // Instantiates a template with the view's identity readable from the first awake() on.
  SceneObject* create_object(const Template& t, Vec3 position, Quat rotation, std::int32_t view_id,
                             std::int32_t owner, bool mine, ValueList data) {
    net_detail::PendingView pending{view_id, owner, mine, data, nullptr};
    net_detail::set_pending_view(&pending);
    SceneObject& o = engine.instantiate(t, position, rotation);
    NetworkView* view = o.get_component<NetworkView>();
    if (!view) view = &o.add_component<NetworkView>();
    net_detail::set_pending_view(nullptr);
    // A view that never asked (its object starts inactive) gets its identity now.
    view->id_ = NetworkView::Identity{view_id, owner, mine, std::move(data)};
    view->bound_ = true;

    ViewRecord& record = views[view_id];
    record.view.reset(view);
    record.mine = mine;
    const auto pose = net_detail::quantise(o.transform().local_position(), o.transform().local_rotation());
    record.sent_pose = pose;
    record.latest = pose;
    if (!mine) {
      const double interval = 1.0 / std::max(1.0f, options.send_rate);
      record.motion = std::make_unique<net_detail::RemoteMotion>(o.transform().local_position(),
                                                                 o.transform().local_rotation(), interval);
    }

    Ref<SceneObject> alive(o);
    std::vector<Ref<Component>> components;
    for (auto& c : o.components()) components.emplace_back(c.get());
    for (auto& ref : components)
      if (Component* c = ref.get(); c && !c->object().destroy_pending())
        if (auto* cb = dynamic_cast<NetworkObjectCallbacks*>(c)) cb->on_network_instantiate();
    return alive.get();
  }

  void destroy_local(std::int32_t view_id) {
    auto it = views.find(view_id);
    if (it == views.end()) return;
    if (NetworkView* v = it->second.view.get(); v && !v->object().destroy_pending()) engine.destroy(v->object());
    views.erase(it);
  }

  void destroy_objects_of(std::int32_t actor) {
    std::vector<std::int32_t> ids;
    for (auto& [id, record] : views)
      if (net::view_id_actor(id) == actor) ids.push_back(id);
    for (std::int32_t id : ids) destroy_local(id);
  }

  void clear_room() {
    std::vector<std::int32_t> ids;
    for (auto& [id, record] : views) ids.push_back(id);
    for (std::int32_t id : ids) destroy_local(id);
    views.clear();
    room.reset();
    send_clock.unlock();
  }

  void invoke(NetworkView& view, const std::string& method, const ValueList& args) {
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

  // ---- In ----

  void handle(const Inbound& in) {
    std::visit([this](const auto& m) { on(m); }, in);
  }

  void begin_move(std::string address, std::string room_name, bool home) {
    move = Move{std::move(address), std::move(room_name), home};
    inbox.clear();
    reliable_out.assign(1, {});
    std::string error;
    if (!link.connect(move->address, options.connect_timeout_ms, error)) move_failed(error);
  }

  void move_failed(std::string_view why) {
    const Move failed = *move;
    move.reset();
    if (!failed.home && !home_address.empty()) {
      log_warn(str("network: cannot reach ", failed.address, " (", why, "); back to ", home_address));
      moves = max_moves;  // no more redirects for this join: open a room at home if need be
      begin_move(home_address, "", true);
      return;
    }
    log_warn(str("network: cannot reach ", failed.address, " (", why, ")"));
    end_connection(DisconnectCause::connection_lost, true);
  }

  void on(const net::Redirect& m) {
    if (state != ConnectionState::joining_room || pending_join != JoinKind::random) return;
    if (moves >= max_moves) {
      log_warn(str("network: not following a redirect to ", m.address, " after ", max_moves, " moves"));
      return on(net::JoinFailed{net::JoinFailCause::no_match_found});
    }
    ++moves;
    log_info(str("network: moving to ", m.address, m.room.empty() ? std::string(" to open a room") : str(" room ", m.room)));
    begin_move(m.address, m.room, false);
  }

  void on(const LinkUp&) {
    if (move) {
      queue(net::Hello{net::protocol_version, game_version, nickname});
      return;
    }
    state = ConnectionState::authenticating;
    queue(net::Hello{net::protocol_version, game_version, nickname});
  }

  void on(const AttemptFailed& m) {
    if (move) return move_failed(name_of(m.cause));
    state = ConnectionState::disconnected;
    last_cause = m.cause;
    notify([&](NetworkCallbacks& cb) { cb.on_connection_failed(m.cause); });
  }

  void on(const LinkDown&) {
    if (move) return move_failed(service_cause != DisconnectCause::none ? name_of(service_cause) : "no answer");
    const bool was_welcomed = welcomed;
    DisconnectCause cause = service_cause;
    if (cause == DisconnectCause::none)
      cause = disconnect_requested       ? DisconnectCause::client_disconnect
              : state == ConnectionState::connecting ? DisconnectCause::connect_timeout
                                                     : DisconnectCause::connection_lost;
    end_connection(cause, was_welcomed);
  }

  void end_connection(DisconnectCause cause, bool was_welcomed) {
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

  void on(const net::Event& e) {
    std::visit([this](const auto& m) { on(m); }, e);
  }

  void on(const net::Welcome&) {
    if (move) {
      for (auto& [key, value] : properties) queue(net::SetPlayerProperty{{key, value}});
      queue(net::JoinLobby{});
      return;
    }
    welcomed = true;
    state = ConnectionState::connected;
    for (auto& [key, value] : properties) queue(net::SetPlayerProperty{{key, value}});
    queue(net::JoinLobby{});
    notify([](NetworkCallbacks& cb) { cb.on_connected(); });
    if (state == ConnectionState::connected) state = ConnectionState::joining_lobby;
  }

  void on(const net::LobbyJoined&) {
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

  void on(const net::JoinFailed& m) {
    if (joining_by_name && state == ConnectionState::joining_room && moves < max_moves) {
      // The room filled up between the directory's word and our arrival: look again from here.
      log_info("network: the room was full on arrival; looking again");
      joining_by_name = false;
      queue(net::JoinRandomRoom{});
      return;
    }
    joining_by_name = false;
    if (state == ConnectionState::joining_room) state = ConnectionState::joined_lobby;
    const JoinFailure failure = from_wire(m.cause);
    if (pending_join == JoinKind::create)
      notify([&](NetworkCallbacks& cb) { cb.on_create_room_failed(failure); });
    else
      notify([&](NetworkCallbacks& cb) { cb.on_join_random_failed(failure); });
  }

  void on(const net::RoomJoined& m) {
    joining_by_name = false;
    Room r;
    r.info = RoomInfo{m.room_name, m.max_players, m.visible, m.open, m.players.size()};
    r.local_actor = m.actor;
    r.master = m.master_actor;
    for (const auto& p : m.players) {
      Player player{p.actor, p.nickname, {}};
      for (const auto& prop : p.properties) player.properties[prop.key] = prop.value;
      r.players[p.actor] = std::move(player);
    }
    room = std::move(r);
    state = ConnectionState::joined;
    // A ping straight away: its pong puts the state sends in step with the room's.
    send_clock.unlock();
    room_joined_ms = steady_ms();
    ping_sent_once = false;
    notify([](NetworkCallbacks& cb) { cb.on_joined_room(); });
    if (room && !m.scene.empty()) follow_scene(m.scene);
  }

  void on(const net::LeftRoom&) {
    clear_room();
    if (state == ConnectionState::leaving_room || state == ConnectionState::joined) state = ConnectionState::joined_lobby;
    notify([](NetworkCallbacks& cb) { cb.on_left_room(); });
  }

  void on(const net::PlayerJoined& m) {
    if (!room) return;
    Player player{m.player.actor, m.player.nickname, {}};
    for (const auto& prop : m.player.properties) player.properties[prop.key] = prop.value;
    room->players[player.actor] = player;
    room->info.player_count = room->players.size();
    // The newcomer got every object at its creation pose: bring it up to date.
    for (auto& [id, record] : views)
      if (record.mine) {
        record.quiet = 0;
        record.updates_to_full = 0;
      }
    const NetworkPlayer pub = to_public(player);
    notify([&](NetworkCallbacks& cb) { cb.on_player_entered(pub); });
  }

  void on(const net::PlayerLeft& m) {
    if (!room) return;
    auto it = room->players.find(m.actor);
    if (it == room->players.end()) return;
    destroy_objects_of(m.actor);
    const NetworkPlayer pub = to_public(it->second);
    room->players.erase(it);
    room->info.player_count = room->players.size();
    notify([&](NetworkCallbacks& cb) { cb.on_player_left(pub); });
  }

  void on(const net::MasterChanged& m) {
    if (!room) return;
    room->master = m.actor;
    auto it = room->players.find(m.actor);
    if (it == room->players.end()) return;
    const NetworkPlayer pub = to_public(it->second);
    notify([&](NetworkCallbacks& cb) { cb.on_master_switched(pub); });
  }

  void on(const net::PropertyChanged& m) {
    if (!room) return;
    auto it = room->players.find(m.actor);
    if (it == room->players.end()) return;
    it->second.properties[m.property.key] = m.property.value;
    const NetworkPlayer pub = to_public(it->second);
    notify([&](NetworkCallbacks& cb) { cb.on_player_property_changed(pub); });
  }

  void on(const net::NicknameChanged& m) {
    if (!room) return;
    if (auto it = room->players.find(m.actor); it != room->players.end()) it->second.nickname = m.nickname;
  }

  void on(const net::Instantiated& m) {
    if (!room || views.contains(m.object.view_id)) return;
    const Template* t = engine.load_template(m.object.template_name);
    if (!t) {
      log_error(str("network: cannot create '", m.object.template_name, "': no such template"));
      return;
    }
    ValueList data;
    for (const auto& v : m.object.data) std::visit([&](const auto& x) { data.emplace_back(x); }, v);
    const Vec3 position{m.object.position.x, m.object.position.y, m.object.position.z};
    create_object(*t, position, to_quat(m.object.rotation), m.object.view_id, m.owner, false, std::move(data));
  }

  void on(const net::Destroyed& m) { destroy_local(m.view_id); }

  void on(const net::RpcEvent& m) {
    auto it = views.find(m.call.view_id);
    NetworkView* view = it == views.end() ? nullptr : it->second.view.get();
    if (!view) return;  // destroyed here meanwhile
    if (!remote_call_allowed(*view, m.call.method, m.sender)) {
      drop_remote_call(*view, m.call.method, m.sender);
      return;
    }
    ValueList args;
    for (const auto& a : m.call.args) std::visit([&](const auto& x) { args.emplace_back(x); }, a);
    invoke(*view, m.call.method, args);
  }

  // A call from another device runs only when a component of the object declares the method
  // remotely callable and the sender is one that declaration allows.
  bool remote_call_allowed(const NetworkView& view, const std::string& method, std::int32_t sender) const {
    bool declared = false;
    for (auto& c : view.object().components()) {
      const MethodInfo* info = c->type().method(method);
      if (!info || !info->remote) continue;
      declared = true;
      switch (*info->remote) {
        case RemoteSender::any_room_member:
          if (!room || !room->players.contains(sender)) return false;
          break;
        case RemoteSender::owner:
          if (sender != view.owner_actor()) return false;
          break;
      }
    }
    return declared;
  }

  void drop_remote_call(const NetworkView& view, const std::string& method, std::int32_t sender) {
    ++dropped_remote_calls;
    // A hostile peer can send these as fast as it likes: one line a second says enough.
    const double now = steady_seconds();
    if (now - last_drop_logged < 1.0) return;
    last_drop_logged = now;
    log_warn(str("network: remote call '", method, "' on '", view.object().name(), "' from actor ", sender,
                 " dropped: not remotely callable by that sender (", dropped_remote_calls, " dropped so far)"));
  }

  void on(const net::StateEvent& m) {
    const double now = engine.clock().now;
    for (const auto& entry : m.entries) {
      auto it = views.find(entry.view_id);
      if (it == views.end() || it->second.mine) continue;
      ViewRecord& record = it->second;
      NetworkView* view = record.view.get();
      if (!view) continue;
      const auto decoded = net_detail::decode_state(entry.bytes, record.latest);
      if (!decoded) continue;
      if (decoded->moved && record.motion)
        record.motion->add(now, net_detail::position_of(record.latest), net_detail::rotation_of(record.latest));
      if (decoded->stream) {
        StateStream stream(*decoded->stream, decoded->stream_head_bits,
                           decoded->delta ? std::span<const std::int32_t>(record.latest_ints) : std::span<const std::int32_t>());
        read_stream(*view, stream);
        record.latest_ints = stream.ints();
      }
    }
  }

  void on(const net::SceneLoad& m) { follow_scene(m.name); }

  void on(const net::Disconnect& m) { service_cause = from_wire(m.cause); }

  void on(const net::Pong& m) {
    const std::uint32_t round_trip_ms = steady_ms() - m.client_time_ms;
    ping = static_cast<std::int32_t>(round_trip_ms);
    if (room && static_cast<std::int32_t>(m.client_time_ms - room_joined_ms) >= 0)
      send_clock.lock(steady_seconds() - round_trip_ms / 1000.0, m.room_time_ms / 1000.0);
  }

  void follow_scene(const std::string& name) {
    if (!auto_sync_scene || name == engine.scene_name()) return;
    if (!synced_scenes.empty() && std::find(synced_scenes.begin(), synced_scenes.end(), name) == synced_scenes.end()) {
      log_warn(str("network: the room's master asked for scene '", name, "', which is not a match scene; staying"));
      return;
    }
    if (!engine.scene_exists(name)) {
      log_error(str("network: the room's scene '", name, "' does not exist here"));
      return;
    }
    engine.load_scene(name);
    hold_for_scene = true;  // what follows belongs to the new scene
  }

  // ---- State streams ----

  static std::vector<Ref<Component>> stream_sources(SceneObject& o) {
    std::vector<Ref<Component>> out;
    for (auto& c : o.components())
      if (dynamic_cast<NetworkObjectCallbacks*>(c.get())) out.emplace_back(c.get());
    return out;
  }

  void read_stream(NetworkView& view, StateStream& stream) {
    for (auto& ref : stream_sources(view.object()))
      if (Component* c = ref.get()) dynamic_cast<NetworkObjectCallbacks*>(c)->on_serialize_state(stream);
  }

  void apply_remote_motion() {
    const double render_time = engine.clock().now - options.interpolation_delay;
    for (auto& [id, record] : views) {
      if (record.mine || !record.motion) continue;
      NetworkView* view = record.view.get();
      if (!view || view->object().destroy_pending()) continue;
      Vec3 position;
      Quat rotation;
      if (!record.motion->sample(render_time, position, rotation)) continue;
      Transform& t = view->object().transform();
      t.set_local_position(position);
      t.set_local_rotation(rotation);
    }
  }

  void send_states() {
    if (!room || room->players.size() < 2) return;
    std::vector<net::StateEntry> entries;
    std::size_t bytes = 0;
    auto emit = [&] {
      if (entries.empty()) return;
      std::vector<std::uint8_t> packet;
      if (net::encode(net::Operation{net::State{std::move(entries)}}, packet)) link.send(net::state_channel, packet);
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
      for (auto& ref : stream_sources(o))
        if (Component* c = ref.get()) dynamic_cast<NetworkObjectCallbacks*>(c)->on_serialize_state(stream);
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
      bytes += entry.bytes.size() + 8;
      entries.push_back(std::move(entry));
      if (entries.size() == net::max_state_entries || bytes >= net::merged_packet_target) emit();
    }
    emit();
  }
};

// ---- NetworkClient ----

NetworkClient::NetworkClient(Engine& engine, NetworkClientOptions options)
    : impl_(std::make_unique<Impl>(*this, engine, std::move(options))) {
  impl_->previous = current_client;
  current_client = this;
}

NetworkClient::~NetworkClient() {
  impl_->link.disconnect_now();
  current_client = impl_->previous;
}

NetworkClient& NetworkClient::current() {
  assert(current_client && "no network client on this thread");
  return *current_client;
}
NetworkClient* NetworkClient::current_or_null() { return current_client; }

bool NetworkClient::connect(std::string_view region, std::string_view game_version) {
  auto it = impl_->options.regions.find(region);
  return connect_to_address(it == impl_->options.regions.end() ? std::string_view("embedded") : std::string_view(it->second),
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
  if (target == "embedded") {
    target = m.options.start_embedded_service ? m.options.start_embedded_service() : std::string();
    if (target.empty()) return fail(DisconnectCause::embedded_unavailable, "the in-process service did not start");
  }
  std::string error;
  if (!m.link.connect(target, m.options.connect_timeout_ms, error)) return fail(DisconnectCause::invalid_address, error);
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
    m.link.disconnect_now();
    m.state = ConnectionState::disconnected;
    m.inbox.push_back(AttemptFailed{DisconnectCause::client_disconnect});
    return;
  }
  m.disconnect_requested = true;
  m.move.reset();
  m.state = ConnectionState::disconnecting;
  m.flush_reliable();
  m.link.disconnect();
  m.link.flush();
}

ConnectionState NetworkClient::state() const { return impl_->state; }
bool NetworkClient::is_connected() const { return impl_->welcomed && impl_->state != ConnectionState::disconnecting; }
bool NetworkClient::in_lobby() const { return impl_->state == ConnectionState::joined_lobby; }
bool NetworkClient::in_room() const { return impl_->state == ConnectionState::joined; }
DisconnectCause NetworkClient::last_disconnect_cause() const { return impl_->last_cause; }
std::int32_t NetworkClient::ping_ms() const { return impl_->ping; }
void NetworkClient::set_background_timeout(float seconds) { impl_->background_timeout = std::max(0.0f, seconds); }
float NetworkClient::background_timeout() const { return impl_->background_timeout; }

bool NetworkClient::join_random_room() {
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined_lobby) {
    log_warn(str("network: join random room refused in state ", state_name()));
    return false;
  }
  m.pending_join = Impl::JoinKind::random;
  m.state = ConnectionState::joining_room;
  m.moves = 0;
  m.queue(net::JoinRandomRoom{});
  return true;
}

bool NetworkClient::create_room(const RoomOptions& options) {
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined_lobby) {
    log_warn(str("network: create room refused in state ", state_name()));
    return false;
  }
  if (options.max_players < 1 || options.max_players > net::max_room_players ||
      options.name.size() > net::max_room_name_length) {
    log_error("network: create room refused, bad room options");
    return false;
  }
  m.pending_join = Impl::JoinKind::create;
  m.state = ConnectionState::joining_room;
  m.queue(net::CreateRoom{options.name, options.max_players, options.visible, options.open});
  return true;
}

bool NetworkClient::leave_room(bool become_inactive) {
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined) return false;
  m.state = ConnectionState::leaving_room;
  m.queue(net::LeaveRoom{become_inactive});
  return true;
}

std::optional<RoomInfo> NetworkClient::room() const {
  if (!impl_->room) return std::nullopt;
  return impl_->room->info;
}

void NetworkClient::set_nickname(std::string nickname) {
  Impl& m = *impl_;
  if (nickname.size() > net::max_nickname_length) nickname.resize(net::max_nickname_length);
  m.nickname = std::move(nickname);
  if (m.room)
    if (auto it = m.room->players.find(m.room->local_actor); it != m.room->players.end()) it->second.nickname = m.nickname;
  if (m.welcomed) m.queue(net::SetNickname{m.nickname});
}

const std::string& NetworkClient::nickname() const { return impl_->nickname; }

void NetworkClient::set_property(std::string key, std::int32_t value) {
  Impl& m = *impl_;
  if (key.empty() || key.size() > net::max_property_key_length ||
      (!m.properties.contains(key) && m.properties.size() >= net::max_properties_per_player)) {
    log_error(str("network: property '", key, "' refused (1 to 32 bytes, at most 16 keys)"));
    return;
  }
  // The service already holds an unchanged value (it is sent again on every welcome): the score
  // published every second costs nothing while it stands still.
  const auto known = m.properties.find(key);
  const bool unchanged = known != m.properties.end() && known->second == value;
  m.properties[key] = value;
  if (m.room)
    if (auto it = m.room->players.find(m.room->local_actor); it != m.room->players.end()) it->second.properties[key] = value;
  if (m.welcomed && !unchanged) m.queue(net::SetPlayerProperty{{std::move(key), value}});
}

std::vector<NetworkPlayer> NetworkClient::players() const {
  std::vector<NetworkPlayer> out;
  if (impl_->room)
    for (auto& [actor, p] : impl_->room->players) out.push_back(impl_->to_public(p));
  return out;
}

std::optional<NetworkPlayer> NetworkClient::local_player() const {
  if (!impl_->room) return std::nullopt;
  return player(impl_->room->local_actor);
}

std::optional<NetworkPlayer> NetworkClient::player(std::int32_t actor) const {
  if (!impl_->room) return std::nullopt;
  auto it = impl_->room->players.find(actor);
  if (it == impl_->room->players.end()) return std::nullopt;
  return impl_->to_public(it->second);
}

std::optional<NetworkPlayer> NetworkClient::next_player(std::int32_t actor) const {
  if (!impl_->room) return std::nullopt;
  const auto& players = impl_->room->players;
  auto it = players.upper_bound(actor);
  if (it == players.end()) it = players.begin();
  if (it == players.end() || it->first == actor) return std::nullopt;
  return impl_->to_public(it->second);
}

bool NetworkClient::is_master() const { return impl_->room && impl_->room->master == impl_->room->local_actor; }

bool NetworkClient::set_master(std::int32_t actor) {
  Impl& m = *impl_;
  if (!in_room() || !is_master() || actor == m.room->local_actor || !m.room->players.contains(actor)) return false;
  m.queue(net::SetMaster{actor});
  return true;
}

bool NetworkClient::close_connection(std::int32_t actor) {
  Impl& m = *impl_;
  if (!in_room() || !is_master() || actor == m.room->local_actor || !m.room->players.contains(actor)) return false;
  m.queue(net::CloseConnection{actor});
  return true;
}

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
  if (std::max({std::abs(position.x), std::abs(position.y), std::abs(position.z)}) > net::max_coordinate)
    return refuse("position out of range");
  net::Instantiate op;
  for (const Value& v : data) {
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
  rotation = glm::normalize(rotation);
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
  for (NetworkView* v : object.get_components_in_children<NetworkView>()) {
    if (!v->networked() || !v->is_mine() || !m.views.contains(v->view_id())) continue;
    m.queue(net::Destroy{v->view_id()});
    m.views.erase(v->view_id());
  }
  if (!object.destroy_pending()) m.engine.destroy(object);
  return true;
}

NetworkView* NetworkClient::find_view(std::int32_t view_id) const {
  auto it = impl_->views.find(view_id);
  return it == impl_->views.end() ? nullptr : it->second.view.get();
}

void NetworkClient::set_automatically_sync_scene(bool on) { impl_->auto_sync_scene = on; }
void NetworkClient::set_synced_scenes(std::vector<std::string> names) { impl_->synced_scenes = std::move(names); }

void NetworkClient::load_scene(std::string_view name) {
  Impl& m = *impl_;
  m.engine.load_scene(name);
  if (in_room() && is_master() && !name.empty() && name.size() <= net::max_scene_name_length)
    m.queue(net::LoadScene{std::string(name)});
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
      return false;
    }
    std::visit([&](const auto& x) { op.args.emplace_back(x); }, v);
  }
  // Queued before running here, so that whatever the call sends itself follows it everywhere.
  m.queue(op);
  m.invoke(view, op.method, args);
  return true;
}

std::uint64_t NetworkClient::dropped_remote_calls() const { return impl_->dropped_remote_calls; }

void NetworkClient::forget_view(const NetworkView& view) {
  auto it = impl_->views.find(view.view_id());
  if (it != impl_->views.end() && it->second.view.raw() == &view) impl_->views.erase(it);
}

void NetworkClient::receive() {
  Impl& m = *impl_;
  // Held too long in the background: let the connection go, as the service would.
  if (m.engine.paused()) {
    if (!m.paused_since) m.paused_since = SteadyClock::now();
    const auto paused_for = std::chrono::duration<float>(SteadyClock::now() - *m.paused_since).count();
    if (m.link.active() && paused_for > m.background_timeout) {
      const bool was_welcomed = m.welcomed;
      m.link.disconnect_now();
      m.end_connection(DisconnectCause::background_timeout, was_welcomed);
    }
  } else {
    m.paused_since.reset();
  }

  std::vector<net_detail::EnetLink::Incoming> incoming;
  m.link.poll(incoming);
  for (auto& in : incoming) {
    switch (in.kind) {
      case net_detail::EnetLink::Incoming::Kind::connected: m.inbox.push_back(LinkUp{}); break;
      case net_detail::EnetLink::Incoming::Kind::disconnected: m.inbox.push_back(LinkDown{}); break;
      case net_detail::EnetLink::Incoming::Kind::data: {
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
  const bool state_due = m.send_clock.due(steady_seconds());
  // In a room pings go with the state, so that the pong can come back in a state datagram. A
  // ping is sent unreliably: the next one replaces a lost one, and the service's acknowledgement
  // of a reliable one would be a datagram of its own.
  std::vector<std::uint8_t> ping;
  if (m.welcomed && (state_due || !m.room)) {
    const std::uint32_t now_ms = steady_ms();
    const auto interval_ms = static_cast<std::uint32_t>(m.options.ping_interval * 1000.0f);
    if (!m.ping_sent_once || now_ms - m.last_ping_sent >= interval_ms) {
      net::encode(net::Operation{net::Ping{now_ms}}, ping);
      m.last_ping_sent = now_ms;
      m.ping_sent_once = true;
    }
  }
  if (!m.link.active()) return;
  // Room operations first: a state update must not overtake the creation of its object.
  m.flush_reliable();
  m.link.send_unreliable(net::reliable_channel, ping);
  if (state_due && m.welcomed) m.send_states();
  m.link.flush();
}

}  // namespace bb
