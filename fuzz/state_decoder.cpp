// Fuzz target: the game client's reader of one object's state updates (bits the service relays
// unread, from any room member). The input is two updates: the first byte is the length of the
// first in bytes, the second the unused bits of each one's last byte (3 bits each, the first's
// lowest); then the first, read against nothing held, and the second, read against what the
// first left (or nothing). An update read must leave positions within bounds, read its stream
// values without reading out of bounds, and come back the same when written again whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"

namespace {

using namespace bb;
using namespace bb::net_detail;

// Reads an update stamped after `held` (as the next one); its state when it applies.
std::optional<StateRecord> read(std::span<const std::uint8_t> bytes, std::size_t unused,
                                const std::optional<StateRecord>& held) {
  if (bytes.empty() || unused > 7) return std::nullopt;
  const std::size_t bits = bytes.size() * 8 - unused;
  const auto stamp = stamp_of(bytes, bits);
  if (!stamp) return std::nullopt;
  const std::int64_t base = held ? held->stamp : 0;
  const std::int64_t unwrapped = base + ((std::int64_t(*stamp) - base) & 255);
  DecodedState out;
  if (decode_state(bytes, bits, unwrapped, held ? &*held : nullptr, out) != StateDecode::applied) return std::nullopt;
  const QuantisedPose& p = out.record.pose;
  for (std::int32_t v : {p.x, p.y, p.z})
    if (v < -1000000000 || v > 1000000000) __builtin_trap();
  if (p.planar && p.angle >= angle_steps) __builtin_trap();
  if (out.stream_bit) {
    StateStream in(bytes, *out.stream_bit, bits, out.full,
                   out.full ? std::span<const StateStream::Value>() : std::span(held->stream));
    // A robot's fire flag and aim, then more than any sender wrote.
    in.read_bool();
    in.read_int32();
    in.read_float();
    in.read_int32();
    out.record.stream = in.values();
  }
  // Whole again, it reads back the same.
  StateSender sender(QuantisedPose{});
  sender.send_full(1);
  std::vector<std::uint8_t> again;
  const std::size_t again_bits = sender.write(unwrapped, p, out.record.stream, again);
  if (again_bits == 0) __builtin_trap();
  DecodedState round;
  if (decode_state(again, again_bits, unwrapped, nullptr, round) != StateDecode::applied || !(round.record.pose == p))
    __builtin_trap();
  return out.record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t first = std::min<std::size_t>(data[0], size - 2);
  const auto held = read({data + 2, first}, data[1] & 7u, std::nullopt);
  read({data + 2 + first, size - 2 - first}, (data[1] >> 3) & 7u, held);
  return 0;
}
