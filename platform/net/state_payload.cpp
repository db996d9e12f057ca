#include "platform/net/state_payload.hpp"

#include <algorithm>
#include <cmath>

#include "platform/net/protocol/limits.hpp"
#include "platform/net/state_bits.hpp"

namespace bb::net_detail {
namespace {

using Value = StateStream::Value;

constexpr float units = 100.0f;  // position steps per unit
constexpr float planar_epsilon = 1e-4f;
constexpr std::int32_t position_limit = 1000000000;   // hundredths: what quantise() keeps to
constexpr std::int32_t packed_limit = (1 << 13) - 1;  // |x|, |y| <= 81.91 units in a packed pose
constexpr std::int32_t motion_limit = (1 << 20) - 1;  // |speed|, |turn|
constexpr int stamp_bits = 8;
constexpr int pose_code_bits = 3;           // pose_widths
constexpr std::int64_t motion_steps = 128;  // speed and turn are per this many stamp steps
constexpr std::int64_t trig_one = 1 << 14;
// A new speed and turn is taken when it leaves the pose this many bits fewer than the one sent
// last: it is sent for a window's updates, then holds across the window and costs nothing.
constexpr std::size_t new_motion_gain = 8;
// Updates a due full one waits at most for the window to agree on speed and turn.
constexpr int max_full_wait = 5;

// After the kind bit, a window update's mode: 0 moved with the speed and turn held (the most
// usual, one bit), else 1 and two bits: 0 unchanged, 1 new speed and turn, 2 and a new height.
enum Mode : unsigned { unchanged = 0, moved = 1, new_motion = 2, new_motion_and_height = 3 };
std::size_t mode_bits(Mode m) { return m == moved ? 1 : 3; }
void put_mode(BitWriter& w, Mode m) {
  if (m == moved)
    w.put(0, 1);
  else
    w.put(4 | (m == unchanged ? 0u : m == new_motion ? 1u : 2u), 3);
}
std::optional<Mode> read_mode(BitReader& r) {
  if (!r.get_bit()) return moved;
  switch (r.get(2)) {
    case 0: return unchanged;
    case 1: return new_motion;
    case 2: return new_motion_and_height;
    default: return std::nullopt;
  }
}

// The widths of the turn's and the position's low bits that a driven object's updates take most
// (measured on robots driven by players): a 3-bit code names one of these pairs, or (the last
// code) is followed by a 3-bit code for each.
constexpr std::array<std::array<int, 2>, 7> usual_widths{{{3, 3}, {2, 3}, {4, 3}, {0, 3}, {0, 2}, {4, 4}, {3, 4}}};
constexpr std::uint64_t other_widths = usual_widths.size();
std::uint64_t widths_code(std::size_t rotation_code, std::size_t xy_code) {
  for (std::size_t i = 0; i < usual_widths.size(); ++i)
    if (pose_widths[rotation_code] == usual_widths[i][0] && pose_widths[xy_code] == usual_widths[i][1]) return i;
  return other_widths;
}

// sin(2 pi k / 4096) * 2^14, rounded, built at compile time so that every machine predicts with
// the same numbers.
constexpr std::array<std::int32_t, 4096> make_sines() {
  std::array<std::int32_t, 4096> t{};
  constexpr double pi = 3.14159265358979323846;
  for (int k = 0; k <= 1024; ++k) {
    const double x = 2 * pi * k / 4096;  // up to pi / 2, where the series below has converged
    double term = x, sum = x;
    for (int n = 1; n < 16; ++n) {
      term *= -x * x / ((2 * n) * (2 * n + 1));
      sum += term;
    }
    t[std::size_t(k)] = static_cast<std::int32_t>(sum * double(trig_one) + 0.5);
  }
  for (int k = 1025; k < 2048; ++k) t[std::size_t(k)] = t[std::size_t(2048 - k)];
  for (int k = 2048; k < 4096; ++k) t[std::size_t(k)] = -t[std::size_t(k - 2048)];
  return t;
}
constexpr auto sines = make_sines();
static_assert(sines[1024] == trig_one && sines[0] == 0 && sines[3072] == -trig_one);
std::int64_t sine(int k) { return sines[std::size_t(k & 4095)]; }
std::int64_t cosine(int k) { return sines[std::size_t((k + 1024) & 4095)]; }

// b - a the short way round, in -1024..1023.
int turn_between(int a, int b) {
  return ((b - a) % angle_steps + angle_steps + angle_steps / 2) % angle_steps - angle_steps / 2;
}

// Bounded so that the change between two positions fits 32 bits.
std::int32_t to_steps(float v) {
  const float s = std::clamp(v * units, -1.0e9f, 1.0e9f);
  return static_cast<std::int32_t>(std::lround(s));
}

std::int32_t clamp_motion(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -motion_limit, motion_limit));
}

// ---- prediction: the same integers on both ends ----

int predicted_angle(const StateRecord& held, std::int64_t steps, std::int32_t turn) {
  const std::int64_t a = held.pose.angle + div_round(std::int64_t(turn) * steps, motion_steps);
  return int(((a % angle_steps) + angle_steps) % angle_steps);
}

// Where the object is predicted `steps` after `held`, having turned to `angle`: moved at `speed`
// along the heading halfway between the two turns (the chord of a steady curve).
void predicted_position(const StateRecord& held, std::int64_t steps, std::int32_t speed, int angle, std::int64_t& x,
                        std::int64_t& y) {
  x = held.pose.x;
  y = held.pose.y;
  if (!held.pose.planar) return;
  const int mid = 2 * held.pose.angle + turn_between(held.pose.angle, angle);  // 4096ths of a turn
  const std::int64_t along = std::int64_t(speed) * steps;
  x += div_round(along * cosine(mid), motion_steps * trig_one);
  y += div_round(along * sine(mid), motion_steps * trig_one);
}

// ---- writing ----

std::uint64_t low_bits(std::int64_t v, int w) { return static_cast<std::uint64_t>(v) & ((std::uint64_t{1} << w) - 1); }

void write_full(const StateRecord& now, BitWriter& w) {
  const QuantisedPose& p = now.pose;
  w.put(1, 1);
  w.put(static_cast<std::uint64_t>(now.stamp), stamp_bits);
  const std::size_t unpacked = whole_bits(p.x) + whole_bits(p.y) + whole_bits(p.z) + 1 + (p.planar ? 11 : 64);
  const bool packed = p.planar && p.z == 0 && std::abs(p.x) <= packed_limit && std::abs(p.y) <= packed_limit &&
                      14 + 14 + 11 <= unpacked;
  w.put_bit(packed);
  if (packed) {
    w.put(static_cast<std::uint32_t>(p.x) & 0x3fff, 14);
    w.put(static_cast<std::uint32_t>(p.y) & 0x3fff, 14);
    w.put(p.angle, 11);
  } else {
    put_whole(w, p.x);
    put_whole(w, p.y);
    put_whole(w, p.z);
    w.put_bit(p.planar);
    if (p.planar)
      w.put(p.angle, 11);
    else
      for (std::int16_t c : p.quat) w.put(static_cast<std::uint16_t>(c), 16);
  }
  w.put_bit(!now.stream.empty());
  if (!now.stream.empty()) StateStream::encode(now.stream, {}, w);
}

struct Motion {
  std::int32_t speed = 0, turn = 0;
  bool sent = false;  // carried in the update (else the window's own)
};

// How the pose of `now` is written against `window` with `motion`, and its cost in bits.
struct Plan {
  Mode mode = unchanged;
  Motion motion;
  std::size_t rotation_code = 0, xy_code = 0, z_code = 0;
  bool quat_same = true;
  std::size_t bits = 0;      // all told
  std::size_t residual = 0;  // of them, the pose's own
};

std::optional<Plan> plan(std::span<const StateRecord* const> window, const StateRecord& now, Motion motion) {
  const QuantisedPose& p = now.pose;
  int rotation_bits = 0, xy_bits = 0, z_bits = 0;
  Plan out;
  out.motion = motion;
  for (const StateRecord* r : window) {
    const std::int64_t steps = now.stamp - r->stamp;
    if (p.planar)
      rotation_bits = std::max(rotation_bits,
                               lsb_width(turn_between(predicted_angle(*r, steps, motion.turn), p.angle), 0));
    else
      out.quat_same = out.quat_same && r->pose.quat == p.quat;
    std::int64_t x = 0, y = 0;
    predicted_position(*r, steps, motion.speed, p.angle, x, y);
    xy_bits = std::max({xy_bits, lsb_width(p.x, x), lsb_width(p.y, y)});
    z_bits = std::max(z_bits, lsb_width(p.z, r->pose.z));
  }
  if (z_bits > 0 && !motion.sent) return std::nullopt;  // a new height goes with a new motion
  out.mode = !motion.sent ? moved : z_bits > 0 ? new_motion_and_height : new_motion;
  out.rotation_code = width_code(pose_widths, rotation_bits);
  out.xy_code = width_code(pose_widths, xy_bits);
  out.z_code = std::min(width_code(int_widths, z_bits), int_widths.size() - 1);  // 32 bits reach anywhere
  if (out.xy_code >= pose_widths.size()) return std::nullopt;
  std::size_t pose = 3 * pose_code_bits + std::size_t(pose_widths[out.rotation_code] + 2 * pose_widths[out.xy_code]);
  if (!p.planar) {
    pose = pose_code_bits + (out.quat_same ? 1 : 65) + 2 * std::size_t(pose_widths[out.xy_code]);
  } else {
    // A usual pair of widths at least as wide may cost less than naming the widths.
    for (const auto& [turn_width, xy_width] : usual_widths) {
      const std::size_t bits = pose_code_bits + std::size_t(turn_width + 2 * xy_width);
      if (turn_width >= rotation_bits && xy_width >= xy_bits && bits < pose) {
        pose = bits;
        out.rotation_code = width_code(pose_widths, turn_width);
        out.xy_code = width_code(pose_widths, xy_width);
      }
    }
  }
  out.residual = (out.mode == new_motion_and_height ? int_code_bits + std::size_t(int_widths[out.z_code]) : 0) + pose;
  out.bits = mode_bits(out.mode) + (motion.sent ? whole_bits(motion.speed) + whole_bits(motion.turn) : 0) +
             out.residual;
  return out;
}

// A speed and turn that carry `from` to `now`.
Motion fitted(const StateRecord& from, const StateRecord& now) {
  Motion m{0, 0, true};
  if (!now.pose.planar || !from.pose.planar) return m;
  const std::int64_t steps = now.stamp - from.stamp;
  const int turned = turn_between(from.pose.angle, now.pose.angle);
  const int mid = 2 * from.pose.angle + turned;
  const std::int64_t along = (std::int64_t(now.pose.x) - from.pose.x) * cosine(mid) +
                             (std::int64_t(now.pose.y) - from.pose.y) * sine(mid);
  m.turn = clamp_motion(div_round(std::int64_t(turned) * motion_steps, steps));
  m.speed = clamp_motion(div_round(along * motion_steps, steps * trig_one));
  return m;
}

bool same_kinds(std::span<const Value> a, std::span<const Value> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Value& x, const Value& y) { return x.kind == y.kind; });
}

// Writes `now` against every state of `window`; false when it cannot be (then `now` is untouched
// and nothing written).
std::size_t write_against(std::span<const StateRecord* const> window, StateRecord& now, bool with_motion,
                          std::vector<std::uint8_t>& out) {
  const QuantisedPose& p = now.pose;
  const StateRecord& newest = *window.back();
  bool same_motion = true, same_pose = true, same_stream = true;
  for (const StateRecord* r : window) {
    if (r->pose.planar != p.planar || !same_kinds(r->stream, now.stream)) return 0;
    same_motion = same_motion && r->motion_known && r->speed == newest.speed && r->turn == newest.turn;
    same_pose = same_pose && r->pose == p;
    same_stream = same_stream && r->stream == now.stream;
  }
  same_motion = same_motion && !with_motion;
  std::optional<Plan> best;
  if (same_motion && same_pose) {
    best = Plan{};
    best->motion = {newest.speed, newest.turn, false};
    best->bits = mode_bits(unchanged);
  } else {
    // The speed and turn sent last (carried until they hold across the window), unless a new
    // pair fits the pose much better.
    best = plan(window, now, {newest.speed, newest.turn, !same_motion});
    auto consider = [&](Motion m) {
      if (m.speed == newest.speed && m.turn == newest.turn) return;
      auto candidate = plan(window, now, m);
      if (candidate && (!best || candidate->residual + new_motion_gain <= best->residual)) best = candidate;
    };
    for (const StateRecord* from : window) consider(fitted(*from, now));
    consider({0, 0, true});
  }
  if (!best) return 0;

  std::vector<std::uint8_t> bytes;
  BitWriter w(bytes);
  w.put(0, 1);
  w.put(static_cast<std::uint64_t>(now.stamp), stamp_bits);
  put_mode(w, best->mode);
  if (best->mode != unchanged) {
    if (best->motion.sent) {
      put_whole(w, best->motion.speed);
      put_whole(w, best->motion.turn);
    }
    if (best->mode == new_motion_and_height) {
      w.put(best->z_code, int_code_bits);
      w.put(low_bits(p.z, int_widths[best->z_code]), int_widths[best->z_code]);
    }
    if (p.planar) {
      const std::uint64_t pair = widths_code(best->rotation_code, best->xy_code);
      w.put(pair, pose_code_bits);
      if (pair == other_widths) {
        w.put(best->rotation_code, pose_code_bits);
        w.put(best->xy_code, pose_code_bits);
      }
      w.put(low_bits(p.angle, pose_widths[best->rotation_code]), pose_widths[best->rotation_code]);
    } else {
      w.put(best->xy_code, pose_code_bits);
      w.put_bit(best->quat_same);
      if (!best->quat_same)
        for (std::int16_t c : p.quat) w.put(static_cast<std::uint16_t>(c), 16);
    }
    const int xy = pose_widths[best->xy_code];
    w.put(low_bits(p.x, xy), xy);
    w.put(low_bits(p.y, xy), xy);
  }
  w.put_bit(!same_stream);
  if (!same_stream) {
    std::vector<std::span<const Value>> references;
    for (const StateRecord* r : window) references.emplace_back(r->stream);
    StateStream::encode(now.stream, references, w);
  }
  if (bytes.size() > net::max_state_bytes) return 0;
  out.insert(out.end(), bytes.begin(), bytes.end());
  now.speed = best->motion.speed;
  now.turn = best->motion.turn;
  now.motion_known = true;
  return w.bits();
}

// Whether the window agrees on speed and turn, so that a full update can leave them as they are.
bool motion_agreed(std::span<const StateRecord* const> window) {
  return !window.empty() && std::all_of(window.begin(), window.end(), [&](const StateRecord* r) {
    return r->motion_known && r->speed == window.back()->speed && r->turn == window.back()->turn;
  });
}

// ---- reading ----

std::int32_t signed14(std::uint64_t v) { return static_cast<std::int32_t>(v & 0x3fff) - ((v & 0x2000) ? 0x4000 : 0); }

bool position_in_range(std::int64_t v) { return v >= -position_limit && v <= position_limit; }

}  // namespace

QuantisedPose quantise(Vec3 position, Quat rotation) {
  QuantisedPose p;
  p.x = to_steps(position.x);
  p.y = to_steps(position.y);
  p.z = to_steps(position.z);
  Quat q = glm::normalize(rotation);
  if (q.w < 0) q = -q;
  p.planar = std::abs(q.x) < planar_epsilon && std::abs(q.y) < planar_epsilon;
  if (p.planar) {
    const double turns = std::atan2(static_cast<double>(q.z), static_cast<double>(q.w)) /
                         3.14159265358979323846;  // half angle / pi
    const long steps = std::lround(turns * angle_steps);
    p.angle = static_cast<std::uint16_t>(steps & (angle_steps - 1));
  } else {
    const float c[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i)
      p.quat[std::size_t(i)] = static_cast<std::int16_t>(std::lround(std::clamp(c[i], -1.0f, 1.0f) * 32767.0f));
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

void StateSender::send_full(int count) {
  fulls_ = std::max(fulls_, count);
  quiet_ = 0;
}

std::size_t StateSender::write(std::int64_t stamp, const QuantisedPose& pose,
                               std::span<const StateStream::Value> stream, std::vector<std::uint8_t>& out) {
  const bool changed = pose != last_pose_ ||
                       !std::equal(stream.begin(), stream.end(), last_stream_.begin(), last_stream_.end()) ||
                       (!stream_sent_ && !stream.empty());
  if (changed)
    quiet_ = 0;
  else if (quiet_ >= quiet_resends)
    return 0;
  if (!sent_.empty()) stamp = std::max(stamp, sent_.back().stamp + 1);  // stamps only go forwards
  if (!young_until_) young_until_ = stamp + young_steps;
  StateRecord now{stamp, pose, 0, 0, true, {stream.begin(), stream.end()}};
  std::vector<const StateRecord*> window;
  for (const StateRecord& r : sent_)
    if (stamp - r.stamp <= window_steps) window.push_back(&r);
  // The last of the quiet resends is full: it reaches whoever lost the rest. The periodic full
  // update waits for the window to agree on speed and turn.
  const bool agreed = motion_agreed(window);
  bool full = fulls_ > 0 || stamp < *young_until_ || window.empty() || (!changed && quiet_ == quiet_resends - 1) ||
              (updates_to_full_ <= 0 && agreed) || updates_to_full_ <= -max_full_wait;
  std::size_t bits = full ? 0 : write_against(window, now, motion_next_, out);
  full = bits == 0;
  if (full) {
    BitWriter w(out);
    write_full(now, w);
    bits = w.bits();
    now.speed = agreed ? window.back()->speed : 0;
    now.turn = agreed ? window.back()->turn : 0;
    now.motion_known = agreed;
  }
  motion_next_ = full;
  if (fulls_ > 0) --fulls_;
  updates_to_full_ = full ? full_update_every - 1 : updates_to_full_ - 1;
  if (!changed) ++quiet_;
  last_pose_ = pose;
  last_stream_.assign(stream.begin(), stream.end());
  stream_sent_ = true;
  last_full_ = full;
  sent_.push_back(std::move(now));
  // Only these can be in the window of a later update.
  while (stamp - sent_.front().stamp >= window_steps) sent_.pop_front();
  return bits;
}

std::optional<std::uint8_t> stamp_of(std::span<const std::uint8_t> bytes, std::size_t bits) {
  BitReader r(bytes, 0, bits);
  r.get(1);
  const auto stamp = static_cast<std::uint8_t>(r.get(stamp_bits));
  return r.ok() ? std::optional(stamp) : std::nullopt;
}

StateDecode decode_state(std::span<const std::uint8_t> bytes, std::size_t bits, std::int64_t stamp,
                         const StateRecord* held, DecodedState& out) {
  BitReader r(bytes, 0, bits);
  const bool full = r.get_bit();
  if (static_cast<std::uint8_t>(r.get(stamp_bits)) != static_cast<std::uint8_t>(stamp) || !r.ok())
    return StateDecode::malformed;
  if (held && stamp <= held->stamp) return StateDecode::stale;
  if (!full && (!held || stamp - held->stamp > window_steps)) return StateDecode::lost_base;
  out = DecodedState{};
  out.full = full;
  StateRecord& rec = out.record;
  rec.stamp = stamp;
  QuantisedPose& p = rec.pose;
  if (full) {
    if (r.get_bit()) {
      p.x = signed14(r.get(14));
      p.y = signed14(r.get(14));
      p.angle = static_cast<std::uint16_t>(r.get(11));
    } else {
      p.x = get_whole(r);
      p.y = get_whole(r);
      p.z = get_whole(r);
      if (!position_in_range(p.x) || !position_in_range(p.y) || !position_in_range(p.z)) return StateDecode::malformed;
      p.planar = r.get_bit();
      if (p.planar) {
        p.angle = static_cast<std::uint16_t>(r.get(11));
      } else {
        for (auto& c : p.quat) c = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.get(16)));
      }
    }
    // Speed and turn as held, when the held state was in the full update's window.
    rec.motion_known = held && stamp - held->stamp <= window_steps && held->motion_known;
    if (rec.motion_known) {
      rec.speed = held->speed;
      rec.turn = held->turn;
    }
  } else {
    p = held->pose;
    rec.speed = held->speed;
    rec.turn = held->turn;
    rec.motion_known = held->motion_known;
    rec.stream = held->stream;
    const auto read = read_mode(r);
    if (!read) return StateDecode::malformed;
    const Mode mode = *read;
    if (mode == moved && !held->motion_known) return StateDecode::lost_base;
    if (mode != unchanged) {
      if (mode >= new_motion) {
        rec.speed = get_whole(r);
        rec.turn = get_whole(r);
        rec.motion_known = true;
        if (std::abs(std::int64_t(rec.speed)) > motion_limit || std::abs(std::int64_t(rec.turn)) > motion_limit)
          return StateDecode::malformed;
      }
      const std::int64_t steps = stamp - held->stamp;
      if (mode == new_motion_and_height) {
        const int w = int_widths[r.get(int_code_bits)];
        const std::int64_t z = nearest(held->pose.z, r.get(w), w);
        if (!position_in_range(z)) return StateDecode::malformed;
        p.z = static_cast<std::int32_t>(z);
      }
      int w = 0;  // of x and y
      if (p.planar) {
        const std::uint64_t pair = r.get(pose_code_bits);
        const int turn_width = pair == other_widths ? pose_widths[r.get(pose_code_bits)] : usual_widths[pair][0];
        w = pair == other_widths ? pose_widths[r.get(pose_code_bits)] : usual_widths[pair][1];
        p.angle = static_cast<std::uint16_t>(
            nearest(predicted_angle(*held, steps, rec.turn), r.get(turn_width), turn_width) & (angle_steps - 1));
      } else {
        w = pose_widths[r.get(pose_code_bits)];
        if (!r.get_bit())
          for (auto& c : p.quat) c = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.get(16)));
      }
      std::int64_t px = 0, py = 0;
      predicted_position(*held, steps, rec.speed, p.angle, px, py);
      const std::int64_t x = nearest(px, r.get(w), w);
      const std::int64_t y = nearest(py, r.get(w), w);
      if (!position_in_range(x) || !position_in_range(y)) return StateDecode::malformed;
      p.x = static_cast<std::int32_t>(x);
      p.y = static_cast<std::int32_t>(y);
    }
  }
  const bool with_stream = r.get_bit();
  if (!r.ok()) return StateDecode::malformed;
  if (with_stream)
    out.stream_bit = r.position();
  else if (!r.at_end())
    return StateDecode::malformed;  // bits left over
  return StateDecode::applied;
}

}  // namespace bb::net_detail
