#pragma once
// Internal to platform/net: signed integers as zig-zag varints (7 bits a byte), so that small
// magnitudes of either sign stay short. Used by both state encoders (pose and stream values).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bb::net_detail {

inline std::uint32_t zigzag32(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}

inline void put_varint(std::vector<std::uint8_t>& out, std::int32_t v) {
  std::uint32_t z = zigzag32(v);
  do {
    const std::uint8_t b = z & 0x7f;
    z >>= 7;
    out.push_back(static_cast<std::uint8_t>(b | (z ? 0x80 : 0)));
  } while (z);
}

inline std::size_t varint_size(std::int32_t v) {
  std::uint32_t z = zigzag32(v);
  std::size_t n = 1;
  while (z >= 0x80) {
    z >>= 7;
    ++n;
  }
  return n;
}

}  // namespace bb::net_detail
