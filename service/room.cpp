/*
 * Keeps a room's live objects in two maps that must change together: one finds an object by view
 * id, the other lists view ids by rising sequence. Telling the members of a change is left to the
 * caller.
 */
#include "service/room.hpp"

#include <utility>

#include "platform/net/protocol/limits.hpp"

namespace bb::service {

Room::Room(std::string room_name, std::string game_version, std::uint8_t players, bool is_visible, bool is_open,
           std::chrono::steady_clock::time_point opened_at)
    : name(std::move(room_name)),
      version(std::move(game_version)),
      max_players(players),
      visible(is_visible),
      open(is_open),
      opened(opened_at) {}

// Actor numbers run out for good: once the last is given, nobody more fits, however few members
// remain.
bool Room::has_space() const { return members.size() < max_players && next_actor_ <= net::max_actor; }

std::int32_t Room::next_after(std::int32_t actor) const {
  // `actor` may already be erased: with 2 and 5 left, 3 gives 5 and 7 wraps to 2.
  auto it = members.upper_bound(actor);
  if (it == members.end()) it = members.begin();
  if (it == members.end() || it->first == actor) return 0;
  return it->first;
}

const LiveObject* Room::find(std::int32_t view_id) const {
  auto it = objects_.find(view_id);
  return it == objects_.end() ? nullptr : &it->second;
}

void Room::add_object(net::Instantiated event, std::chrono::steady_clock::time_point created) {
  const auto sequence = next_sequence_++;
  const std::int32_t view_id = event.object.view_id;
  order_.emplace(sequence, view_id);
  objects_.emplace(view_id, LiveObject{event.owner, sequence, std::move(event), created});
}

void Room::remove_object(std::int32_t view_id) {
  auto it = objects_.find(view_id);
  if (it == objects_.end()) return;
  order_.erase(it->second.sequence);
  objects_.erase(it);
}

std::vector<std::int32_t> Room::remove_objects_of(std::int32_t owner) {
  std::vector<std::int32_t> removed;
  for (auto it = order_.begin(); it != order_.end();) {
    if (objects_.at(it->second).owner == owner) {
      removed.push_back(it->second);
      // Goes first, as erasing from order_ frees the view id read here.
      objects_.erase(it->second);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace bb::service
