// The desktop icon is the game's own core block: its 64 px rendering from the shipped SVG matches
// the sprite the game paints for the core, pixel by pixel within anti-aliasing differences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gfx/image.hpp"
#include "platform/gfx/internal/sprite_atlas.hpp"

namespace bb {
namespace {

TEST(DesktopIcon, IsTheGamesCoreBlock) {
  const Image icon = read_image(BB_ICON_64);
  ASSERT_EQ(icon.width, 64) << BB_ICON_64;
  ASSERT_EQ(icon.height, 64);
  Image core;
  for (const SpriteArt& art : sprite_art())
    if (art.name == "block/core") {
      core = Image(art.width, art.height);
      art.paint(core);
    }
  ASSERT_EQ(core.width, 64) << "no 64 px sprite block/core";
  ASSERT_EQ(core.height, 64);

  // Premultiplied colour, so that a transparent pixel's colour does not count.
  double sum = 0, worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Color a = icon.pixel(x, y), b = core.pixel(x, y);
      const double d = std::max({std::abs(a.r * a.a - b.r * b.a), std::abs(a.g * a.a - b.g * b.a),
                                 std::abs(a.b * a.a - b.b * b.a), std::abs(a.a - b.a)});
      sum += d;
      worst = std::max(worst, d);
    }
  const double mean = sum / (64 * 64);
  RecordProperty("mean_difference", std::to_string(mean));
  EXPECT_LT(mean, 0.01) << "worst pixel " << worst;
}

}  // namespace
}  // namespace bb
