#pragma once
// What the lobby remembers about the connection across its own reloads and the match: how many
// attempts in a row have failed (the retry backoff), why the last connection ended (so the next
// lobby can say "Server stopped" or that the room's master closed it), and the last ping measured in
// each region. One set per engine (bb::engine_local): it outlives the lobby's scene loads and goes
// with the engine.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/net/connection_state.hpp"

namespace boxbots {

struct ConnectionNotes {
  int failed_attempts = 0;                                   // attempts in a row that never reached the service's lobby
  bb::DisconnectCause last_end = bb::DisconnectCause::none;  // why the last attempt or connection ended
  std::map<std::string, int, std::less<>> ping_ms;           // region code -> last measured round trip
};

// The current engine's notes.
ConnectionNotes& connection_notes();

// Seconds to wait before the next attempt after `failed_attempts` failures in a row: 2, 4, 8, 16,
// then 30 at most.
float retry_delay(int failed_attempts);

// The region codes the lobby offers, in the order of its region list.
inline constexpr std::array<std::string_view, 3> region_codes{"eu", "us", "asie"};

// Whether `code` is one of region_codes.
bool known_region(std::string_view code);

// The player-facing name of a region code ("eu" -> "Europe"); the code itself when unknown.
std::string region_name(const std::string& code);

}  // namespace boxbots
