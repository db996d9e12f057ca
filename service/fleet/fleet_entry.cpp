/*
 * Turns a process's record into JSON text and back, checking field by field what comes back.
 * encode_entry orders and cuts the room list but judges nothing, so the rules sit on the reading
 * side: decode_entry caps the size, parses, then fetches fields through text and number. Those
 * throw Refused with a reason, which decode_entry catches and hands to its caller. The two address
 * checks also stand alone for code that has an address and no entry. No state is kept between
 * calls.
 */
#include "service/fleet/fleet_entry.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"
#include "service/fleet/redis_link.hpp"

namespace bb::service {

using nlohmann::json;

bool sendable_address(std::string_view address) {
  // Three bytes is the shortest form that can pass, as in "a:1".
  if (address.size() < 3 || address.size() > net::max_address_length) return false;
  // The last colon splits host from port. An earlier one stays in the host part and fails the
  // character check, so "::1:80" is refused (its host would be "::1").
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || !parse_port(address.substr(colon + 1))) return false;
  return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; });
}

bool sendable_ws_address(std::string_view address) {
  if (address.size() > net::max_address_length) return false;
  for (std::string_view scheme : {"ws://", "wss://"}) {
    if (!address.starts_with(scheme)) continue;
    std::string_view rest = address.substr(scheme.size());
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const bool host_ok = std::all_of(authority.begin(), authority.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
    const bool path_ok = std::all_of(path.begin(), path.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._~-").find(c) != std::string_view::npos;
    });
    if (!path_ok || authority.empty()) return false;
    // With a colon present host_ok is false, since a colon is not among the allowed characters, so
    // the "HOST:PORT" check judges both halves instead.
    return authority.find(':') == std::string_view::npos ? host_ok : sendable_address(authority);
  }
  return false;
}

std::string encode_entry(const FleetProcess& p) {
  std::vector<const FleetRoom*> fullest;
  for (const auto& r : p.open_rooms) fullest.push_back(&r);
  // Sorts pointers, so the caller's list stays as it is and no room is copied; rooms with equal
  // players keep their order.
  std::stable_sort(fullest.begin(), fullest.end(), [](auto* a, auto* b) { return a->players > b->players; });
  if (fullest.size() > max_published_rooms) fullest.resize(max_published_rooms);
  json rooms = json::array();
  for (const FleetRoom* r : fullest)
    rooms.push_back({{"name", r->name}, {"version", r->version}, {"players", r->players}, {"max", r->max_players}});
  json entry = {
      {"id", p.id},       {"address", p.address},     {"protocol", p.protocol}, {"players", p.players},
      {"rooms", p.rooms}, {"max_rooms", p.max_rooms}, {"draining", p.draining}, {"open_rooms", std::move(rooms)}};
  // Written only when there is one: decode_entry takes a missing key, but refuses an empty
  // address.
  if (!p.ws_address.empty()) entry["ws_address"] = p.ws_address;
  return entry.dump();
}

namespace {

// Thrown by the helpers below and caught in decode_entry; it must not leave this file.
struct Refused {
  std::string why;
};

const json& member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw Refused{str("no '", key, "'")};
  return *it;
}

// The bounds are inclusive and count bytes, not characters.
std::string text(const json& object, const char* key, std::size_t min, std::size_t max) {
  const json& v = member(object, key);
  if (!v.is_string()) throw Refused{str("'", key, "' is not a string")};
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() < min || s.size() > max)
    throw Refused{str("'", key, "' of ", s.size(), " bytes (", min, "..", max, ")")};
  return s;
}

int number(const json& object, const char* key, int min, int max) {
  const json& v = member(object, key);
  if (!v.is_number_integer()) throw Refused{str("'", key, "' is not a whole number")};
  // Compared as long long before narrowing: 4294967297 cast straight to a 32-bit int would become
  // 1 and pass.
  const auto n = v.get<long long>();
  if (n < min || n > max) throw Refused{str("'", key, "' ", n, " out of ", min, "..", max)};
  return static_cast<int>(n);
}

}  // namespace

std::optional<FleetProcess> decode_entry(std::string_view entry, std::string* why) {
  // The one way out for a refusal; `why` may be null when the caller does not want the reason.
  auto refuse = [&](std::string reason) -> std::optional<FleetProcess> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (entry.size() > max_entry_bytes) return refuse(str("longer than ", max_entry_bytes, " bytes"));
  // With exceptions off, broken text gives a discarded value instead of a throw. The size is
  // checked first, so an oversized entry is never parsed.
  const json j = json::parse(entry, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return refuse("not a JSON object");
  try {
    FleetProcess p;
    p.id = text(j, "id", 1, max_process_id_length);
    if (!std::all_of(p.id.begin(), p.id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
      return refuse("'id' holds more than letters, digits and dashes");
    // The minimum is 0 so that an empty address is refused by sendable_address, with its reason.
    p.address = text(j, "address", 0, net::max_address_length);
    if (!sendable_address(p.address)) return refuse(str("address '", p.address, "' cannot be sent to a player"));
    // Left out by a process without a WebSocket port (and by builds before browsers were sent).
    if (j.contains("ws_address")) {
      p.ws_address = text(j, "ws_address", 0, net::max_address_length);
      if (!sendable_ws_address(p.ws_address))
        return refuse(str("ws_address '", p.ws_address, "' cannot be sent to a player"));
    }
    p.protocol = text(j, "protocol", 1, 5);
    if (!std::all_of(p.protocol.begin(), p.protocol.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return refuse("'protocol' is not a decimal number");
    p.players = number(j, "players", 0, max_entry_players);
    // Read before "rooms", whose upper bound it is: with max_rooms 10, 11 rooms are refused.
    p.max_rooms = number(j, "max_rooms", 1, max_entry_rooms);
    p.rooms = number(j, "rooms", 0, p.max_rooms);
    const json& draining = member(j, "draining");
    if (!draining.is_boolean()) return refuse("'draining' is not true or false");
    p.draining = draining.get<bool>();
    const json& rooms = member(j, "open_rooms");
    if (!rooms.is_array()) return refuse("'open_rooms' is not a list");
    if (rooms.size() > max_published_rooms)
      return refuse(str(rooms.size(), " open rooms (at most ", max_published_rooms, ")"));
    // number has already kept p.rooms at 0 or more, so the cast cannot wrap.
    if (rooms.size() > static_cast<std::size_t>(p.rooms))
      return refuse(str(rooms.size(), " open rooms above its ", p.rooms, " rooms"));
    for (const json& r : rooms) {
      if (!r.is_object()) return refuse("an open room is not an object");
      FleetRoom room;
      room.name = text(r, "name", 1, net::max_room_name_length);
      room.version = text(r, "version", 1, net::max_version_length);
      // At least 2, so that the range for players below is never empty: a maximum of 2 leaves
      // exactly 1.
      room.max_players = number(r, "max", 2, static_cast<int>(net::max_room_players));
      // Open and with space: at least its first player, and room for one more.
      room.players = number(r, "players", 1, room.max_players - 1);
      p.open_rooms.push_back(std::move(room));
    }
    return p;
  } catch (const Refused& r) {
    // The half-filled process is dropped with the try block; the caller gets a whole one or none.
    return refuse(r.why);
  }
}

}  // namespace bb::service
