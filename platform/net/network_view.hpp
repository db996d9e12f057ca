#pragma once
// The network view of a networked object: its id in the room, its owner, whether this device owns
// it, its creation data, and remote calls by method name.
//
// A template meant for networked creation carries a NetworkView on its root (the client adds one
// when it does not). An object created through NetworkClient::instantiate, here or on another
// device, has its view filled in before any of its components' awake() runs, so game code may
// read ownership and creation data there. A view on an object made any other way (a scene object,
// a plain instantiate, the editor's robot) is not networked: id 0, no owner, not mine.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/value.hpp"
#include "platform/net/network_player.hpp"

namespace bb {

class NetworkClient;

class NetworkView : public Component {
  BB_COMPONENT(NetworkView)

 public:
  bool networked() const;
  std::int32_t view_id() const;      // 0 when not networked
  bool is_mine() const;              // created by this device (and so only it destroys or streams it)
  std::int32_t owner_actor() const;  // 0 when not networked
  // The owning player while it is in the room; nothing when it is not (or not networked).
  std::optional<NetworkPlayer> owner() const;
  // Int32 and string values, as given to NetworkClient::instantiate.
  const ValueList& creation_data() const;
  // When its owner made it, in seconds of this device's engine clock (bb::time().now): the
  // moment it arrived, less the age the service gave it (a late joiner is told how long each
  // object it is sent has existed), so every device counts an object's age from the same start,
  // give or take the network's delay. 0 when not networked.
  double created_at() const;

  // Calls `method` (declared remotely callable in a describe(), Describe::remote) with `args` on
  // every component of this object that has it, on every device in the room: here at once,
  // elsewhere in order with the room's other creations, destructions and calls. Receivers run it
  // only when the sender is one the declaration allows. False, and nothing runs, when the view
  // is not networked, the client is not in a room or no component declares the method remote.
  bool rpc(std::string_view method, const ValueList& args = {});

  // The live networked view with this id on this thread's client, or null.
  static NetworkView* find(std::int32_t view_id);

  void awake() override;
  void on_destroy() override;

 private:
  friend class NetworkClient;
  void bind_pending() const;

  struct Identity {
    std::int32_t view_id = 0;
    std::int32_t owner_actor = 0;
    bool mine = false;
    ValueList data;
    double created_at = 0.0;
  };
  mutable Identity id_;
  mutable bool bound_ = false;
};

}  // namespace bb
