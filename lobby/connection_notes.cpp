/*
 * Holds the per-thread connection record and the small region and delay rules the lobby uses.
 */
#include "lobby/connection_notes.hpp"

#include <algorithm>

namespace boxbots {

ConnectionNotes& connection_notes() {
  thread_local ConnectionNotes notes;
  return notes;
}

float retry_delay(int failed_attempts) {
  // Three failures give 2 doublings, 8 s; five give 4, so 32 cut to 30. Zero failures count as
  // one.
  const int doublings = std::clamp(failed_attempts - 1, 0, 4);
  return std::min(30.0f, 2.0f * static_cast<float>(1 << doublings));
}

bool known_region(std::string_view code) {
  return std::find(region_codes.begin(), region_codes.end(), code) != region_codes.end();
}

std::string region_name(const std::string& code) {
  if (code == "eu") return "Europe";
  if (code == "us") return "United States";
  if (code == "asie") return "Asia";
  return code;
}

}  // namespace boxbots
