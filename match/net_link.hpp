#pragma once
// What robots and parts ask of the room service: ownership and creation data of their network
// views, networked creation and destruction, the master role, remote calls and the robot's
// state stream.
//
// The match logic reads the service only through this face. OfflineNetLink serves one device
// with no service at all (every object it creates is this device's, and it is the master); the
// room-service link implements the same face over the network client.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/math.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/value.hpp"

namespace bb {
class SceneObject;
}

namespace boxbots {

// One exchange of an object's streamed values. The owner writes, every other device reads the
// same values in the same order; serialize() does whichever this exchange is.
class StateStream {
 public:
  virtual ~StateStream() = default;
  virtual bool is_writing() const = 0;
  virtual void serialize(bool& value) = 0;
  virtual void serialize(std::int32_t& value) = 0;
};

// Implemented by components that stream values with their object's state.
class StreamedState {
 public:
  virtual void on_stream(StateStream& stream) = 0;

 protected:
  ~StreamedState() = default;
};

// Implemented by components on a networked object's root that must hear, on every device, that
// the network created the object: called after the components woke and before they start.
class NetworkCreatedListener {
 public:
  virtual void on_network_created() = 0;

 protected:
  ~NetworkCreatedListener() = default;
};

class NetLink {
 public:
  virtual ~NetLink() = default;

  // The thread's link: the one installed last, or an offline link of the thread's own.
  static NetLink& current();
  // Makes `link` the thread's link (null: back to the offline one). The caller keeps ownership.
  static void install(NetLink* link);

  // ---- Views of networked objects (queried on the object's root). ----
  // True for objects created through the service; plain local objects are owned by no device.
  virtual bool is_networked(const bb::SceneObject& o) const = 0;
  virtual bool is_mine(const bb::SceneObject& o) const = 0;
  // 0 when the object is not networked.
  virtual std::int32_t view_id(const bb::SceneObject& o) const = 0;
  // The live object with that view id, or null.
  virtual bb::SceneObject* find_view(std::int32_t id) const = 0;
  virtual bb::ValueList creation_data(const bb::SceneObject& o) const = 0;
  // Nickname of the player who owns the object; empty when unknown.
  virtual std::string owner_nickname(const bb::SceneObject& o) const = 0;

  // ---- Room. ----
  virtual bool is_master_client() const = 0;
  // Asks the service to close the connection of the player who owns `o` (master client only).
  virtual void close_connection_of_owner(const bb::SceneObject& o) = 0;
  virtual void disconnect() = 0;
  virtual std::int32_t ping_ms() const = 0;
  virtual void set_score_property(std::int32_t score) = 0;

  // ---- Objects. ----
  // Creates a template on every device, owned by this one; null when the template does not load
  // or the service refuses. `group` is the interest group.
  virtual bb::SceneObject* instantiate(std::string_view template_path, bb::Vec3 position,
                                       bb::Quat rotation, std::int32_t group, bb::ValueList data) = 0;
  // Destroys a networked object on every device (owner only; others are ignored).
  virtual void destroy(bb::SceneObject& o) = 0;
  // Calls a registered method on every device's copy of `o`, this device's included.
  virtual void rpc_all(bb::SceneObject& o, std::string_view method, bb::ValueList args) = 0;
};

// One device and no service: objects are made locally, owned here, and this device is master.
class OfflineNetLink : public NetLink {
 public:
  explicit OfflineNetLink(std::string nickname = "");

  bool is_networked(const bb::SceneObject& o) const override;
  bool is_mine(const bb::SceneObject& o) const override;
  std::int32_t view_id(const bb::SceneObject& o) const override;
  bb::SceneObject* find_view(std::int32_t id) const override;
  bb::ValueList creation_data(const bb::SceneObject& o) const override;
  std::string owner_nickname(const bb::SceneObject& o) const override;
  bool is_master_client() const override { return true; }
  // The owner is this device: it leaves, and its objects go as the service would remove them.
  void close_connection_of_owner(const bb::SceneObject& o) override;
  void disconnect() override;
  std::int32_t ping_ms() const override { return 0; }
  void set_score_property(std::int32_t score) override { score_ = score; }
  bb::SceneObject* instantiate(std::string_view template_path, bb::Vec3 position, bb::Quat rotation,
                               std::int32_t group, bb::ValueList data) override;
  void destroy(bb::SceneObject& o) override;
  void rpc_all(bb::SceneObject& o, std::string_view method, bb::ValueList args) override;

  std::int32_t score_property() const { return score_; }
  bool disconnected() const { return disconnected_; }

 protected:
  struct View {
    bb::Ref<bb::SceneObject> object;
    bb::ValueList data;
  };
  // The view of a live object, or null.
  const View* view_of(const bb::SceneObject& o) const;
  // Makes the object and its view, without telling its components yet.
  bb::SceneObject* make(std::string_view template_path, bb::Vec3 position, bb::Quat rotation,
                        bb::ValueList data);
  // Tells the object's root components that the network created it.
  static void announce_created(bb::SceneObject& o);

 private:
  std::unordered_map<std::uint64_t, std::int32_t> id_of_object_;  // object id -> view id
  std::unordered_map<std::int32_t, View> views_;
  std::int32_t next_view_id_ = 1;
  std::string nickname_;
  std::int32_t score_ = 0;
  bool disconnected_ = false;
};

}  // namespace boxbots
