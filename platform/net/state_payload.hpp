#pragma once
// Internal: the bits one object's state update carries (the service relays them unread, as many
// as there are), and the owner's side of choosing them. Fields most significant bit first.
//
//   kind       1 bit: 1 a full update, 0 an update against recent states
//   stamp      8 bits: the owner's clock when the state was taken, in stamp_seconds, modulo 256
//              (receivers unwrap it; see RemoteTimeline)
//
// A full update carries the state whole:
//   packed     1 bit: x and y (14 bits each, two's complement hundredths, |v| <= 81.91 units)
//              and the turn (11 bits, 2048ths of a turn) follow, z is 0; a robot's full update
//              (with its fire flag and aim) is 8 bytes
//   otherwise  x, y, z each a 4-bit width code and the zig-zag value in that many bits
//              (hundredths), then 1 bit planar: the turn in 11 bits, or 4 x 16 bits of
//              quaternion (x, y, z, w times 32767, w >= 0)
//   stream     1 bit present, then the values written whole (StateStream)
//
// Any other update is written against every state the owner sent in the window_steps before it
// (its window), and a receiver decodes it against the one it holds, which must be in that
// window: an update never lands on a state its receiver lacks. One lost update (or two) costs
// nothing but itself; a receiver that lost all of a window drops updates until a full one.
// Values travel as the low bits that lead back to them from any state of the window (see
// state_bits.hpp), poses against a prediction: the turn moves at `turn`, the position at `speed`
// along the heading halfway between the held turn and the new one (deterministic integer
// arithmetic, the same everywhere), which leaves a few bits for an object driving along its
// heading. A full update leaves speed and turn as the receiver held them when its state was in the
// full update's window (owners send one only when the window agrees on them, or mark them unknown);
// otherwise they are unknown until an update carries them, which the one after a full always does.
//   mode       2 bits: 0 the pose, speed and turn are the held state's; 1 moved, speed and turn
//              as held; 2 moved, with a new speed and turn (4-bit width code + zig-zag each);
//              3 as 2, and z moved too (4-bit width code + low bits)
//   rotation   (modes 1-3) planar: 3-bit width code + low bits of the turn; otherwise 1 bit
//              unchanged, or 4 x 16 bits
//   x, y       (modes 1-3) one 3-bit width code + the low bits of each
//   stream     1 bit present (some value differs from the window's), then the values against the
//              window's (StateStream)
//
// Owners send a full update every full_update_every updates of an object, in its first second,
// a few after a player joins, and as the last of the quiet_resends after it stops changing.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/net/state_stream.hpp"

namespace bb::net_detail {

inline constexpr double stamp_seconds = 0.002;     // one step of an update's stamp
inline constexpr std::int64_t window_steps = 120;  // 240 ms: four updates at 20 a second, and their frames
inline constexpr int full_update_every = 40;       // while an object keeps changing
inline constexpr int fulls_after_join = 3;         // after a player joins
// An object's updates are full for this long after its first: its creation, sent reliably, may
// reach the service after them on a lossy link (it drops state of objects it does not know).
inline constexpr std::int64_t young_steps = 500;  // 1 s
// Updates after an object stops changing, so that a lost update does not leave other devices
// with a stale pose for good (state rides an unreliable channel); the last is full.
inline constexpr int quiet_resends = 3;
inline constexpr int angle_steps = 2048;  // a turn

struct QuantisedPose {
  std::int32_t x = 0, y = 0, z = 0;                  // hundredths of a unit
  bool planar = true;                                // a rotation about z alone
  std::uint16_t angle = 0;                           // when planar: 0..angle_steps-1 of a turn, anticlockwise
  std::array<std::int16_t, 4> quat{0, 0, 0, 32767};  // otherwise: x, y, z, w times 32767, w >= 0
  bool operator==(const QuantisedPose&) const = default;
};

QuantisedPose quantise(Vec3 position, Quat rotation);
Vec3 position_of(const QuantisedPose& p);
Quat rotation_of(const QuantisedPose& p);

// What one update leaves its receiver holding, and what the owner remembers having sent.
struct StateRecord {
  std::int64_t stamp = 0;  // the owner's clock in stamp_seconds, unwrapped
  QuantisedPose pose;
  std::int32_t speed = 0;  // hundredths of a unit per 128 stamp steps, along the heading
  std::int32_t turn = 0;   // 2048ths of a turn per 128 stamp steps
  // Speed and turn are the owner's (a receiver's view), or are what every receiver holding this
  // state holds (the owner's).
  bool motion_known = true;
  std::vector<StateStream::Value> stream;
};

// The owner's side of one object's updates.
class StateSender {
 public:
  // `pose`: where the object was made (the other devices have it from its creation).
  explicit StateSender(const QuantisedPose& pose) : last_pose_(pose) {}

  // The next `count` updates are full ones, sent even if nothing changes (a player joined).
  void send_full(int count);
  // Appends the update of the state taken at `stamp` (steps of the owner's clock) to `out` (from
  // a new byte on), or nothing when the state is as last sent and the quiet resends are done.
  // Returns how many bits it wrote (0: none).
  std::size_t write(std::int64_t stamp, const QuantisedPose& pose, std::span<const StateStream::Value> stream,
                    std::vector<std::uint8_t>& out);
  // Whether the last update written was full.
  bool last_was_full() const { return last_full_; }

 private:
  std::deque<StateRecord> sent_;  // the updates that the next one may be written against
  QuantisedPose last_pose_;
  std::vector<StateStream::Value> last_stream_;
  bool stream_sent_ = false;
  int fulls_ = 0;
  std::optional<std::int64_t> young_until_;  // stamp before which updates are full
  int updates_to_full_ = 0;
  int quiet_ = quiet_resends;
  bool last_full_ = false;
  bool motion_next_ = false;  // the next update carries speed and turn (one after a full does)
};

// The stamp of an update of `bits` bits, as sent (8 bits), or nothing when it has none.
std::optional<std::uint8_t> stamp_of(std::span<const std::uint8_t> bytes, std::size_t bits);

enum class StateDecode {
  applied,    // `out` holds the new state
  malformed,  // the bits are broken or out of range
  lost_base,  // written against states the receiver does not hold: dropped
  stale,      // not newer than the state held
};
struct DecodedState {
  StateRecord record;  // its stream the held one's (or none, for a full update) until read
  bool full = false;
  std::optional<std::size_t> stream_bit;  // where the stream's values start, when it has any
};
// Reads an update of `bits` bits stamped `stamp` (unwrapped) against `held`, the receiver's latest
// state of the object (null when it has none).
StateDecode decode_state(std::span<const std::uint8_t> bytes, std::size_t bits, std::int64_t stamp,
                         const StateRecord* held, DecodedState& out);

}  // namespace bb::net_detail
