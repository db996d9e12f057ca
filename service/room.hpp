#pragma once
// A room (internal to the service): its members by actor number, its master, and its live
// networked objects in creation order, each kept as the Instantiated event that late joiners are
// sent (with the object's age then) and the moment it was made.

#include <chrono>
#include <cstdint>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include "platform/net/protocol/messages.hpp"

namespace bb::service {

struct Session;

struct LiveObject {
  std::int32_t owner = 0;
  std::uint64_t sequence = 0;  // creation order
  net::Instantiated event;
  std::chrono::steady_clock::time_point created;
};

class Room {
 public:
  Room(std::string name, std::string version, std::uint8_t max_players, bool visible, bool open,
       std::chrono::steady_clock::time_point opened);

  const std::string name;
  const std::string version;
  const std::uint8_t max_players;
  const bool visible;
  const bool open;
  std::string scene;  // last scene the master loaded
  // The room clock starts here: members time their state sends on it (see net::Pong). Rooms
  // opened at different moments send at different phases, which spreads the service's load.
  const std::chrono::steady_clock::time_point opened;

  std::map<std::int32_t, Session*> members;  // by actor number: actor order
  std::int32_t master = 0;

  // Since when the oldest state entry held for the members waits, while some is held.
  std::optional<std::chrono::steady_clock::time_point> state_since;

  bool has_space() const;
  // Open, visible and with space: a room players are placed in (random joins, the fleet).
  bool placeable() const { return open && visible && has_space(); }
  // Gives the next actor number (never reused in this room).
  std::int32_t take_actor() { return next_actor_++; }
  // The member after `actor` in actor order, wrapping round; 0 when nobody else is left.
  std::int32_t next_after(std::int32_t actor) const;

  const LiveObject* find(std::int32_t view_id) const;
  void add_object(net::Instantiated event, std::chrono::steady_clock::time_point created);
  void remove_object(std::int32_t view_id);
  // Removes every object of `owner`, returning their view ids in creation order.
  std::vector<std::int32_t> remove_objects_of(std::int32_t owner);
  // Calls f(const LiveObject&) for every live object in creation order.
  template <class F>
  void for_each_object(F&& f) const {
    for (const auto& [sequence, view_id] : order_) f(objects_.at(view_id));
  }

 private:
  std::int32_t next_actor_ = 1;
  std::uint64_t next_sequence_ = 0;
  std::map<std::uint64_t, std::int32_t> order_;  // sequence -> view id
  std::unordered_map<std::int32_t, LiveObject> objects_;
};

}  // namespace bb::service
