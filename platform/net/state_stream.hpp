#pragma once
// The state stream of one networked object: the owner writes values in a fixed order, every other
// device reads them back in the same order. Bools take a byte, 32-bit integers a varint (1..5
// bytes, small magnitudes smallest), floats 4 bytes. One object's stream holds at most
// max_bytes; writes past that are dropped and the stream reports overflowed().
//
// Reading past the end (the two sides disagree on the order or count) yields false / 0 / 0.0f and
// marks the stream as failed().

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bb {

class StateStream {
 public:
  static constexpr std::size_t max_bytes = 40;

  // A stream being written (the owner's side).
  StateStream();
  // A stream being read from bytes the owner wrote.
  explicit StateStream(std::span<const std::uint8_t> bytes);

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
  bool empty() const { return bytes_.empty(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  bool room_for(std::size_t n);
  bool writing_;
  bool overflowed_ = false;
  bool failed_ = false;
  std::vector<std::uint8_t> bytes_;
  std::size_t read_pos_ = 0;
};

}  // namespace bb
