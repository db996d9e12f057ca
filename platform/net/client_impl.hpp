#pragma once
// Internal to platform/net: the state behind NetworkClient, shared by the files that each handle
// one concern of it (network_client.cpp: connection and frame; client_fleet.cpp: moves between the
// service processes of a region; client_rooms.cpp: rooms and players; client_views.cpp: networked
// objects and remote calls; client_state.cpp: state streams; client_scenes.cpp: synchronised
// scene loading).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/ref.hpp"
#include "platform/net/link.hpp"
#include "platform/net/motion_log.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/net/protocol/protocol.hpp"
#include "platform/net/remote_motion.hpp"
#include "platform/net/remote_timeline.hpp"
#include "platform/net/send_clock.hpp"
#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"

namespace bb {

class Component;
class NetworkCallbacks;
class Template;

namespace net_detail {

using SteadyClock = std::chrono::steady_clock;

inline double steady_seconds() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }

inline std::uint32_t steady_ms() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count());
}

// What the transport reports besides the service's messages.
struct LinkUp {};
struct LinkDown {};
struct AttemptFailed {
  DisconnectCause cause;
  std::string why = {};  // for the log, when the link said more than the cause
};
using Inbound = std::variant<net::Event, LinkUp, LinkDown, AttemptFailed>;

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
  // The owner's side: what the other devices were sent lately.
  std::optional<StateSender> sender;
  // Everyone else's side: the newest state received, and the smoothing towards its poses (made
  // with the first of them).
  std::optional<StateRecord> latest;
  std::unique_ptr<RemoteMotion> motion;
  double created_at = 0;  // here, steady clock seconds
};

}  // namespace net_detail

struct NetworkClient::Impl {
  using SteadyClock = net_detail::SteadyClock;
  using LinkUp = net_detail::LinkUp;
  using LinkDown = net_detail::LinkDown;
  using AttemptFailed = net_detail::AttemptFailed;
  using Inbound = net_detail::Inbound;
  using Player = net_detail::Player;
  using Room = net_detail::Room;
  using ViewRecord = net_detail::ViewRecord;

  Impl(NetworkClient& self, Engine& engine, NetworkClientOptions options)
      : self(self), engine(engine), options(std::move(options)) {
    if (!this->options.motion_log.empty()) motion_log = net_detail::MotionLog::open(this->options.motion_log);
  }

  NetworkClient& self;
  Engine& engine;
  NetworkClientOptions options;

  std::unique_ptr<net_detail::Link> link;  // null before the first connection
  // Replaces the link with one for `address` (see net_detail::make_link) and starts connecting.
  bool open_link(std::string_view address, std::string& error);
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
  std::string home_address;  // the address the game connected to
  int moves = 0;
  bool joining_by_name = false;

  std::string game_version;
  std::string nickname;
  std::map<std::string, std::int32_t, std::less<>> properties;  // the local player's
  std::optional<Room> room;
  std::map<std::int32_t, ViewRecord> views;                      // by view id
  std::map<std::int32_t, net_detail::RemoteTimeline> timelines;  // each other player's clock, by actor
  // State that came before its object's creation (state is unreliable and can overtake a
  // creation resent on a lossy link): kept a little while for the creation, by view id.
  struct EarlyState {
    std::vector<std::pair<double, net::StateEntry>> updates;  // arrival, update
  };
  std::map<std::int32_t, EarlyState> early_state;

  std::deque<Inbound> inbox;
  bool hold_for_scene = false;  // a synchronised scene load is under way: deliver after it
  bool auto_sync_scene = false;
  std::vector<std::string> synced_scenes;  // empty: any

  std::vector<std::vector<std::uint8_t>> reliable_out{{}};
  net_detail::SendClock send_clock{1.0 / std::max(1.0f, options.send_rate)};
  std::uint32_t room_joined_ms = 0;  // pings sent before this have no room clock in their pong
  std::uint32_t last_ping_sent = 0;
  std::optional<double> last_send_call;    // steady seconds of the last frame's send()
  std::uint64_t dropped_remote_calls = 0;  // received calls refused by the remote-call rule
  std::uint64_t dropped_creations = 0;     // received creations naming no template here
  // One log line a second at most per cause: a hostile peer can send these as fast as it likes.
  LogLimiter uncallable_lines, unfit_argument_lines, unknown_template_lines;
  // The actor whose remote call runs now (this device's own, for a call it makes).
  std::optional<std::int32_t> call_sender;
  bool ping_sent_once = false;
  std::int32_t ping = 0;
  float background_timeout = 60.0f;
  std::optional<SteadyClock::time_point> paused_since;
  std::unique_ptr<net_detail::MotionLog> motion_log;  // null unless asked for
  // The steady clock when this frame's network events were taken (seconds): the frame's time,
  // which its poses are stamped with.
  double frame_time = 0;

  // ---- Connection, out and in (network_client.cpp) ----
  void queue(const net::Operation& op);
  void flush_reliable();
  // Moves what waits to be sent reliably into `out`.
  void take_reliable(std::vector<net_detail::Link::Outgoing>& out);
  void notify(const std::function<void(NetworkCallbacks&)>& call);
  void handle(const Inbound& in);
  void on(const LinkUp&);
  void on(const AttemptFailed& m);
  void on(const LinkDown&);
  void end_connection(DisconnectCause cause, bool was_welcomed);
  void on(const net::Event& e);
  void on(const net::Welcome&);
  void on(const net::LobbyJoined&);
  void on(const net::Disconnect& m);
  void on(const net::Pong& m);

  // ---- Moves between service processes (client_fleet.cpp) ----
  void begin_move(std::string address, std::string room_name, bool home);
  void move_failed(std::string_view why);
  void on(const net::Redirect& m);

  // ---- Rooms and players (client_rooms.cpp) ----
  NetworkPlayer to_public(const Player& p) const;
  void clear_room();
  void on(const net::JoinFailed& m);
  void on(const net::RoomJoined& m);
  void on(const net::LeftRoom&);
  void on(const net::PlayerJoined& m);
  void on(const net::PlayerLeft& m);
  void on(const net::MasterChanged& m);
  void on(const net::PropertyChanged& m);
  void on(const net::NicknameChanged& m);

  // ---- Networked objects and remote calls (client_views.cpp) ----
  // `age`: seconds the object has existed already (what the service says of a late joiner's).
  SceneObject* create_object(const Template& t, Vec3 position, Quat rotation, std::int32_t view_id, std::int32_t owner,
                             bool mine, ValueList data, double age = 0.0);
  void destroy_local(std::int32_t view_id);
  void destroy_objects_of(std::int32_t actor);
  void invoke(NetworkView& view, const std::string& method, const ValueList& args);
  void on(const net::Instantiated& m);
  void on(const net::Destroyed& m);
  void on(const net::RpcEvent& m);
  // Why a received call may not run here, or null when it may.
  const char* remote_call_refusal(const NetworkView& view, const std::string& method, const ValueList& args,
                                  std::int32_t sender) const;
  void drop_remote_call(const NetworkView& view, const std::string& method, std::int32_t sender, const char* why);
  // Tells the object's components that it was destroyed in the room (NetworkObjectCallbacks).
  static void announce_network_destroy(SceneObject& object);

  // ---- State streams (client_state.cpp) ----
  void on(const net::StateEvent& m);
  // One object's update, arrived at `arrival` (steady seconds).
  void receive_state(const net::StateEntry& entry, double arrival);
  // Keeps an update of an object not made here yet, or hands what was kept to its new object.
  void keep_early_state(const net::StateEntry& entry, double arrival);
  void replay_early_state(std::int32_t view_id);
  // Has the object's stream components write into, or read from, `stream` (as it is made).
  static void serialize_stream(SceneObject& o, StateStream& stream);
  void apply_remote_motion();
  // Records this frame's poses of own root objects in the motion log.
  void log_own_motion();
  // Appends this device's state updates that are due to `out`.
  void send_states(std::vector<net_detail::Link::Outgoing>& out);

  // ---- Scenes (client_scenes.cpp) ----
  void on(const net::SceneLoad& m);
  void follow_scene(const std::string& name);
};

}  // namespace bb
