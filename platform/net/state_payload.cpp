/*
 * Turns an object's pose into whole-number steps and writes it, with an optional stream of values,
 * as a compact update, either in full or as the change from an earlier pose. quantise() makes the
 * steps, encode_state() writes a flags byte and then the fields it names, and decode_state() reads
 * them back in the same order; position_of() and rotation_of() lead back to floats. A delta does
 * not say which pose it counts from, so the pose handed to decode_state() must equal the one
 * encode_state() had as `before`.
 */
#include "platform/net/state_payload.hpp"

#include <algorithm>
#include <cmath>

#include "platform/net/zigzag_varint.hpp"

namespace bb::net_detail {
namespace {

enum : std::uint8_t { has_xy = 1, has_z = 2, has_angle = 4, has_quat = 8, has_stream = 16, is_delta = 32 };
// A full update of a planar pose near the origin (the arena) packs x, y and the turn into five
// bytes, marked by the two rotation bits together (which no other update uses): 14 bits each of
// x and y in hundredths of a unit, two's complement, then 11 bits of turn.
constexpr std::uint8_t packed_pose = has_xy | has_angle | has_quat;
// Symmetric because the encoder tests absolute values; 14 bits would also hold -8192, which goes
// out as a varint instead.
constexpr std::int32_t packed_limit = (1 << 13) - 1;  // |x|, |y| <= 81.91 units
// 14 + 14 + 11 = 39 bits, so the lowest of the 40 is spare: it is written as 0, and the decoder
// refuses a 1 there.
constexpr std::size_t packed_bytes = 5;
constexpr int head_shift = 6;  // the stream's head bools take the flags byte's top bits
static_assert(StateStream::head_bool_count <= 8 - head_shift);

constexpr float units = 100.0f;        // position steps per unit
constexpr float planar_epsilon = 1e-4f;

// Bounded so that the change between two positions fits 32 bits.
std::int32_t to_steps(float v) {
  const float s = std::clamp(v * units, -1.0e9f, 1.0e9f);
  return static_cast<std::int32_t>(std::lround(s));
}

// Low byte first, unlike the packed pose, which goes high byte first.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Failure sticks: a failed read returns 0 and clears ok, so decode_state() reads on and checks
// once before it stores anything. pos stays within bytes.size(), which keeps the subtraction in
// u16() from wrapping.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool ok = true;
  std::int32_t varint() {
    std::uint32_t z = 0;
    // At most five groups of 7 bits, lowest first. Running out of bytes, or a fifth byte that
    // still has its top bit set, is a failure.
    for (int shift = 0; shift < 35 && pos < bytes.size(); shift += 7) {
      const std::uint8_t b = bytes[pos++];
      z |= static_cast<std::uint32_t>(b & 0x7f) << shift;
      // Undoes the zigzag: an even z is half its value, an odd one is negative, so 4 gives 2 and 3
      // gives -2.
      if (!(b & 0x80)) return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    ok = false;
    return 0;
  }
  std::uint16_t u16() {
    if (bytes.size() - pos < 2) {
      ok = false;
      return 0;
    }
    const std::uint16_t v = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
    pos += 2;
    return v;
  }
};

}  // namespace

QuantisedPose quantise(Vec3 position, Quat rotation) {
  QuantisedPose p;
  p.x = to_steps(position.x);
  p.y = to_steps(position.y);
  p.z = to_steps(position.z);
  Quat q = glm::normalize(rotation);
  // q and -q are the same rotation; taking w >= 0 keeps the half angle below within -pi/2..pi/2.
  if (q.w < 0) q = -q;
  p.planar = std::abs(q.x) < planar_epsilon && std::abs(q.y) < planar_epsilon;
  if (p.planar) {
    const double turns = std::atan2(static_cast<double>(q.z), static_cast<double>(q.w)) / 3.14159265358979323846;  // half angle / pi
    const long steps = std::lround(turns * angle_steps);
    // The mask wraps negative turns and needs angle_steps to be a power of two. With 2048 steps a
    // quarter turn is 512, and one the other way, -512, becomes 1536.
    p.angle = static_cast<std::uint16_t>(steps & (angle_steps - 1));
  } else {
    const float c[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i) p.quat[i] = static_cast<std::int16_t>(std::lround(std::clamp(c[i], -1.0f, 1.0f) * 32767.0f));
  }
  return p;
}

Vec3 position_of(const QuantisedPose& p) {
  return {static_cast<float>(p.x) / units, static_cast<float>(p.y) / units, static_cast<float>(p.z) / units};
}

Quat rotation_of(const QuantisedPose& p) {
  if (p.planar) {
    const double half = static_cast<double>(p.angle) / angle_steps * 3.14159265358979323846;
    return Quat(static_cast<float>(std::cos(half)), 0.0f, 0.0f, static_cast<float>(std::sin(half)));
  }
  // The constructor takes w first, while quat[] holds x, y, z, w.
  Quat q(p.quat[3] / 32767.0f, p.quat[0] / 32767.0f, p.quat[1] / 32767.0f, p.quat[2] / 32767.0f);
  const float len = glm::length(q);
  // Rounding leaves the length slightly off one, and decoded components may all be zero, which
  // cannot be normalised.
  return len > 1e-6f ? q / len : identity_rotation();
}

// Appends to `out` without clearing it. With a null `before` the update is full, measured from a
// default pose.
void encode_state(const QuantisedPose* before, const QuantisedPose& now, const StateStream* stream,
                  std::vector<std::uint8_t>& out) {
  if (before && before->planar != now.planar) before = nullptr;
  // One delta bit covers pose and stream alike, so when the stream's changes are too long the pose
  // goes out in full too.
  if (before && stream && stream->change_bytes().size() > StateStream::max_bytes) before = nullptr;
  const QuantisedPose zero{};
  const QuantisedPose& base = before ? *before : zero;
  std::uint8_t flags = before ? is_delta : 0;
  if (base.x != now.x || base.y != now.y) flags |= has_xy;
  if (base.z != now.z) flags |= has_z;
  const bool rotation_changed = now.planar ? base.angle != now.angle || !base.planar : base.quat != now.quat;
  if (rotation_changed) flags |= now.planar ? has_angle : has_quat;
  // Packing is chosen just when the separate fields would take more than five bytes, the angle
  // being two of them: x = y = 100 steps needs 2 + 2 + 2 = 6 and is packed, x = y = 10 needs 1 + 1
  // + 2 = 4 and is not.
  const bool packed = !before && now.planar && (flags & has_xy) && (flags & has_angle) &&
                      std::abs(now.x) <= packed_limit && std::abs(now.y) <= packed_limit &&
                      varint_size(now.x) + varint_size(now.y) + 2 > packed_bytes;
  if (packed) flags |= packed_pose;
  if (stream) flags = static_cast<std::uint8_t>(flags | has_stream | stream->head_bits() << head_shift);
  out.push_back(flags);
  if (packed) {
    const std::uint64_t bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(now.x) & 0x3fff) << 26) |
                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(now.y) & 0x3fff) << 12) |
                               (static_cast<std::uint64_t>(now.angle) << 1);
    for (int i = 4; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    flags &= static_cast<std::uint8_t>(~packed_pose);  // the fields below are written
  }
  if (flags & has_xy) {
    put_varint(out, now.x - base.x);
    put_varint(out, now.y - base.y);
  }
  if (flags & has_z) put_varint(out, now.z - base.z);
  if (flags & has_angle) {
    if (before) {
      // The shorter way round: -angle_steps/2 .. angle_steps/2 - 1.
      const int turn = (int(now.angle) - int(before->angle) + angle_steps + angle_steps / 2) % angle_steps;
      put_varint(out, turn - angle_steps / 2);
    } else {
      put_u16(out, now.angle);
    }
  }
  if (flags & has_quat)
    for (std::int16_t c : now.quat) put_u16(out, static_cast<std::uint16_t>(c));
  if (stream) {
    const auto& values = before ? stream->change_bytes() : stream->bytes();
    out.insert(out.end(), values.begin(), values.end());
  }
}

std::optional<DecodedState> decode_state(std::span<const std::uint8_t> bytes, QuantisedPose& pose) {
  if (bytes.empty()) return std::nullopt;
  std::uint8_t flags = bytes[0];
  const std::uint8_t head = static_cast<std::uint8_t>(flags >> head_shift);
  const bool delta = flags & is_delta;
  const bool packed = (flags & packed_pose) == packed_pose && !delta;
  if ((!packed && (flags & has_angle) && (flags & has_quat)) || (head && !(flags & has_stream))) return std::nullopt;
  if (delta && ((flags & has_quat) || ((flags & has_angle) && !pose.planar))) return std::nullopt;
  Reader r{bytes, 1};
  // A full update leaves out what is zero.
  QuantisedPose p = delta ? pose : QuantisedPose{};
  if (packed) {
    if (bytes.size() < 1 + packed_bytes || (bytes[packed_bytes] & 1)) return std::nullopt;
    std::uint64_t bits = 0;
    for (std::size_t i = 1; i <= packed_bytes; ++i) bits = bits << 8 | bytes[i];
    // Bit 13 is the sign: 0x3fff becomes 16383 - 16384 = -1.
    auto signed14 = [](std::uint64_t v) { return static_cast<std::int32_t>(v & 0x3fff) - ((v & 0x2000) ? 0x4000 : 0); };
    p.x = signed14(bits >> 26);
    p.y = signed14(bits >> 12);
    p.angle = static_cast<std::uint16_t>((bits >> 1) & (angle_steps - 1));
    r.pos = 1 + packed_bytes;
    flags &= static_cast<std::uint8_t>(~packed_pose);
  }
  // Wrapping on purpose: a forged delta must not be undefined behaviour.
  auto apply = [&](std::int32_t& field, std::int32_t v) {
    field = delta ? static_cast<std::int32_t>(static_cast<std::uint32_t>(field) + static_cast<std::uint32_t>(v)) : v;
  };
  if (flags & has_xy) {
    apply(p.x, r.varint());
    apply(p.y, r.varint());
  }
  if (flags & has_z) apply(p.z, r.varint());
  if (flags & has_angle) {
    if (delta) {
      const std::int32_t turn = r.varint();
      // The bound keeps the sum below from going negative before the remainder is taken. A failed
      // varint passes here as 0 and is caught by the r.ok check.
      if (turn < -angle_steps / 2 || turn >= angle_steps / 2) return std::nullopt;
      p.angle = static_cast<std::uint16_t>((int(p.angle) + turn + angle_steps) % angle_steps);
    } else {
      p.planar = true;
      p.angle = r.u16();
      p.quat = QuantisedPose{}.quat;  // as quantise() leaves it
      if (p.angle >= angle_steps) return std::nullopt;
    }
  }
  if (flags & has_quat) {
    p.planar = false;
    p.angle = 0;
    for (auto& c : p.quat) c = static_cast<std::int16_t>(r.u16());
  }
  if (!r.ok) return std::nullopt;
  DecodedState d;
  // The stream has no length of its own: it is whatever follows the pose fields. Without one,
  // leftover bytes make the update invalid.
  if (flags & has_stream) {
    d.stream = bytes.subspan(r.pos);
    d.delta = delta;
    d.stream_head_bits = head;
  } else if (r.pos != bytes.size()) {
    return std::nullopt;
  }
  // A full update counts as a move even when it names no pose field, since a missing field there
  // means zero, not unchanged.
  d.moved = !delta || (flags & (has_xy | has_z | has_angle | has_quat)) != 0;
  // Stored only after every check has passed, so a refused update leaves the caller's pose as it
  // was.
  pose = p;
  return d;
}

}  // namespace bb::net_detail
