/*
 * Packs a design into bytes, appends a checksum and writes the result as URL-safe text; decoding
 * undoes these steps in reverse order. The text's version tag is compared before the characters
 * are unpacked, and the checksum before any block is read. Both directions give up at the first
 * problem, so a caller gets a whole design or null, never part of one.
 */
#include "editor/share_code.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace boxbots::share_code {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Bitwise CRC-32, lowest bit first. Subtracting the low bit from zero gives a mask of all ones or
// all zeros, so the polynomial is applied only when that bit was set.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Fewer than 6 bits wait between bytes, so old bits shifted off the top of acc are already
// written. The last bits are padded with zeros on the right: the single byte 0xff becomes 63 and
// 48, "_w".
std::string to_base64url(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += alphabet[(acc >> bits) & 63u];
    }
  }
  if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63u];
  return out;
}

std::optional<std::vector<std::uint8_t>> from_base64url(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const auto at = alphabet.find(ch);
    if (at == std::string_view::npos) return std::nullopt;
    // At most 7 bits are still pending here, so 24 bits keep all that matter.
    acc = ((acc << 6) | static_cast<std::uint32_t>(at)) & 0xffffffu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xffu));
    }
  }
  // A whole code never leaves a partial character of 6 bits or more, nor stray set bits.
  if (bits >= 6 || (acc & ((1u << bits) - 1u)) != 0) return std::nullopt;
  return out;
}

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> encode(const std::vector<design::StoredBlock>& blocks, std::string* error) {
  if (blocks.size() > 255) {
    fail(error, "too many blocks for a code");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(blocks.size())};
  for (const design::StoredBlock& b : blocks) {
    if (b.name.size() > 255) {
      fail(error, "a part name is too long for a code");
      return std::nullopt;
    }
    const long x = std::lround(b.position.x);
    const long y = std::lround(b.position.y);
    // Checked after rounding: 127.4 passes as 127, while 127.5 becomes 128 and is refused.
    if (x < -128 || x > 127 || y < -128 || y > 127) {
      fail(error, "a block lies too far out for a code");
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(b.name.size()));
    bytes.insert(bytes.end(), b.name.begin(), b.name.end());
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(x)));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(y)));
    // The remainder of a negative number is negative in C++, hence the added 4: -90 degrees gives
    // -1, then 3, which decodes as 270.
    const long quarters = ((std::lround(b.euler.z / 90.0f) % 4) + 4) % 4;
    bytes.push_back(static_cast<std::uint8_t>(quarters));
  }
  const std::uint32_t crc = crc32(bytes);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
  return std::string(prefix) + std::to_string(version) + "." + to_base64url(bytes);
}

std::optional<std::vector<design::StoredBlock>> decode(std::string_view text, std::string* error) {
  text = trimmed(text);
  const auto dot = text.find('.');
  if (text.substr(0, prefix.size()) != prefix || dot == std::string_view::npos) {
    fail(error, "not a robot code");
    return std::nullopt;
  }
  // The prefix holds no dot, so dot is at or past its end and the length cannot wrap.
  const std::string_view tag = text.substr(prefix.size(), dot - prefix.size());
  if (tag != std::to_string(version)) {
    fail(error, "a code from another version of the game");
    return std::nullopt;
  }
  const auto bytes = from_base64url(text.substr(dot + 1));
  // Six bytes is the code of an empty design: version, count and four checksum bytes.
  if (!bytes || bytes->size() < 6) {
    fail(error, "the code is damaged");
    return std::nullopt;
  }
  const std::vector<std::uint8_t> body(bytes->begin(), bytes->end() - 4);
  std::uint32_t stored = 0;
  for (int k = 0; k < 4; ++k)
    stored |= static_cast<std::uint32_t>((*bytes)[body.size() + static_cast<std::size_t>(k)]) << (8 * k);
  if (crc32(body) != stored) {
    fail(error, "the code is damaged");
    return std::nullopt;
  }
  if (body[0] != version) {
    fail(error, "a code from another version of the game");
    return std::nullopt;
  }
  std::vector<design::StoredBlock> blocks;
  std::size_t at = 2;
  for (int i = 0; i < body[1]; ++i) {
    // Needs the length byte, the name and three more bytes (x, y, turn) inside the body. The first
    // test must come first, as it guards the read of body[at].
    if (at >= body.size() || at + 1 + body[at] + 3 > body.size()) {
      fail(error, "the code is damaged");
      return std::nullopt;
    }
    design::StoredBlock b;
    b.index = i;
    const std::size_t length = body[at++];
    b.name.assign(reinterpret_cast<const char*>(body.data() + at), length);
    at += length;
    // The cast to a signed byte restores negatives: 0xff is -1, not 255.
    b.position = bb::Vec3(static_cast<float>(static_cast<std::int8_t>(body[at])),
                          static_cast<float>(static_cast<std::int8_t>(body[at + 1])), 0.0f);
    if (body[at + 2] > 3) {
      fail(error, "the code is damaged");
      return std::nullopt;
    }
    b.euler = bb::Vec3(0.0f, 0.0f, 90.0f * body[at + 2]);
    at += 3;
    blocks.push_back(std::move(b));
  }
  // Bytes left over after the counted blocks mean the count and the contents disagree.
  if (at != body.size()) {
    fail(error, "the code is damaged");
    return std::nullopt;
  }
  return blocks;
}

}  // namespace boxbots::share_code
