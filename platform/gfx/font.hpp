#pragma once
// Text metrics and layout of a TrueType font. Works without a GPU (layout and measuring in
// headless runs); glyph pictures are rasterised by the graphics context when text is drawn.
//
// Sizes are pixel sizes of the em square. Text is UTF-8; '\n' starts a new line. Positions are
// pixels from the top-left of the text block, y down.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/math.hpp"

namespace bb {

class Font {
 public:
  // Loads a font file; throws std::runtime_error when it cannot be read or parsed.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The user-interface font (DejaVu Sans), loaded once per process and never changed.
  static const Font& default_font();

  float line_height(float size_px) const;  // distance between baselines
  float ascent(float size_px) const;       // baseline below the line's top
  // Width of the widest line and height of all lines (line count times line height).
  Vec2 measure(std::string_view text, float size_px) const;
  // x of the caret placed before the byte `index` (clamped; counted on the caret's own line).
  float caret_x(std::string_view text, std::size_t index, float size_px) const;
  // Byte index of the caret position nearest to x on a single line of text.
  std::size_t index_at(std::string_view line, float x, float size_px) const;

  // For the glyph rasteriser inside platform/gfx.
  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Decodes one UTF-8 code point at text[i] and advances i; malformed bytes decode as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i);

}  // namespace bb
