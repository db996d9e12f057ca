#pragma once
// A process's entry in the room directory: how it is written, and the checks an entry read back
// must pass before placement may use it. Entries come from other processes, possibly of other
// builds, and from anyone who can write to the directory, so they are held to the same bounds as
// a client's messages: every field within what the wire protocol can carry to a player (an
// address and a room name a Redirect can hold), counts in range, and a size cap on the whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/fleet/fleet_view.hpp"

namespace bb::service {

inline constexpr std::size_t max_entry_bytes = 16 * 1024;  // an entry longer than this is refused
inline constexpr std::size_t max_published_rooms = 64;     // the fullest open rooms an entry lists
// So that a Redirect can name "open a room there" by id (RoomService::open_here_name).
inline constexpr std::size_t max_process_id_length = 24;
inline constexpr int max_entry_rooms = 1000000;  // the most --max-rooms allows
inline constexpr int max_entry_players = 65535;

// "HOST:PORT" that a Redirect can carry and a client can connect to: 3..64 bytes, a host of
// letters, digits, dots and dashes, and a port 1..65535.
bool sendable_address(std::string_view address);

// "ws://HOST[:PORT][/PATH]" or "wss://..." that a Redirect can carry and a browser can open:
// at most 64 bytes, a host as above, a port 1..65535 when given, and a path of letters, digits
// and "/._~-" only.
bool sendable_ws_address(std::string_view address);

// The entry's text: the process with its fullest `max_published_rooms` open rooms.
std::string encode_entry(const FleetProcess& process);

// The process an entry describes, or nothing with why (for the log: "address '...' cannot be sent
// to a player", "3 open rooms above its 2 rooms", ...).
std::optional<FleetProcess> decode_entry(std::string_view text, std::string* why);

}  // namespace bb::service
