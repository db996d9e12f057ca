/*
 * Reads a TrueType file into memory and computes text metrics from it through stb_truetype.
 * Measuring, caret placement and hit testing walk the text with next_code_point and add up
 * Font::Impl::advance, the same two functions Canvas2D::draw_text uses to move its pen. A change
 * to either therefore shifts drawn text and layout together.
 */
#include "platform/gfx/font.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/gfx/internal/font_impl.hpp"

namespace bb {

namespace {
constexpr const char* default_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char32_t replacement = 0xFFFD;
}  // namespace

// The lead byte tells how many continuation bytes follow. Needs i < text.size(), and moves i
// forward by at least one byte, so loops over the text end even on malformed input.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) {
    ++i;
    return replacement;
  }
  // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F leaves 2;
  // the next bytes make it 0x82, then 0x20AC.
  char32_t cp = extra == 0 ? b0 : (b0 & (0x3F >> extra));
  std::size_t start = i++;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
      // Drops only the lead byte of a broken sequence, so a valid character right after it is not
      // swallowed.
      i = start + 1;
      return replacement;
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return cp;
}

// Adds advance and kerning in font units, then scales to pixels. A next of 0 means no following
// character and skips kerning.
float Font::Impl::advance(char32_t cp, char32_t next, float size_px) const {
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
  int kern = next ? stbtt_GetCodepointKernAdvance(&info, static_cast<int>(cp), static_cast<int>(next)) : 0;
  return static_cast<float>(adv + kern) * scale(size_px);
}

Font::Font(const std::string& path) : impl_(std::make_unique<Impl>()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open font " + path);
  impl_->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // stb_truetype keeps a pointer to these bytes instead of a copy, so data must stay unchanged for
  // as long as info is used.
  if (impl_->data.empty() ||
      !stbtt_InitFont(&impl_->info, impl_->data.data(), stbtt_GetFontOffsetForIndex(impl_->data.data(), 0)))
    throw std::runtime_error("cannot parse font " + path);
  stbtt_GetFontVMetrics(&impl_->info, &impl_->ascent, &impl_->descent, &impl_->line_gap);
}

Font::~Font() = default;

// Loaded at the first call. If loading throws, the static stays unbuilt and the next call tries
// again.
const Font& Font::default_font() {
  static const Font font(default_font_path);
  return font;
}

float Font::line_height(float size_px) const {
  // descent is negative below the baseline, so subtracting it adds to the height.
  return static_cast<float>(impl_->ascent - impl_->descent + impl_->line_gap) * impl_->scale(size_px);
}

float Font::ascent(float size_px) const { return static_cast<float>(impl_->ascent) * impl_->scale(size_px); }

Vec2 Font::measure(std::string_view text, float size_px) const {
  float widest = 0.0f, x = 0.0f;
  // Empty text has no lines and so no height, while "a\n" counts as two.
  int lines = text.empty() ? 0 : 1;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = next_code_point(text, i);
    if (cp == U'\n') {
      widest = std::max(widest, x);
      x = 0.0f;
      ++lines;
      continue;
    }
    std::size_t j = i;
    char32_t next = j < text.size() ? next_code_point(text, j) : 0;
    x += impl_->advance(cp, next == U'\n' ? 0 : next, size_px);
  }
  widest = std::max(widest, x);
  return {widest, static_cast<float>(lines) * line_height(size_px)};
}

float Font::caret_x(std::string_view text, std::size_t index, float size_px) const {
  index = std::min(index, text.size());
  // Searches strictly before the caret. In "ab\ncd", index 3 finds the newline at 2 and starts at
  // 3, while index 2 still belongs to the first line.
  std::size_t line_start = text.rfind('\n', index == 0 ? 0 : index - 1);
  line_start = (line_start == std::string_view::npos || line_start >= index) ? 0 : line_start + 1;
  float x = 0.0f;
  std::size_t i = line_start;
  while (i < index) {
    char32_t cp = next_code_point(text, i);
    std::size_t j = i;
    char32_t next = (i < index && j < text.size()) ? next_code_point(text, j) : 0;
    x += impl_->advance(cp, next, size_px);
  }
  return x;
}

std::size_t Font::index_at(std::string_view line, float x, float size_px) const {
  float pos = 0.0f;
  std::size_t i = 0;
  while (i < line.size() && line[i] != '\n') {
    std::size_t before = i;
    char32_t cp = next_code_point(line, i);
    std::size_t j = i;
    char32_t next = j < line.size() ? next_code_point(line, j) : 0;
    float adv = impl_->advance(cp, next, size_px);
    // The middle of a character decides the side. With advances of 10, x = 14 gives the caret
    // before the second character and x = 16 the one after it.
    if (x < pos + adv * 0.5f) return before;
    pos += adv;
  }
  return i;
}

}  // namespace bb
