#include "platform/net/state_stream.hpp"

#include <cstring>

namespace bb {

StateStream::StateStream() : writing_(true) {}
StateStream::StateStream(std::span<const std::uint8_t> bytes, std::uint8_t head_bits)
    : writing_(false), head_(static_cast<std::uint8_t>(head_bits & ((1u << head_bool_count) - 1))),
      bytes_(bytes.begin(), bytes.end()) {}

bool StateStream::room_for(std::size_t n) {
  if (bytes_.size() + n > max_bytes) {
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
    if (bit == 0) {
      if (!room_for(1)) return;
      bit_byte_ = bytes_.size();
      bytes_.push_back(0);
    }
    if (v) bytes_[bit_byte_] = static_cast<std::uint8_t>(bytes_[bit_byte_] | (1u << bit));
  }
  ++bools_;
  ++values_;
}

void StateStream::write(std::int32_t v) {
  if (!writing_) return;
  // Zig-zag, then 7 bits a byte, so that small magnitudes of either sign stay short.
  std::uint32_t z = (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
  std::uint8_t tmp[5];
  std::size_t n = 0;
  do {
    std::uint8_t b = z & 0x7f;
    z >>= 7;
    tmp[n++] = static_cast<std::uint8_t>(b | (z ? 0x80 : 0));
  } while (z);
  if (!room_for(n)) return;
  bytes_.insert(bytes_.end(), tmp, tmp + n);
  ++values_;
}

void StateStream::write(float v) {
  if (!writing_ || !room_for(4)) return;
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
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
      if (read_pos_ >= bytes_.size()) {
        failed_ = true;
        return false;
      }
      bit_byte_ = read_pos_++;
    }
    v = (bytes_[bit_byte_] >> bit) & 1u;
  }
  ++bools_;
  ++values_;
  return v;
}

std::int32_t StateStream::read_int32() {
  std::uint32_t z = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (writing_ || read_pos_ >= bytes_.size()) break;
    const std::uint8_t b = bytes_[read_pos_++];
    z |= static_cast<std::uint32_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) {
      ++values_;
      return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
    }
  }
  failed_ = true;
  return 0;
}

float StateStream::read_float() {
  if (writing_ || bytes_.size() - read_pos_ < 4) {
    failed_ = true;
    return 0.0f;
  }
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes_[read_pos_++]) << (8 * i);
  float v;
  std::memcpy(&v, &u, 4);
  ++values_;
  return v;
}

}  // namespace bb
