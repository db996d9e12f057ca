#pragma once
// What the glyph rasteriser needs of a Font. Private to platform/gfx.

#include <stb_truetype.h>

#include <vector>

#include "platform/gfx/font.hpp"

namespace bb {

struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, line_gap = 0;  // font units

  float scale(float size_px) const { return stbtt_ScaleForMappingEmToPixels(&info, size_px); }
  // Advance of `cp` followed by `next` (kerning included), in pixels at `size_px`.
  float advance(char32_t cp, char32_t next, float size_px) const;
};

}  // namespace bb
