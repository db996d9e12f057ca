#pragma once
// The state stream of one networked object: the owner writes values in a fixed order, every other
// device reads them back in the same order. A bool takes a bit, a float its 32 bits, a 32-bit
// integer a 4-bit width and as many bits as its zig-zag form needs (small magnitudes smallest).
// One object's stream holds at most max_bits that way; writes past that are dropped and the
// stream reports overflowed().
//
// In an update written against the states a receiver may hold (state_payload.hpp), a value that
// all of them share takes one bit, and an integer that changed travels as the low bits that lead
// back to it from any of them: an aim angle that moves a little takes a few bits.
//
// Reading past the end (the two sides disagree on the order or count) yields false / 0 / 0.0f and
// marks the stream as failed().

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bb {

namespace net_detail {
class BitWriter;
}

class StateStream {
 public:
  static constexpr std::size_t max_bits = 312;

  // One value as written: its kind and its 32 bits (an int32's two's complement, a float's IEEE
  // bits).
  struct Value {
    enum class Kind : std::uint8_t { boolean, integer, real };
    Kind kind = Kind::boolean;
    std::uint32_t bits = 0;
    bool operator==(const Value&) const = default;
  };

  // A stream being written (the owner's side).
  StateStream() = default;
  // A stream being read from the bits of an update, from bit `first_bit` of `bytes` up to
  // `end_bit`: written whole, or against `reference` (the values of the state the receiver holds).
  StateStream(std::span<const std::uint8_t> bytes, std::size_t first_bit, std::size_t end_bit, bool whole,
              std::span<const Value> reference);

  bool is_writing() const { return writing_; }
  bool is_reading() const { return !writing_; }

  void write(bool v);
  void write(std::int32_t v);
  void write(float v);

  bool read_bool();
  std::int32_t read_int32();
  float read_float();

  // Writes or reads, whichever this stream does: one line per field serves both sides.
  void serialize(bool& v) { writing_ ? write(v) : void(v = read_bool()); }
  void serialize(std::int32_t& v) { writing_ ? write(v) : void(v = read_int32()); }
  void serialize(float& v) { writing_ ? write(v) : void(v = read_float()); }

  bool overflowed() const { return overflowed_; }
  bool failed() const { return failed_; }
  // Nothing written.
  bool empty() const { return values_.empty(); }
  // The values written, or read so far.
  const std::vector<Value>& values() const { return values_; }

  // Internal to platform/net (state_payload.cpp): appends `values` written whole, or, when
  // `references` are given, against every one of them (a receiver holds one; each has the kinds
  // of `values` in the same order). The reading constructor above reads them back.
  static void encode(std::span<const Value> values, std::span<const std::span<const Value>> references,
                     net_detail::BitWriter& out);

 private:
  bool writing_ = true;
  bool overflowed_ = false;
  bool failed_ = false;
  std::size_t whole_bits_ = 0;  // the written values' size written whole
  std::vector<Value> values_;
  // Reading:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_ = 0;
  std::size_t end_bit_ = 0;
  bool whole_ = true;
  std::vector<Value> reference_;
};

}  // namespace bb
