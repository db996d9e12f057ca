#pragma once
// Why a message was dropped. Decoders report the first four; the service adds the rest when a
// well-formed operation breaks a room rule. The service counts drops by these reasons.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bb::net {

enum class Fault : std::uint8_t {
  none = 0,
  malformed,          // truncated, trailing bytes, broken length or varint
  out_of_range,       // a field outside its table's range
  unknown_message,    // an id that is not a message of this direction
  wrong_channel,      // a message on the other channel than its table says
  oversized,          // a packet above the service's per-channel limit
  hello_expected,     // anything before an accepted hello, or a second hello
  not_in_room,        // a room operation outside a room
  not_master,         // a master-only operation from another player
  not_owner,          // destroying or streaming another player's object
  unknown_view,       // naming an object that does not exist in the room
  view_id_not_yours,  // creating an object in another actor's view id range
  view_id_reused,     // creating an object with an id not above the sender's last one
  bad_target,         // set_master / close_connection naming nobody valid (or oneself)
  object_cap,         // the sender already owns as many objects as it may
  property_cap,       // the sender already has as many properties as it may
  rate_limited,       // above the per-player message rate
  count_
};
inline constexpr std::size_t fault_count = static_cast<std::size_t>(Fault::count_);

std::string_view name_of(Fault fault);

}  // namespace bb::net
