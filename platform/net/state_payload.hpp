#pragma once
// Internal: the bytes one object's state update carries (the service relays them unread).
//
//   flags (1 byte): 1 x and y, 2 z, 4 rotation about z, 8 any other rotation, 16 stream values;
//     bits 5..7 the stream's head bools (StateStream::head_bits), so a robot's fire flag is free
//   x, y, z: zig-zag varints in hundredths of a unit (2 bytes each inside the arena)
//   rotation about z: 2 bytes, a turn in 32768 steps; other rotations: 4 x 2 bytes
//   stream values: the rest (see StateStream)
//
// Poses are compared after quantising, so that only changes that show on the other side are sent.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/net/state_stream.hpp"

namespace bb::net_detail {

struct QuantisedPose {
  std::int32_t x = 0, y = 0, z = 0;  // hundredths of a unit
  bool planar = true;                // a rotation about z alone
  std::uint16_t angle = 0;           // when planar: a turn in 32768 steps (signed)
  std::array<std::int16_t, 4> quat{0, 0, 0, 32767};  // otherwise: x, y, z, w times 32767, w >= 0
  bool operator==(const QuantisedPose&) const = default;
};

QuantisedPose quantise(Vec3 position, Quat rotation);
Vec3 position_of(const QuantisedPose& p);
Quat rotation_of(const QuantisedPose& p);

// Appends the fields of `now` that differ from `before` (all of them when `before` is null),
// then the stream when given.
void encode_state(const QuantisedPose* before, const QuantisedPose& now, const StateStream* stream,
                  std::vector<std::uint8_t>& out);

struct DecodedState {
  bool moved = false;  // the pose was updated
  std::optional<std::span<const std::uint8_t>> stream;
  std::uint8_t stream_head_bits = 0;
};
// Applies the fields present to `pose`. Returns nothing when the bytes are malformed (pose then
// unchanged).
std::optional<DecodedState> decode_state(std::span<const std::uint8_t> bytes, QuantisedPose& pose);

}  // namespace bb::net_detail
