#pragma once
// What the network client tells game code. Components implement these interfaces alongside
// Component; every call is made on the engine's main thread while the client delivers what it
// received (frame phase 2), or at once for what this device did itself (its own objects' creation).

#include <cstdint>

#include "platform/net/connection_state.hpp"
#include "platform/net/network_player.hpp"

namespace bb {

class StateStream;

// Room-level events. Every component implementing this whose object is active and which is
// enabled gets each call, in scene order (each root, then its children depth first).
class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  virtual void on_connected() {}                                   // welcomed by the service
  virtual void on_connection_failed(DisconnectCause /*cause*/) {}  // an attempt never came up
  virtual void on_joined_lobby() {}                                // in the default lobby
  virtual void on_joined_room() {}                                 // also right after creating one
  virtual void on_join_random_failed(JoinFailure /*failure*/) {}
  virtual void on_create_room_failed(JoinFailure /*failure*/) {}
  virtual void on_left_room() {}
  virtual void on_disconnected(DisconnectCause /*cause*/) {}  // an established connection ended
  virtual void on_player_entered(const NetworkPlayer& /*player*/) {}
  virtual void on_player_left(const NetworkPlayer& /*player*/) {}
  virtual void on_master_switched(const NetworkPlayer& /*new_master*/) {}
  virtual void on_player_property_changed(const NetworkPlayer& /*player*/) {}
};

// Per networked object: implemented by components on the object that carries the NetworkView.
class NetworkObjectCallbacks {
 public:
  virtual ~NetworkObjectCallbacks() = default;
  // Once the object has been created through the network client (on the creating device at
  // once, on the others when the creation arrives), after the components' awake() and before
  // their start(). The view's id, owner and creation data are already readable in awake().
  virtual void on_network_instantiate() {}
  // The state stream: on the owning device `stream.is_writing()`, and the component writes its
  // values; on every other device it reads them back in the same order.
  virtual void on_serialize_state(StateStream& /*stream*/) {}
  // The object was destroyed in the room: by its owner (on the owning device from
  // NetworkClient::destroy, on the others when that destruction arrives, in order with the
  // owner's remote calls), or by the service because its owner left. The object is still whole
  // (it goes at the end of the frame). Not called when this device leaves the room or the scene
  // changes.
  virtual void on_network_destroy() {}
};

}  // namespace bb
