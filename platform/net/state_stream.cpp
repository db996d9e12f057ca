/*
 * Writes an object's values into two buffers side by side, integers whole in plain_ and as
 * differences from the base in change_, and reads either form back. No type tags are stored, so
 * the reader must ask for the same types in the same order. The size of ints_ serves both sides as
 * the index into base_. Only plain_ is measured against max_bytes; change_ can come out longer.
 */
#include "platform/net/state_stream.hpp"

#include <cstring>

#include "platform/net/zigzag_varint.hpp"

namespace bb {
namespace {

using net_detail::put_varint;
using net_detail::varint_size;

// Wrapping, so that any two integers have a change that adds back exactly.
std::int32_t minus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t plus(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

StateStream::StateStream(std::span<const std::int32_t> base) : writing_(true), base_(base.begin(), base.end()) {}
StateStream::StateStream(std::span<const std::uint8_t> bytes, std::uint8_t head_bits, std::span<const std::int32_t> base)
    : writing_(false), head_(static_cast<std::uint8_t>(head_bits & ((1u << head_bool_count) - 1))),
      base_(base.begin(), base.end()) {
  plain_.bytes.assign(bytes.begin(), bytes.end());
}

bool StateStream::room_for(std::size_t n) {
  if (plain_.bytes.size() + n > max_bytes) {
    overflowed_ = true;
    return false;
  }
  return true;
}

void StateStream::write(bool v) {
  if (!writing_) return;
  if (bools_ < head_bool_count) {
    if (v) head_ = static_cast<std::uint8_t>(head_ | (1u << bools_));
  } else {
    const int bit = (bools_ - head_bool_count) % 8;
    // Only a bool that opens a new byte needs room; the next seven fill bits already reserved. The
    // third bool has bools_ = 2, so bit 0, and the eleventh opens the next byte.
    if (bit == 0 && !room_for(1)) return;
    for (Encoding* e : {&plain_, &change_}) {
      if (bit == 0) {
        // Kept per buffer, because integers of different lengths put the same bool byte at
        // different places.
        e->bit_byte = e->bytes.size();
        e->bytes.push_back(0);
      }
      if (v) e->bytes[e->bit_byte] = static_cast<std::uint8_t>(e->bytes[e->bit_byte] | (1u << bit));
    }
  }
  ++bools_;
  ++values_;
}

void StateStream::write(std::int32_t v) {
  if (!writing_ || !room_for(varint_size(v))) return;
  put_varint(plain_.bytes, v);
  // Over a base of 1000, 1003 becomes 3 and takes one byte instead of two; integers past the
  // base's end go whole.
  put_varint(change_.bytes, ints_.size() < base_.size() ? minus(v, base_[ints_.size()]) : v);
  ints_.push_back(v);
  ++values_;
}

void StateStream::write(float v) {
  if (!writing_ || !room_for(4)) return;
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (Encoding* e : {&plain_, &change_})
    for (int i = 0; i < 4; ++i) e->bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  ++values_;
}

bool StateStream::read_bool() {
  if (writing_) {
    failed_ = true;
    return false;
  }
  bool v = false;
  if (bools_ < head_bool_count) {
    v = (head_ >> bools_) & 1u;
  } else {
    const int bit = (bools_ - head_bool_count) % 8;
    if (bit == 0) {
      if (read_pos_ >= plain_.bytes.size()) {
        failed_ = true;
        return false;
      }
      plain_.bit_byte = read_pos_++;
    }
    v = (plain_.bytes[plain_.bit_byte] >> bit) & 1u;
  }
  ++bools_;
  ++values_;
  return v;
}

std::int32_t StateStream::read_int32() {
  std::uint32_t z = 0;
  // Five groups of 7 bits cover 32; a fifth byte that still has its high bit set ends in failure.
  for (int shift = 0; shift < 35; shift += 7) {
    if (writing_ || read_pos_ >= plain_.bytes.size()) break;
    const std::uint8_t b = plain_.bytes[read_pos_++];
    z |= static_cast<std::uint32_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) {
      // Undoes the zig-zag: z = 5 gives 2 ^ 0xffffffff = -3, z = 6 gives 3.
      std::int32_t v = static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
      if (ints_.size() < base_.size()) v = plus(v, base_[ints_.size()]);
      ints_.push_back(v);
      ++values_;
      return v;
    }
  }
  failed_ = true;
  return 0;
}

float StateStream::read_float() {
  // read_pos_ never passes the size, so the subtraction cannot wrap.
  if (writing_ || plain_.bytes.size() - read_pos_ < 4) {
    failed_ = true;
    return 0.0f;
  }
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(plain_.bytes[read_pos_++]) << (8 * i);
  float v;
  std::memcpy(&v, &u, 4);
  ++values_;
  return v;
}

}  // namespace bb
