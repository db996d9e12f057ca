#pragma once
// The state stream of one networked object: the owner writes values in a fixed order, every other
// device reads them back in the same order. 32-bit integers take a varint (1..5 bytes, small
// magnitudes smallest), floats 4 bytes. Bools take a bit: the first head_bool_count of them ride
// in the head bits (the update's header byte has room for them), later ones are packed 8 to a
// byte, the byte placed where the first bool of its eight is written. One object's stream holds
// at most max_bytes; writes past that are dropped and the stream reports overflowed().
//
// Integers may be sent as changes: a stream written over a base (the integers of the stream last
// sent) also encodes each integer as its difference from the base's integer at the same place,
// and the reader given the same base adds it back. An aim angle that moves a little each update
// then takes a byte.
//
// Reading past the end (the two sides disagree on the order or count) yields false / 0 / 0.0f and
// marks the stream as failed(); a head bool the owner did not write reads as false.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bb {

class StateStream {
 public:
  static constexpr std::size_t max_bytes = 39;
  static constexpr int head_bool_count = 2;

  // A stream being written (the owner's side), over the integers of a base stream when given.
  explicit StateStream(std::span<const std::int32_t> base = {});
  // A stream being read from the head bits and bytes the owner wrote (over `base` when the owner
  // wrote changes).
  StateStream(std::span<const std::uint8_t> bytes, std::uint8_t head_bits, std::span<const std::int32_t> base = {});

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
  // Nothing written (a written stream of bools only has no bytes but is not empty).
  bool empty() const { return values_ == 0; }
  // The values as written, integers whole.
  const std::vector<std::uint8_t>& bytes() const { return plain_.bytes; }
  // The same values with integers as changes from the base (bytes() when there is no base).
  const std::vector<std::uint8_t>& change_bytes() const { return change_.bytes; }
  // The first head_bool_count bools, bit i for the i-th.
  std::uint8_t head_bits() const { return head_; }
  // The integers written or read so far, whole: the base of the next stream.
  const std::vector<std::int32_t>& ints() const { return ints_; }
  // The same values (not the same encoding).
  bool operator==(const StateStream& other) const { return head_ == other.head_ && plain_.bytes == other.plain_.bytes; }

 private:
  struct Encoding {
    std::vector<std::uint8_t> bytes;
    std::size_t bit_byte = 0;  // where the current eight packed bools live
  };
  bool room_for(std::size_t n);
  bool writing_;
  bool overflowed_ = false;
  bool failed_ = false;
  std::uint8_t head_ = 0;
  Encoding plain_;
  Encoding change_;
  std::vector<std::int32_t> base_;
  std::vector<std::int32_t> ints_;
  std::size_t values_ = 0;  // values written or read
  std::size_t read_pos_ = 0;
  int bools_ = 0;           // bools written or read
};

}  // namespace bb
