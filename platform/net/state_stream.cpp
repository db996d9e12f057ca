#include "platform/net/state_stream.hpp"

#include <cstring>

namespace bb {

StateStream::StateStream() : writing_(true) {}
StateStream::StateStream(std::span<const std::uint8_t> bytes) : writing_(false), bytes_(bytes.begin(), bytes.end()) {}

bool StateStream::room_for(std::size_t n) {
  if (bytes_.size() + n > max_bytes) {
    overflowed_ = true;
    return false;
  }
  return true;
}

void StateStream::write(bool v) {
  if (writing_ && room_for(1)) bytes_.push_back(v ? 1 : 0);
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
  if (room_for(n)) bytes_.insert(bytes_.end(), tmp, tmp + n);
}

void StateStream::write(float v) {
  if (!writing_ || !room_for(4)) return;
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

bool StateStream::read_bool() {
  if (writing_ || read_pos_ >= bytes_.size() || bytes_[read_pos_] > 1) {
    failed_ = true;
    return false;
  }
  return bytes_[read_pos_++] == 1;
}

std::int32_t StateStream::read_int32() {
  std::uint32_t z = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (writing_ || read_pos_ >= bytes_.size()) break;
    const std::uint8_t b = bytes_[read_pos_++];
    z |= static_cast<std::uint32_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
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
  return v;
}

}  // namespace bb
