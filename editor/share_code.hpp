#pragma once
// Share codes: a design as short text a player can paste elsewhere and import again.
//
// "BB1." followed by base64url (no padding) of: version byte 1, block count, then per block the
// template name (length byte, bytes), x and y (signed bytes, whole units relative to the part
// container) and the quarter turns about z (0..3), and last a CRC-32 of everything before it
// (4 bytes, little-endian). Positions and turns are what the editor's grid and Rotate give;
// the code keeps no other angles.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/design_record.hpp"

namespace boxbots::share_code {

inline constexpr std::string_view prefix = "BB";
inline constexpr int version = 1;

// Null (with `error` set) for a design the code cannot carry: a name longer than 255 bytes,
// more than 255 blocks, or a position outside -128..127.
std::optional<std::string> encode(const std::vector<design::StoredBlock>& blocks, std::string* error = nullptr);

// The blocks of a code (white space around it is ignored), positions whole, z angles 0, 90,
// 180 or 270. Null with `error` saying what is wrong: not a code of this game, a code of
// another version, or a damaged code (characters, length or checksum).
std::optional<std::vector<design::StoredBlock>> decode(std::string_view text, std::string* error = nullptr);

}  // namespace boxbots::share_code
