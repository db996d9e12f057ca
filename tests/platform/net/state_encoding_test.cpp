// What one object's state update carries: stream values in order, poses quantised and sent only
// where they changed, and malformed bytes refused.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/core/math.hpp"
#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"

namespace bb {
namespace {

TEST(StateStream, ValuesComeBackInOrder) {
  StateStream out;
  const std::int32_t ints[] = {0, 1, -1, 63, -64, 64, 1 << 20, INT32_MAX, INT32_MIN};
  out.write(true);
  for (std::int32_t v : ints) out.write(v);
  out.write(-0.25f);
  out.write(false);
  ASSERT_FALSE(out.overflowed());

  StateStream in(out.bytes(), out.head_bits());
  EXPECT_TRUE(in.is_reading());
  EXPECT_TRUE(in.read_bool());
  for (std::int32_t v : ints) EXPECT_EQ(in.read_int32(), v);
  EXPECT_EQ(in.read_float(), -0.25f);
  EXPECT_FALSE(in.read_bool());
  EXPECT_FALSE(in.failed());
  // Reading past the end: the two sides disagree.
  EXPECT_EQ(in.read_int32(), 0);
  EXPECT_TRUE(in.failed());
}

TEST(StateStream, BoolsArePackedAsBitsInOrderWithOtherValues) {
  // Twelve bools around ints: two ride in the head bits, the next eight share the byte opened by
  // the first of them, the last two share another.
  static_assert(StateStream::head_bool_count == 2);
  StateStream out;
  std::vector<bool> flags;
  for (int i = 0; i < 12; ++i) {
    flags.push_back(i % 3 != 1);
    out.write(bool(flags.back()));
    if (i == 4 || i == 10) out.write(std::int32_t{-i});
  }
  EXPECT_EQ(out.head_bits(), 0b01);
  EXPECT_EQ(out.bytes().size(), 4u);  // bit byte, int, bit byte, int
  StateStream in(out.bytes(), out.head_bits());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(in.read_bool(), bool(flags[std::size_t(i)])) << i;
    if (i == 4 || i == 10) {
      EXPECT_EQ(in.read_int32(), -i);
    }
  }
  EXPECT_FALSE(in.failed());
  // Bits left in the last bit byte read as false; a bool past that byte fails.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(in.read_bool());
  EXPECT_FALSE(in.failed());
  in.read_bool();
  EXPECT_TRUE(in.failed());

  StateStream only_bools;
  only_bools.write(false);
  EXPECT_FALSE(only_bools.empty());
  EXPECT_TRUE(only_bools.bytes().empty());
  EXPECT_TRUE(StateStream().empty());
}

TEST(StateStream, IntegersOverABaseTravelAsChangesAndAddBack) {
  const std::vector<std::int32_t> base{-180, 1000000, INT32_MIN};
  const std::int32_t now[] = {-179, 1000001, INT32_MAX, 77};  // the last has no base: whole
  StateStream out(base);
  out.write(true);
  for (std::int32_t v : now) out.write(v);
  EXPECT_EQ(out.change_bytes().size(), 1u + 1u + 1u + 2u);
  EXPECT_EQ(out.bytes().size(), 2u + 3u + 5u + 2u);
  EXPECT_EQ(out.ints(), std::vector<std::int32_t>(std::begin(now), std::end(now)));
  EXPECT_EQ(out, [&] {  // the same values over no base
    StateStream plain;
    plain.write(true);
    for (std::int32_t v : now) plain.write(v);
    return plain;
  }());

  StateStream changes(out.change_bytes(), out.head_bits(), base);
  StateStream whole(out.bytes(), out.head_bits());
  for (StateStream* in : {&changes, &whole}) {
    EXPECT_TRUE(in->read_bool());
    for (std::int32_t v : now) EXPECT_EQ(in->read_int32(), v);
    EXPECT_FALSE(in->failed());
    EXPECT_EQ(in->ints(), out.ints());
  }
}

TEST(StateStream, SmallValuesAreShortAndTheSizeIsBounded) {
  StateStream robot;  // a fire flag and an aim angle
  robot.write(true);
  robot.write(std::int32_t{-179});
  EXPECT_EQ(robot.bytes().size(), 2u);
  EXPECT_EQ(robot.head_bits(), 1);

  StateStream big;
  for (int i = 0; i < 20; ++i) big.write(1.0f);
  EXPECT_TRUE(big.overflowed());
  EXPECT_LE(big.bytes().size(), StateStream::max_bytes);
}

TEST(StatePayload, PosesSurviveQuantisationAndOnlyChangesAreSent) {
  using namespace net_detail;
  struct Case {
    Vec3 position;
    Quat rotation;
  } cases[] = {
      {{0, 0, 0}, identity_rotation()},
      {{74.99f, -75.0f, 0}, quat_from_z(-179.9f)},
      {{-0.004f, 12.345f, 3.5f}, quat_from_z(90)},
      {{1000.5f, -99999.0f, -2.0f}, quat_from_euler({30, 45, 60})},
  };
  for (const Case& c : cases) {
    const QuantisedPose sent = quantise(c.position, c.rotation);
    std::vector<std::uint8_t> bytes;
    encode_state(nullptr, sent, nullptr, bytes);
    QuantisedPose got;
    ASSERT_TRUE(decode_state(bytes, got).has_value());
    EXPECT_EQ(got, sent);
    const Vec3 p = position_of(got);
    EXPECT_LE(glm::length(p - c.position), 0.01f);
    EXPECT_GT(std::abs(glm::dot(rotation_of(got), glm::normalize(c.rotation))), 0.9999f);
  }
}

TEST(StatePayload, RobotUpdatesAreFullOrDeltasThatLandOnTheOwnersPose) {
  using namespace net_detail;
  // A fire flag (in the flags byte) and an aim angle; a delta update writes it over the stream
  // sent before, whose aim was a degree less.
  const std::vector<std::int32_t> aim_before{-180};
  struct Case {
    const char* what;
    std::optional<QuantisedPose> before;
    QuantisedPose after;
    bool with_stream;
    std::size_t size;
  } cases[] = {
      // flags, x, y and angle packed in 5, aim 2 (z is 0): 8 bytes
      {"full", std::nullopt, quantise({-70.5f, 60.25f, 0}, quat_from_z(45)), true, 8},
      {"full at the arena's corner", std::nullopt, quantise({-75, 75, 0}, quat_from_z(-135)), true, 8},
      {"full at the packing's edge", std::nullopt, quantise({81.91f, -81.91f, 0}, quat_from_z(1)), false, 6},
      // beyond it, or where plain fields are shorter, the fields go unpacked
      {"full beyond the packing", std::nullopt, quantise({81.92f, 0.5f, 0}, quat_from_z(90)), false, 1 + 3 + 1 + 2},
      {"full near the origin", std::nullopt, quantise({0.3f, -0.2f, 0}, quat_from_z(90)), false, 1 + 1 + 1 + 2},
      {"full packed with a height", std::nullopt, quantise({10, 10, 2}, quat_from_z(30)), false, 1 + 5 + 2},
      // a robot at 4 units a second turning 115 degrees a second, 20 updates a second: flags,
      // x, y, turn and aim 1 each; 7 with its key in a merged state event
      {"delta at full speed", quantise({10, 10, 0}, quat_from_z(0)), quantise({10.2f, 10.1f, 0}, quat_from_z(5.7f)),
       true, 5},
      {"delta the short way across half a turn", quantise({1, 1, 0}, quat_from_z(179)),
       quantise({1, 1, 0}, quat_from_z(-179)), false, 2},
      {"planar to tilted is full", quantise({1, 1, 0}, quat_from_z(10)),
       quantise({1, 1, 0}, quat_from_euler({30, 0, 10})), false, 13},
      {"full at the origin unturned: the flags byte", std::nullopt, quantise({0, 0, 0}, identity_rotation()), false, 1},
  };
  for (const Case& c : cases) {
    StateStream stream(c.before ? std::span<const std::int32_t>(aim_before) : std::span<const std::int32_t>());
    stream.write(true);
    stream.write(std::int32_t{-179});
    std::vector<std::uint8_t> bytes;
    encode_state(c.before ? &*c.before : nullptr, c.after, c.with_stream ? &stream : nullptr, bytes);
    EXPECT_EQ(bytes.size(), c.size) << c.what;
    QuantisedPose got = c.before.value_or(quantise({50, -50, 7}, quat_from_z(-90)));  // the receiver's pose
    const auto decoded = decode_state(bytes, got);
    ASSERT_TRUE(decoded.has_value()) << c.what;
    EXPECT_EQ(got, c.after) << c.what;
    ASSERT_EQ(decoded->stream.has_value(), c.with_stream) << c.what;
    if (!c.with_stream) continue;
    StateStream read(*decoded->stream, decoded->stream_head_bits,
                     decoded->delta ? std::span<const std::int32_t>(aim_before) : std::span<const std::int32_t>());
    EXPECT_TRUE(read.read_bool());
    EXPECT_EQ(read.read_int32(), -179) << c.what;
    EXPECT_FALSE(read.failed());
  }
  // Nothing changed: the flags byte alone.
  const QuantisedPose still = quantise({3, 4, 0}, quat_from_z(0));
  std::vector<std::uint8_t> bytes;
  encode_state(&still, still, nullptr, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{0x20});
}

TEST(StatePayload, MalformedBytesLeaveThePoseAlone) {
  using namespace net_detail;
  const QuantisedPose start = quantise({1, 2, 3}, quat_from_z(10));
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},                    // empty
      {0x40},                // a head bool without stream values
      {0x0c, 0, 0},          // both rotation forms
      {0x01, 0x80},          // truncated varint
      {0x04, 0x01},          // truncated angle
      {0x02, 0x02, 0xff},    // bytes left over without a stream
      {0x04, 0x00, 0x08},    // angle past a turn
      {0x28, 0, 0, 0, 0, 0, 0, 0, 0},  // a delta of a tilted rotation
      {0x24, 0x80, 0x10},    // a turn of half a turn or more in one delta
      {0x0d, 0, 0, 0, 0},    // a packed pose cut short
      {0x0d, 0, 0, 0, 0, 1},  // a packed pose with its spare bit set
      {0x2d, 0, 0, 0, 0, 0},  // a packed pose in a delta
      {0x0d, 0, 0, 0, 0, 0, 7},  // bytes left over after a packed pose
  };
  for (const auto& bytes : bad) {
    QuantisedPose pose = start;
    EXPECT_FALSE(decode_state(bytes, pose).has_value());
    EXPECT_EQ(pose, start);
  }
}

}  // namespace
}  // namespace bb
