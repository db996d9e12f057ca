#include "platform/gfx/font.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace bb::test {
namespace {

const Font& font() { return Font::default_font(); }

TEST(FontTest, MeasuresLinesAndScalesWithSize) {
  Vec2 one = font().measure("Hello", 20);
  Vec2 two = font().measure("Hello\nHello", 20);
  Vec2 big = font().measure("Hello", 40);
  EXPECT_GT(one.x, 30.0f);
  // The width is that of the widest line, not the sum, while the height grows with each line.
  EXPECT_FLOAT_EQ(two.x, one.x);
  EXPECT_FLOAT_EQ(two.y, 2.0f * one.y);
  EXPECT_NEAR(big.x, 2.0f * one.x, 1.0f);
  EXPECT_EQ(font().measure("", 20), Vec2(0.0f));
  EXPECT_GT(font().measure("WWW", 20).x, font().measure("iii", 20).x);
}

TEST(FontTest, CaretPositionsAndHitIndexAgree) {
  const std::string text = "Robot 7";
  // Starts below zero so that the first caret, at the left edge, passes the strict comparison.
  float prev = -1.0f;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    float x = font().caret_x(text, i, 18);
    EXPECT_GT(x, prev) << i;
    prev = x;
    // Clicking just right of each caret position lands on it.
    EXPECT_EQ(font().index_at(text, x + 0.5f, 18), i) << i;
  }
  EXPECT_EQ(font().index_at(text, -10.0f, 18), 0u);
  EXPECT_EQ(font().index_at(text, 1e6f, 18), text.size());
  // An index past the end is treated as the end of the text.
  EXPECT_FLOAT_EQ(font().caret_x(text, 100, 18), font().caret_x(text, text.size(), 18));
}

TEST(FontTest, CaretCountsOnItsOwnLine) {
  // Index 4 is just after the newline, so x starts again at 0. Index 6 is two characters into that
  // second line.
  EXPECT_FLOAT_EQ(font().caret_x("abc\nab", 4, 18), 0.0f);
  EXPECT_FLOAT_EQ(font().caret_x("abc\nab", 6, 18), font().caret_x("ab", 2, 18));
}

TEST(FontTest, DecodesUtf8AndReplacesMalformedBytes) {
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  };
  const Case cases[] = {
      {"A", {U'A'}},
      {"\xc3\xa9", {0xE9}},             // é
      {"\xe2\x82\xac", {0x20AC}},       // €
      {"\xf0\x9f\x98\x80", {0x1F600}},  // four bytes
      {"\xc3", {0xFFFD}},               // cut short
      {"\xff"
       "A",
       {0xFFFD, U'A'}},                          // invalid lead byte
      {"\xe2\x28\xa1", {0xFFFD, U'(', 0xFFFD}},  // bad continuation
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    std::size_t i = 0;
    while (i < c.text.size()) got.push_back(next_code_point(c.text, i));
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(FontTest, MissingFileThrows) { EXPECT_THROW(Font("/nonexistent/font.ttf"), std::runtime_error); }

}  // namespace
}  // namespace bb::test
