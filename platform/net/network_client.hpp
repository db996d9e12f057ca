#pragma once
// The client of the room service, one per engine: connection, lobby, rooms, players, networked
// objects, remote calls, state streams and synchronised scene loading.
//
// Attach it to the engine; constructing one makes it the thread's current client (game code
// reaches it through NetworkClient::current()). Calls made by game code take effect at once on
// this device and are sent at the end of the frame (phase 9); what the service sends is delivered
// at the start of the next frames (phase 2) through NetworkCallbacks, NetworkObjectCallbacks and
// the creation, destruction and remote calls of networked objects. All on the engine's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/core/value.hpp"
#include "platform/net/connection_state.hpp"
#include "platform/net/network_player.hpp"

namespace bb {

class Engine;
class NetworkView;
class SceneObject;

// The longest host name an address may carry (a DNS name's limit).
inline constexpr std::size_t max_host_name_length = 253;

namespace net {
struct LocalPipe;
}

struct NetworkClientOptions {
  // Region code ("eu", "us", "asie") -> "host:port", or "embedded": the service inside this
  // process. A region not listed here is "embedded". The browser build also takes
  // "ws://host:port/path" and "wss://..." (the server's WebSocket port), and reads "host:port"
  // as a WebSocket there.
  std::map<std::string, std::string, std::less<>> regions;
  // Starts (or finds already running) the in-process service and returns its "127.0.0.1:port";
  // empty when it cannot. Supplied by the application, which owns the service.
  std::function<std::string()> start_embedded_service;
  // Where there is no socket to serve on (the browser), the application supplies the service
  // this way instead: a new connection to it, held in memory (null when it cannot). Used for
  // "embedded" when set.
  std::function<std::shared_ptr<net::LocalPipe>()> open_embedded_pipe;
  float send_rate = 20.0f;           // state stream sends per second
  float interpolation_delay = 0.1f;  // seconds remote objects are shown behind their owner
  std::uint32_t connect_timeout_ms = 5000;
  float ping_interval = 1.0f;  // seconds between round-trip measurements
  // Debug: a file recording how networked objects move here (own paths, updates sent and
  // received, remote objects as shown; see motion_log.hpp). Empty: nothing is recorded.
  std::string motion_log;
  // Looks up the host name of an address (a region's, or a redirect's) on a thread of its own:
  // its IPv4 address as "a.b.c.d", or nothing when it has none. Empty: the system's resolver.
  // A lookup that gives no answer within connect_timeout_ms ends the attempt (ConnectTimeout).
  std::function<std::optional<std::string>(const std::string& host)> resolve_host;
};

class NetworkClient : public Subsystem {
 public:
  NetworkClient(Engine& engine, NetworkClientOptions options);
  ~NetworkClient() override;
  NetworkClient(const NetworkClient&) = delete;
  NetworkClient& operator=(const NetworkClient&) = delete;

  // The thread's client; current() must only be called where one exists.
  static NetworkClient& current();
  static NetworkClient* current_or_null();

  // ---- Connection ----
  // Connects to a region's service with the game version string (clients of different versions
  // never share a room). Once welcomed the client joins the default lobby by itself. False, with
  // on_connection_failed delivered next frame, when the attempt cannot even start.
  bool connect(std::string_view region, std::string_view game_version);
  bool connect_to_address(std::string_view address, std::string_view game_version);
  void disconnect();  // on_disconnected(ClientDisconnect) follows
  // Gives up an attempt that the service has not yet welcomed, as the transport does when its own
  // time runs out: on_connection_failed(ConnectTimeout) follows. Nothing once welcomed.
  void abandon_attempt();
  ConnectionState state() const;
  std::string_view state_name() const { return name_of(state()); }
  bool is_connected() const;  // welcomed and not on the way out
  bool in_lobby() const;      // state JoinedLobby
  bool in_room() const;       // state Joined
  DisconnectCause last_disconnect_cause() const;
  std::int32_t ping_ms() const;  // last measured round trip; 0 before the first
  // How long the connection is kept while the application is paused (seconds); past it, the
  // client disconnects with BackgroundTimeout.
  void set_background_timeout(float seconds);
  float background_timeout() const;

  // ---- Rooms ----
  bool join_random_room();                        // on_joined_room or on_join_random_failed follows
  bool create_room(const RoomOptions& options);   // on_joined_room or on_create_room_failed
  bool leave_room(bool become_inactive = false);  // on_left_room follows
  std::optional<RoomInfo> room() const;

  // ---- Players ----
  // Seen by everyone in the room; may be set before connecting or joining.
  void set_nickname(std::string nickname);
  const std::string& nickname() const;
  // An integer custom property of the local player, seen by all and by later joiners. Setting the
  // value it already has sends nothing.
  void set_property(std::string key, std::int32_t value);
  std::vector<NetworkPlayer> players() const;  // actor order; empty outside a room
  std::optional<NetworkPlayer> local_player() const;
  std::optional<NetworkPlayer> player(std::int32_t actor) const;
  // The player after `actor` in actor order, wrapping round; nothing when nobody else is there.
  std::optional<NetworkPlayer> next_player(std::int32_t actor) const;
  bool is_master() const;
  // Master only (refused here otherwise, and by the service): hand the master role to another
  // player, or close another player's connection (its objects go with it).
  bool set_master(std::int32_t actor);
  bool close_connection(std::int32_t actor);

  // ---- Networked objects ----
  // Creates an object from a template (resource path) on every device in the room and for every
  // later joiner, owned by this device; it exists here at once. Creation data: int32 and string
  // values (at most 16). Null, with an error logged, outside a room or when the template or the
  // data is not acceptable.
  SceneObject* instantiate(std::string_view template_name, Vec3 position, Quat rotation, std::uint8_t group = 0,
                           const ValueList& data = {});
  // Destroys a networked object of this device's on every device (with the networked objects
  // under it). False, and nothing happens, when it is not this device's.
  bool destroy(SceneObject& object);
  NetworkView* find_view(std::int32_t view_id) const;
  // Remote calls received and dropped because no component of their object declares the method
  // remotely callable, the sender is not one its declaration allows (see Describe::remote), or
  // the arguments do not fit the method. Each cause is logged at most once a second.
  std::uint64_t dropped_remote_calls() const;
  // Creations received and dropped because they name a template this device does not have
  // (logged at most once a second).
  std::uint64_t dropped_creations() const;
  // While a remote call runs on this device (one received, or this device's own call running
  // here at once): the actor who sent it. Nothing otherwise.
  std::optional<std::int32_t> remote_call_sender() const;

  // ---- Scenes ----
  // When on, this device loads the scenes the room's master loads (also on joining a room).
  void set_automatically_sync_scene(bool on);
  // The only scenes a master may have this device load (empty: any scene that exists here).
  // Others are ignored with a log line, so no room member can send everyone to a scene that is
  // not part of a match.
  void set_synced_scenes(std::vector<std::string> names);
  // Loads a scene here (at the end of the frame); the master of a room also has every other
  // device of the room load it.
  void load_scene(std::string_view name);

  // ---- Frame (called by the engine) ----
  void receive() override;
  void send() override;

 private:
  friend class NetworkView;
  bool send_rpc(NetworkView& view, std::string_view method, const ValueList& args);
  void forget_view(const NetworkView& view);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb
