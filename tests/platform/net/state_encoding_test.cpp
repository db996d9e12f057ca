// What one object's state update carries: stream values in order, poses quantised, a robot's
// full update in 8 bytes, updates written against the states a receiver may hold that land
// exactly on the owner's state whichever of them it holds, never on a state it lacks, and
// malformed bytes refused.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/net/state_bits.hpp"
#include "platform/net/state_payload.hpp"
#include "platform/net/state_stream.hpp"

namespace bb {
namespace {

using namespace net_detail;
using Value = StateStream::Value;

// Its values written whole, and their number of bits.
std::pair<std::vector<std::uint8_t>, std::size_t> whole(const StateStream& s) {
  std::vector<std::uint8_t> bytes;
  BitWriter w(bytes);
  StateStream::encode(s.values(), {}, w);
  return {bytes, w.bits()};
}

TEST(StateStream, ValuesComeBackInOrderAndReadingPastTheEndFails) {
  StateStream out;
  const std::int32_t ints[] = {0, 1, -1, 63, -64, 64, 1 << 20, INT32_MAX, INT32_MIN};
  out.write(true);
  for (std::int32_t v : ints) out.write(v);
  out.write(-0.25f);
  out.write(false);
  ASSERT_FALSE(out.overflowed());
  const auto [bytes, bits] = whole(out);

  StateStream in(bytes, 0, bits, true, {});
  EXPECT_TRUE(in.is_reading());
  EXPECT_TRUE(in.read_bool());
  for (std::int32_t v : ints) EXPECT_EQ(in.read_int32(), v);
  EXPECT_EQ(in.read_float(), -0.25f);
  EXPECT_FALSE(in.read_bool());
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.values(), out.values());
  // Reading past the end: the two sides disagree.
  EXPECT_EQ(in.read_int32(), 0);
  EXPECT_TRUE(in.failed());
}

TEST(StateStream, AFireFlagAndAnAimTakeFourteenBitsAndTheSizeIsBounded) {
  StateStream robot;
  robot.write(true);
  robot.write(std::int32_t{-179});
  std::vector<std::uint8_t> bytes;
  BitWriter w(bytes);
  StateStream::encode(robot.values(), {}, w);
  EXPECT_EQ(w.bits(), 1u + 4u + 9u);

  StateStream big;
  for (int i = 0; i < 20; ++i) big.write(1.0f);
  EXPECT_TRUE(big.overflowed());
  EXPECT_EQ(big.values().size(), StateStream::max_bits / 32);
}

TEST(StateStream, AgainstHeldStreamsValuesTheyShareTakeABitAndChangesTheirLowBits) {
  // Two streams a receiver may hold; the new one is read against either.
  auto stream = [](bool fire, std::int32_t aim, float f) {
    StateStream s;
    s.write(fire);
    s.write(aim);
    s.write(f);
    return s;
  };
  const StateStream a = stream(true, 170, 2.5f), b = stream(false, 175, 2.5f);
  const StateStream now = stream(true, -178, 2.5f);  // the aim crossed the half turn
  const std::vector<std::span<const Value>> held{a.values(), b.values()};
  std::vector<std::uint8_t> bytes;
  BitWriter w(bytes);
  StateStream::encode(now.values(), held, w);
  // The bool, the aim as 10 low bits (-348 or -353 from what is held), the float as held.
  EXPECT_EQ(w.bits(), 1u + (1 + 3 + 10) + 1u);
  for (const auto& reference : held) {
    StateStream in(bytes, 0, w.bits(), false, reference);
    EXPECT_TRUE(in.read_bool());
    EXPECT_EQ(in.read_int32(), -178);
    EXPECT_EQ(in.read_float(), 2.5f);
    EXPECT_FALSE(in.failed());
  }
  // "As held" with nothing held of that kind is a failure, not a value.
  StateStream lost(bytes, 0, w.bits(), false, {});
  lost.read_bool();
  lost.read_int32();
  lost.read_float();
  EXPECT_TRUE(lost.failed());
}

TEST(StatePayload, PosesSurviveQuantisationInAFullUpdate) {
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
    StateSender sender(sent);
    sender.send_full(1);
    std::vector<std::uint8_t> bytes;
    const std::size_t bits = sender.write(100, sent, {}, bytes);
    ASSERT_GT(bits, 0u);
    DecodedState got;
    ASSERT_EQ(decode_state(bytes, bits, 100, nullptr, got), StateDecode::applied);
    EXPECT_TRUE(got.full);
    EXPECT_EQ(got.record.pose, sent);
    EXPECT_LE(glm::length(position_of(got.record.pose) - c.position), 0.01f);
    EXPECT_GT(std::abs(glm::dot(rotation_of(got.record.pose), glm::normalize(c.rotation))), 0.9999f);
  }
}

// A robot driving as a player drives one: full ahead at 4.5 units a second, turning left, right
// or not for a while, firing now and then, its aim drifting and jumping; sampled 20 times a
// second at the end of frames of 16.7 ms, stamped in steps of the owner's clock.
struct Drive {
  struct Update {
    std::int64_t stamp;
    QuantisedPose pose;
    std::vector<Value> stream;
  };
  std::vector<Update> updates;

  // steady: one curve, no firing, the aim still; else steering, firing and aiming change.
  explicit Drive(int count, bool steady = false, bool with_stream = true) {
    Vec2 p{-20, 10};
    double heading = 30, aim = 10, t = 2.0, frame_end = 2.0;
    const double turns[] = {0, 160, 0, -120, 0, 200};
    for (int k = 0; k < count; ++k) {
      const double turn = steady ? 90 : turns[(k / 25) % 6];  // degrees a second
      // The first frame ending after the send is due.
      const double due = 2.0 + 0.05 * k;
      while (frame_end < due) frame_end += 1.0 / 60;
      const double dt = frame_end - t;
      t = frame_end;
      heading += turn * dt;
      p += float(4.5 * dt) * Vec2(std::cos(heading * deg_to_rad), std::sin(heading * deg_to_rad));
      if (!steady) aim = std::fmod((k % 15 == 0 ? aim + 137 : aim + 2) + 540.0, 360.0) - 180.0;
      StateStream s;
      if (with_stream) {
        s.write(!steady && (k / 8) % 3 != 0);
        s.write(static_cast<std::int32_t>(aim));
      }
      updates.push_back(
          {std::llround(t / stamp_seconds), quantise({p.x, p.y, 0}, quat_from_z(float(heading))), s.values()});
    }
  }
};

TEST(StatePayload, ARobotsFullUpdateIsEightBytesAndOnASteadyCurveItsOthersMostlyThree) {
  for (const bool steady : {false, true}) {
    const Drive drive(200, steady);
    StateSender sender(drive.updates[0].pose);
    std::size_t full = 0, written = 0, steady_updates = 0, in_three = 0;
    int since_full = 0;
    for (std::size_t k = 0; k < drive.updates.size(); ++k) {
      const auto& u = drive.updates[k];
      std::vector<std::uint8_t> bytes;
      const std::size_t bits = sender.write(u.stamp, u.pose, u.stream, bytes);
      ASSERT_GT(bits, 0u);
      ++written;
      if (sender.last_was_full()) {
        EXPECT_LE(bits, 64u);  // kind, stamp, packed pose, fire flag and aim
        ++full;
      } else if (steady && since_full >= 5) {
        // The turn and the position as predicted, within a few hundredths (the updates after a
        // full one carry the speed and turn as well, until the window agrees on them).
        EXPECT_LE(bits, 32u) << k;
        ++steady_updates;
        in_three += bits <= 24;
      }
      since_full = sender.last_was_full() ? 0 : since_full + 1;
    }
    // Full in the first second, then one every full_update_every updates.
    EXPECT_LE(full, std::size_t(young_steps / 25 + written / full_update_every + 1));
    EXPECT_GE(in_three, steady_updates * 8 / 10);
  }
}

// Loss patterns on the way from the owner to one receiver. Whatever is lost, every update the
// receiver applies puts it exactly where the owner was (pose and stream values); an update whose
// every possible base was lost is dropped, and the receiver picks up again at a full update.
TEST(StatePayload, WhateverIsLostNoUpdateLandsOnAStateTheReceiverLacks) {
  struct Case {
    const char* what;
    std::vector<bool> lost;              // by update, repeating
    int first_lost = 0, last_lost = -1;  // and a burst
    bool expect_drops;
  } cases[] = {
      {"nothing lost", {false}, 0, -1, false},
      {"every fifth lost", {false, false, false, false, true}, 0, -1, false},
      {"three in a row, now and then",
       {false, false, false, false, false, false, false, true, true, true},
       0,
       -1,
       false},
      {"three in a row", {false}, 60, 62, false},
      {"four in a row", {false}, 60, 63, true},
      {"a second of nothing", {false}, 70, 89, true},
      {"the first updates lost", {false}, 0, 1, false},
      {"every other lost", {false, true}, 0, -1, false},
  };
  const Drive drive(300);
  for (const Case& c : cases) {
    StateSender sender(drive.updates[0].pose);
    std::optional<StateRecord> held;
    int applied = 0, dropped = 0;
    for (std::size_t k = 0; k < drive.updates.size(); ++k) {
      const auto& u = drive.updates[k];
      std::vector<std::uint8_t> bytes;
      const std::size_t bits = sender.write(u.stamp, u.pose, u.stream, bytes);
      ASSERT_GT(bits, 0u);
      const bool burst = int(k) >= c.first_lost && int(k) <= c.last_lost;
      if (burst || c.lost[k % c.lost.size()]) continue;
      DecodedState got;
      const StateDecode result = decode_state(bytes, bits, u.stamp, held ? &*held : nullptr, got);
      if (result == StateDecode::lost_base) {
        ++dropped;
        continue;
      }
      ASSERT_EQ(result, StateDecode::applied) << c.what << " at " << k;
      if (got.stream_bit) {
        StateStream in(bytes, *got.stream_bit, bits, got.full,
                       got.full ? std::span<const Value>() : std::span(held->stream));
        EXPECT_TRUE(in.read_bool() == (u.stream[0].bits != 0));
        in.read_int32();
        EXPECT_FALSE(in.failed());
        got.record.stream = in.values();
      }
      EXPECT_EQ(got.record.pose, u.pose) << c.what << " at " << k;
      EXPECT_EQ(got.record.stream, u.stream) << c.what << " at " << k;
      held = std::move(got.record);
      ++applied;
    }
    EXPECT_EQ(dropped > 0, c.expect_drops) << c.what;
    // Dropping lasts until a full update at most.
    EXPECT_LE(dropped, full_update_every + 1) << c.what;
    EXPECT_GT(applied, 100) << c.what;
  }
}

TEST(StatePayload, StoppingSendsAFewResendsTheLastFullThenNothingAndAJoinBringsFullOnes) {
  const QuantisedPose at = quantise({3, 4, 0}, quat_from_z(10));
  StateSender sender(quantise({0, 0, 0}, identity_rotation()));
  std::vector<bool> full;
  std::int64_t stamp = 0;
  auto send = [&] {
    std::vector<std::uint8_t> bytes;
    const bool wrote = sender.write(stamp += 12, at, {}, bytes) > 0;
    if (wrote) full.push_back(sender.last_was_full());
    return wrote;
  };
  for (int i = 0; i < 10; ++i) send();
  // The move there (full: the object is new), then as many resends as allowed, the last full.
  EXPECT_EQ(full.size(), std::size_t(1 + quiet_resends));
  EXPECT_TRUE(full.back());
  full.clear();
  sender.send_full(fulls_after_join);
  for (int i = 0; i < 10; ++i) send();
  EXPECT_EQ(full, std::vector<bool>(std::size_t(quiet_resends), true));
}

TEST(StatePayload, BrokenStaleAndUnbasedUpdatesAreRefused) {
  // Updates of a moving object without stream values: full in its first second, then written
  // against the states before.
  const Drive drive(26, false, false);
  StateSender sender(QuantisedPose{});  // made elsewhere
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<std::size_t> bits;
  std::optional<StateRecord> last;
  for (const auto& u : drive.updates) {
    sent.emplace_back();
    bits.push_back(sender.write(u.stamp, u.pose, u.stream, sent.back()));
  }
  for (std::size_t k = 0; k <= 23; ++k) {
    DecodedState got;
    ASSERT_EQ(decode_state(sent[k], bits[k], drive.updates[k].stamp, last ? &*last : nullptr, got),
              StateDecode::applied);
    last = got.record;
  }
  const StateRecord held = *last;
  ASSERT_FALSE(sender.last_was_full());
  const std::vector<std::uint8_t>& update = sent[24];
  const std::size_t size = bits[24];
  const std::int64_t next = drive.updates[24].stamp;
  auto with_stamp = [](std::vector<std::uint8_t> bytes, std::uint8_t stamp) {
    bytes[0] = std::uint8_t((bytes[0] & 0x80) | (stamp >> 1));
    bytes[1] = std::uint8_t((bytes[1] & 0x7f) | ((stamp & 1) << 7));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t bits;
    std::int64_t stamp;
    bool with_held;
    StateDecode expected;
  } cases[] = {
      {"empty", {}, 0, next, true, StateDecode::malformed},
      {"cut short", update, size - 3, next, true, StateDecode::malformed},
      {"bits left over",
       [&] {
         auto b = update;
         b.push_back(0x55);
         return b;
       }(),
       size + 5, next, true, StateDecode::malformed},
      {"stamp not the one unwrapped", update, size, next + 1, true, StateDecode::malformed},
      {"the reserved mode", {0x00, 0x70, 0x00}, 24, 0, false, StateDecode::lost_base},
      {"the reserved mode, held", with_stamp({0x00, 0x70, 0x00}, std::uint8_t(next)), 24, next, true,
       StateDecode::malformed},
      {"against nothing held", update, size, next, false, StateDecode::lost_base},
      {"held state too old", with_stamp(update, std::uint8_t(held.stamp + window_steps + 1)), size,
       held.stamp + window_steps + 1, true, StateDecode::lost_base},
      {"the held update again", sent[23], bits[23], held.stamp, true, StateDecode::stale},
      {"a full update far out of range",
       [] {
         std::vector<std::uint8_t> b;
         BitWriter w(b);
         w.put(1, 1);
         w.put(0, 8);
         w.put(0, 1);  // unpacked
         w.put(15, 4);
         w.put(zigzag(2000000000), 32);  // x beyond what quantise makes
         return b;
       }(),
       46, 0, false, StateDecode::malformed},
  };
  for (const Case& c : cases) {
    DecodedState out;
    EXPECT_EQ(decode_state(c.bytes, c.bits, c.stamp, c.with_held ? &held : nullptr, out), c.expected) << c.what;
  }
  // The real next update still lands.
  DecodedState out;
  EXPECT_EQ(decode_state(update, size, next, &held, out), StateDecode::applied);
  EXPECT_EQ(out.record.pose, drive.updates[24].pose);
}

}  // namespace
}  // namespace bb
