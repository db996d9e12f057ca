#pragma once
// What the lobby and the match controller need of the room service client, in one narrow face:
// the connection and its state, rooms, the master role, synchronised scene loads and networked
// objects, and the events that come back. The thread's link is set by whoever builds the engine
// (main, or a test with a stand-in); game code reaches it through net_link().
//
// Events are delivered on the engine's thread, between frames, to every registered listener in
// registration order. A listener may remove itself (or be destroyed) while being notified.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/value.hpp"

namespace bb {

class SceneObject;

class NetListener {
 public:
  virtual ~NetListener();
  virtual void on_joined_lobby() {}
  virtual void on_join_random_failed() {}
  // Also right after a room this client created.
  virtual void on_joined_room() {}
  virtual void on_left_room() {}
  // The connection is gone, for whatever cause (asked for, lost, closed by the service).
  virtual void on_disconnected() {}
  // A connection attempt did not come up; `cause` is the service's name for why.
  virtual void on_connect_failed(std::string_view /*cause*/) {}
};

class NetLink {
 public:
  virtual ~NetLink();

  // ---- State. ----
  // Connected to the service and able to take room operations.
  virtual bool is_connected() const = 0;
  // Inside the service's lobby (connected and not in a room).
  virtual bool in_lobby() const = 0;
  // The client's detailed state, as the service names it ("Disconnected", "JoinedLobby", ...).
  virtual std::string state_name() const = 0;
  // Players in the current room, this one included; 0 outside a room.
  virtual int player_count() const = 0;

  // ---- Connection. ----
  // Connects to a region ("eu", "us", "asie") with the game version string; false when no
  // attempt could be started. The outcome comes as an event.
  virtual bool connect(std::string_view region, std::string_view version) = 0;
  virtual void disconnect() = 0;
  // Scene loads asked for by the master follow on every device of the room.
  virtual void set_automatic_scene_sync(bool on) = 0;
  // Seconds the connection is held open while the application is in the background.
  virtual void set_background_timeout(float seconds) = 0;
  virtual void set_nickname(std::string_view nickname) = 0;
  // Loads a scene here and, when this device is the room's master, on every device of the room.
  virtual void load_synced_scene(std::string_view name) = 0;

  // ---- Rooms and the master role. ----
  virtual void join_random_room() = 0;
  // A room with a name the service assigns, visible and open.
  virtual void create_room(int max_players) = 0;
  virtual void leave_room(bool become_inactive) = 0;
  virtual void make_local_master() = 0;
  // The player after the local one in the room's player order (wrapping round); none alone.
  virtual std::optional<std::int32_t> next_player() const = 0;
  virtual void set_master(std::int32_t player) = 0;

  // ---- Networked objects. ----
  // Creates a networked copy of a template here and on every device of the room, owned by this
  // device; null when the template does not exist or the service refuses.
  virtual SceneObject* instantiate(std::string_view template_name, Vec3 position, Quat rotation, int group,
                                   const ValueList& creation_data) = 0;
  // The network view id of a networked object; none for a plain local object.
  virtual std::optional<std::int32_t> view_id(const SceneObject& object) const = 0;

  void add_listener(NetListener& listener);
  void remove_listener(NetListener& listener);

 protected:
  // Calls `event` on every listener registered now and still registered when its turn comes.
  template <class F>
  void notify(F&& event) {
    const std::vector<NetListener*> snapshot = listeners_;
    for (NetListener* l : snapshot)
      if (is_listening(l)) event(*l);
  }

 private:
  bool is_listening(const NetListener* l) const;
  std::vector<NetListener*> listeners_;
};

// The thread's link; null when none has been set.
NetLink* net_link();
// Makes `link` the thread's link (null clears it). The caller keeps it alive while it is set.
void set_net_link(NetLink* link);

// A listener that registers with the thread's link while it lives.
class NetListenerScope {
 public:
  explicit NetListenerScope(NetListener& listener);
  ~NetListenerScope();
  NetListenerScope(const NetListenerScope&) = delete;
  NetListenerScope& operator=(const NetListenerScope&) = delete;

 private:
  NetListener& listener_;
  NetLink* link_;
};

}  // namespace bb
