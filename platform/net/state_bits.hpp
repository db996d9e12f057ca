#pragma once
// Internal to platform/net: the bit-level pieces of a state update (state_payload.hpp) and of its
// stream values (state_stream.hpp). Fields are written most significant bit first; an update
// travels as its exact number of bits (net::StateEntry), in bytes whose last is padded with zeros.
//
// A value sent against a reference travels as its lowest w bits: the receiver takes the value with
// those bits that lies nearest its own reference (from 2^(w-1) below to 2^(w-1) - 1 above), so
// the update decodes against any reference that close, whichever one a receiver holds. w = 0
// means the value is the reference itself.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bb::net_detail {

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), start_(out.size()) {}
  // The low `bits` (0..64) of v.
  void put(std::uint64_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((v >> i) & 1) out_.back() = static_cast<std::uint8_t>(out_.back() | (0x80u >> (used_ % 8)));
      ++used_;
    }
  }
  void put_bit(bool v) { put(v ? 1 : 0, 1); }
  std::size_t bits() const { return used_; }
  std::size_t bytes() const { return out_.size() - start_; }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_;
  std::size_t used_ = 0;
};

class BitReader {
 public:
  // The bits of `bytes` from `bit` up to `end` (at most all of them).
  explicit BitReader(std::span<const std::uint8_t> bytes, std::size_t bit = 0, std::size_t end = SIZE_MAX)
      : bytes_(bytes), pos_(bit), end_(std::min(end, bytes.size() * 8)) {}
  // Reading past the end yields zeros and clears ok().
  std::uint64_t get(int bits) {
    std::uint64_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (pos_ >= end_) {
        ok_ = false;
        return 0;
      }
      v = v << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
      ++pos_;
    }
    return v;
  }
  bool get_bit() { return get(1) != 0; }
  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t end() const { return end_; }
  bool at_end() const { return pos_ == end_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
  std::size_t end_;
  bool ok_ = true;
};

inline std::uint32_t zigzag(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
inline std::int32_t unzigzag(std::uint32_t z) { return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1)); }

// Widths of whole or low-bit integers, picked by a 4-bit code.
inline constexpr std::array<int, 16> int_widths{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32};
// Widths of a stream integer's low bits, picked by a 3-bit code (32: the value itself).
inline constexpr std::array<int, 8> low_widths{2, 3, 4, 5, 6, 7, 10, 32};
// Widths of the pose's low bits, picked by a 3-bit code.
inline constexpr std::array<int, 8> pose_widths{0, 1, 2, 3, 4, 6, 8, 11};

// The smallest width of `table` holding `bits` bits, as its code; table.size() when none does.
template <std::size_t N>
constexpr std::size_t width_code(const std::array<int, N>& table, int bits) {
  for (std::size_t c = 0; c < N; ++c)
    if (table[c] >= bits) return c;
  return N;
}

// Bits an unsigned value takes.
inline int bit_length(std::uint64_t v) { return static_cast<int>(std::bit_width(v)); }

// An integer written whole: the code of the smallest width of int_widths that holds it, then its
// zigzag form in that many bits.
inline constexpr int int_code_bits = 4;  // int_widths
inline std::size_t whole_code(std::int32_t v) { return width_code(int_widths, bit_length(zigzag(v))); }
inline std::size_t whole_bits(std::int32_t v) { return int_code_bits + std::size_t(int_widths[whole_code(v)]); }
inline void put_whole(BitWriter& w, std::int32_t v) {
  const std::size_t code = whole_code(v);
  w.put(code, int_code_bits);
  w.put(zigzag(v), int_widths[code]);
}
inline std::int32_t get_whole(BitReader& r) {
  return unzigzag(static_cast<std::uint32_t>(r.get(int_widths[r.get(int_code_bits)])));
}

// The width of low bits that leads back from `reference` to `value` (differences here are exact:
// callers work in 64 bits).
inline int lsb_width(std::int64_t value, std::int64_t reference) {
  const std::int64_t d = value - reference;
  if (d == 0) return 0;
  // d in [-2^(w-1), 2^(w-1) - 1]
  return d > 0 ? bit_length(static_cast<std::uint64_t>(d)) + 1 : bit_length(static_cast<std::uint64_t>(-d - 1)) + 1;
}

// The value whose low w bits are `low` nearest `reference` (see above).
inline std::int64_t nearest(std::int64_t reference, std::uint64_t low, int w) {
  if (w == 0) return reference;
  const std::int64_t span = std::int64_t{1} << w;
  const std::int64_t base = reference - span / 2;
  std::int64_t r = (static_cast<std::int64_t>(low & static_cast<std::uint64_t>(span - 1)) - base) % span;
  if (r < 0) r += span;
  return base + r;
}

// Rounds num / den (den > 0) to the nearest integer, halves away from zero: the same on every
// machine, so that both ends of a link predict the same value.
inline std::int64_t div_round(std::int64_t num, std::int64_t den) {
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

}  // namespace bb::net_detail
