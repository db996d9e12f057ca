#pragma once
// Internal: the bytes one object's state update carries (the service relays them unread).
//
//   flags (1 byte): 1 x and y, 2 z, 4 rotation about z, 8 any other rotation, 16 stream values,
//     32 delta; bits 6..7 the stream's head bools (StateStream::head_bits), so a robot's fire
//     flag costs nothing
//   x, y, z: zig-zag varints in hundredths of a unit; in a delta update, of the change since the
//     owner's previous update (1 byte each for a robot at full speed)
//   rotation about z: a turn in 2048 steps, 2 bytes; in a delta update a zig-zag varint of the
//     change (1 byte up to 11 degrees an update); other rotations: 4 x 2 bytes, never a delta
//   a full update of a planar pose within 81.91 units of the origin in x and y sets both rotation
//     bits (1 | 4 | 8) and packs x, y (14 bits each) and the turn (11 bits) into 5 bytes instead,
//     so that a robot's full update (flags, pose, aim) fits 8 bytes
//   stream values: the rest (see StateStream); in a delta update its integers are changes from
//     the stream the owner sent last (StateStream::change_bytes)
//
// A full update carries every field but those that are zero (z, mostly); a delta update only
// what changed, as changes. A receiver
// that lost an update applies the next deltas to a stale pose, so the owner sends a full update
// every full_update_every updates of an object (and when it stops moving): a loss shows for at
// most that long. Poses are compared after quantising, so that only changes that show on the
// other side are sent.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/net/state_stream.hpp"

namespace bb::net_detail {

// One full update, then this many less one deltas, while an object keeps changing.
inline constexpr int full_update_every = 10;
inline constexpr int angle_steps = 2048;  // a turn

struct QuantisedPose {
  std::int32_t x = 0, y = 0, z = 0;  // hundredths of a unit
  bool planar = true;                // a rotation about z alone
  std::uint16_t angle = 0;           // when planar: 0..angle_steps-1 of a turn, anticlockwise
  std::array<std::int16_t, 4> quat{0, 0, 0, 32767};  // otherwise: x, y, z, w times 32767, w >= 0
  bool operator==(const QuantisedPose&) const = default;
};

QuantisedPose quantise(Vec3 position, Quat rotation);
Vec3 position_of(const QuantisedPose& p);
Quat rotation_of(const QuantisedPose& p);

// Appends a delta update from `before` to `now` (a full one when `before` is null, when the
// rotation changes between planar and not, or when the stream's changes do not fit), then the
// stream when given. A stream in a delta update is written over the stream last sent.
void encode_state(const QuantisedPose* before, const QuantisedPose& now, const StateStream* stream,
                  std::vector<std::uint8_t>& out);

struct DecodedState {
  bool moved = false;  // the pose was updated
  bool delta = false;  // stream integers are changes from the stream received last
  std::optional<std::span<const std::uint8_t>> stream;
  std::uint8_t stream_head_bits = 0;
};
// Applies the fields present to `pose`. Returns nothing when the bytes are malformed (pose then
// unchanged).
std::optional<DecodedState> decode_state(std::span<const std::uint8_t> bytes, QuantisedPose& pose);

}  // namespace bb::net_detail
