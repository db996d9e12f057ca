#pragma once
// A player of the room as this device sees it, and the description of a room. Plain values: a
// copy is taken when asked for, so holding one across frames is safe (it does not follow later
// changes; ask the client again).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bb {

struct NetworkPlayer {
  std::int32_t actor = 0;  // the service's number for the player in this room, from 1, in join order
  std::string nickname;
  std::map<std::string, std::int32_t, std::less<>> properties;  // integer custom properties
  bool is_master = false;                                       // the room's master client
  bool is_local = false;                                        // the player of this device

  std::optional<std::int32_t> property(std::string_view key) const {
    auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    return it->second;
  }
};

struct RoomOptions {
  std::string name;               // empty: the service assigns one
  std::uint8_t max_players = 15;  // 1..32
  bool visible = true;            // found by a random join
  bool open = true;               // may be joined
};

struct RoomInfo {
  std::string name;
  std::uint8_t max_players = 0;
  bool visible = true;
  bool open = true;
  std::size_t player_count = 0;
};

}  // namespace bb
