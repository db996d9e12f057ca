// The game's sprite art, painted in code from signed-distance shapes so that it is crisp and
// anti-aliased at any atlas size. One palette: cool steel bodies, warm gold for the core and for
// things that give points, orange for heat (jets, shots, explosions), cyan for energy.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx/internal/sprite_atlas.hpp"

namespace bb {

namespace {

Color hex(std::uint32_t rgb, float a = 1.0f) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}

namespace palette {
// hex() is not constexpr, so these colours may be set only during static initialisation. The
// painters read them and must not be run from another file's static initialiser.
const Color outline = hex(0x161b22);
const Color steel_dark = hex(0x3b4552);
const Color steel = hex(0x637184);
const Color steel_light = hex(0x9aa8b9);
const Color steel_shine = hex(0xc9d4e0);
const Color gunmetal = hex(0x2c333d);
const Color gold = hex(0xf4b63a);
const Color gold_dark = hex(0xb97a1c);
const Color orange = hex(0xf07a2a);
const Color heat = hex(0xffd27a);
const Color cyan = hex(0x62e4ff);
const Color cyan_dark = hex(0x1f7f9e);
const Color red = hex(0xe0504a);
const Color green = hex(0x6dd35c);
const Color purple = hex(0xa46df0);
const Color floor = hex(0x20262f);
const Color floor_line = hex(0x2c3440);
}  // namespace palette

// Alpha is blended along with the colour. Because t is clamped, the result never goes past either
// end.
Color lerp(Color a, Color b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Signed distances in pixels; negative inside.
float sd_box(Vec2 p, Vec2 center, Vec2 half, float radius) {
  // The box is shrunk by the radius and the distance then reduced by it, which rounds the corners.
  // With half size 10, radius 2 and a point 13 to the right of the centre, q is (5, -8) and the
  // result is 5 + 0 - 2 = 3 pixels outside.
  Vec2 q = glm::abs(p - center) - half + Vec2(radius);
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}
float sd_circle(Vec2 p, Vec2 center, float r) { return glm::length(p - center) - r; }
float sd_segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  // h is the nearest place on the line from a (0) to b (1). Clamping it gives the stroke round
  // ends. The two points must differ, or this divides by zero. r is half the stroke's width.
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// Paints onto a sprite image with "over" blending.
class Painter {
 public:
  // Keeps a reference, so the image must outlive the painter. Shapes are blended in call order,
  // later ones over earlier ones.
  explicit Painter(Image& img) : img_(img) {}
  Vec2 size() const { return {static_cast<float>(img_.width), static_cast<float>(img_.height)}; }
  Vec2 center() const { return size() * 0.5f; }

  // colour(p) gives the colour at pixel p; sd(p) the shape.
  template <class Sd, class Col>
  void shade(Sd sd, Col colour) {
    for (int y = 0; y < img_.height; ++y)
      for (int x = 0; x < img_.width; ++x) {
        // Shapes are sampled at pixel centres, hence the half.
        Vec2 p{x + 0.5f, y + 0.5f};
        // Turns distance into a one-pixel soft edge: -0.5 or less is fully covered, 0 is half
        // covered and +0.5 or more is left untouched.
        float cover = std::clamp(0.5f - sd(p), 0.0f, 1.0f);
        if (cover <= 0.0f) continue;
        Color c = colour(p);
        c.a *= cover;
        blend(x, y, c);
      }
  }
  template <class Sd>
  void fill(Sd sd, Color c) {
    shade(sd, [c](Vec2) { return c; });
  }
  // Vertical gradient over the image height.
  template <class Sd>
  void fill_v(Sd sd, Color top, Color bottom) {
    // The gradient spans the whole image, not the shape, so a small shape shows only the middle
    // part of the two colours.
    float h = size().y;
    shade(sd, [=](Vec2 p) { return lerp(top, bottom, p.y / h); });
  }
  // A soft round glow: alpha falls from the centre to radius r.
  void glow(Vec2 c, float r, Color col, float power = 2.0f) {
    for (int y = 0; y < img_.height; ++y)
      for (int x = 0; x < img_.width; ++x) {
        // Distance as a fraction of r, which must be positive. Halfway out with power 2 the alpha
        // is 0.25 of the given one; a higher power pulls the glow towards its centre.
        float d = glm::length(Vec2{x + 0.5f, y + 0.5f} - c) / r;
        if (d >= 1.0f) continue;
        Color k = col;
        k.a *= std::pow(1.0f - d, power);
        blend(x, y, k);
      }
  }

 private:
  // Colours are stored without alpha multiplied in, so the mix is divided by the combined alpha.
  // White at alpha 0.5 over opaque black gives alpha 1 and grey 0.5. The test for zero alpha
  // avoids dividing by it.
  void blend(int x, int y, Color c) {
    Color d = img_.pixel(x, y);
    float a = c.a + d.a * (1.0f - c.a);
    Vec3 rgb = a > 0.0f ? (Vec3(c) * c.a + Vec3(d) * d.a * (1.0f - c.a)) / a : Vec3(0.0f);
    img_.set_pixel(x, y, Color(rgb, a));
  }
  Image& img_;
};

// This and the next three helpers capture by value, so the returned shape stays valid after its
// arguments are gone.
auto box_sd(Vec2 c, Vec2 half, float r) {
  return [=](Vec2 p) { return sd_box(p, c, half, r); };
}
auto circle_sd(Vec2 c, float r) {
  return [=](Vec2 p) { return sd_circle(p, c, r); };
}
// Taking the absolute distance turns the disc into a band around its edge; t is half its
// thickness. Radius 60 with t 3 covers radii 57 to 63.
auto ring_sd(Vec2 c, float r, float t) {
  return [=](Vec2 p) { return std::abs(sd_circle(p, c, r)) - t; };
}
auto segment_sd(Vec2 a, Vec2 b, float r) {
  return [=](Vec2 p) { return sd_segment(p, a, b, r); };
}

// The shared block body: dark rim, bevelled face lit from the top-left.
void block_body(Painter& pt, Color face_top, Color face_bottom, float inset = 2.0f) {
  // For a 64-pixel block and inset 2 the half size is 30, leaving 2 pixels free on each side.
  Vec2 c = pt.center(), h = c - Vec2(inset);
  pt.fill(box_sd(c, h, 9.0f), palette::outline);
  // Shrinking by 3 leaves that much of the outline visible as the rim; the corner radius drops
  // with it from 9 to 7.
  pt.fill_v(box_sd(c, h - Vec2(3.0f), 7.0f), face_top, face_bottom);
  // Light on the upper edge, shade on the lower edge.
  pt.fill(box_sd(c - Vec2(0, h.y - 7.0f), Vec2(h.x - 9.0f, 1.0f), 1.0f), Color(1, 1, 1, 0.28f));
  pt.fill(box_sd(c + Vec2(0, h.y - 7.0f), Vec2(h.x - 9.0f, 1.0f), 1.0f), Color(0, 0, 0, 0.25f));
}

// Places one rivet in each corner, from_edge pixels in from both sides. The order gives a dark
// rim, the disc, then a glint shifted to the top left.
void rivets(Painter& pt, float from_edge, float r, Color c) {
  Vec2 s = pt.size();
  for (Vec2 p : {Vec2{from_edge, from_edge}, Vec2{s.x - from_edge, from_edge}, Vec2{from_edge, s.y - from_edge},
                 Vec2{s.x - from_edge, s.y - from_edge}}) {
    pt.fill(circle_sd(p, r + 1.0f), palette::outline);
    pt.fill(circle_sd(p, r), c);
    pt.fill(circle_sd(p - Vec2(0.7f), r * 0.45f), Color(1, 1, 1, 0.45f));
  }
}

void paint_core(Image& img) {
  Painter pt(img);
  block_body(pt, palette::gold, palette::gold_dark);
  Vec2 c = pt.center();
  pt.fill(box_sd(c, Vec2(17.0f), 5.0f), palette::gunmetal);
  // The glow reaches 20 pixels and the dark square only 17, so it spills a little onto the gold.
  // The discs follow, so that their edges stay sharp on top of it.
  pt.glow(c, 20.0f, palette::cyan, 1.5f);
  pt.fill(circle_sd(c, 9.0f), palette::cyan_dark);
  pt.fill(circle_sd(c, 6.5f), palette::cyan);
  pt.fill(circle_sd(c - Vec2(2.0f), 2.5f), Color(1, 1, 1, 0.85f));
  rivets(pt, 10.0f, 2.5f, palette::gold_dark);
}

void paint_box(Image& img) {
  Painter pt(img);
  block_body(pt, palette::steel_light, palette::steel);
  Vec2 c = pt.center();
  pt.fill(box_sd(c, Vec2(15.0f), 3.0f), Color(0, 0, 0, 0.18f));
  // The two strokes cross at the centre, and since both are translucent the crossing comes out
  // darker.
  pt.fill(segment_sd(c - Vec2(12.0f), c + Vec2(12.0f), 1.5f), Color(0, 0, 0, 0.2f));
  pt.fill(segment_sd(c + Vec2(-12.0f, 12.0f), c + Vec2(12.0f, -12.0f), 1.5f), Color(0, 0, 0, 0.2f));
  rivets(pt, 10.0f, 2.5f, palette::steel_dark);
}

void paint_jet(Image& img) {
  Painter pt(img);
  block_body(pt, palette::steel, palette::steel_dark);
  Vec2 c = pt.center();
  // Nozzle on the block's lower side: exhaust leaves downwards in the sprite.
  pt.fill(box_sd(c + Vec2(0, 12.0f), Vec2(16.0f, 14.0f), 5.0f), palette::outline);
  pt.fill_v(box_sd(c + Vec2(0, 12.0f), Vec2(13.0f, 11.5f), 4.0f), palette::gunmetal, palette::outline);
  pt.fill(box_sd(c + Vec2(0, 19.0f), Vec2(10.0f, 3.0f), 2.0f), palette::orange);
  // The glow is centred at y = 52 with radius 14 and would reach y = 66; glow() visits only the
  // image's pixels, so it ends at the border.
  pt.glow(c + Vec2(0, 20.0f), 14.0f, palette::heat, 2.0f);
  for (float dx : {-8.0f, 0.0f, 8.0f})
    pt.fill(segment_sd(c + Vec2(dx, -18.0f), c + Vec2(dx, -6.0f), 1.6f), Color(0, 0, 0, 0.3f));
}

// The jet as it sits on a robot: nozzle on the left (the robot's back, robots face +x), so a
// jet block can carry its picture itself without being turned.
void paint_jet_rear(Image& img) {
  // The nozzle and vents repeat paint_jet() a quarter turn clockwise: the offset (0, 12) becomes
  // (-12, 0) and the half size (16, 14) becomes (14, 16). The body is not turned, so its light
  // edge stays on top. A change to one jet's shape has to be made in the other as well.
  Painter pt(img);
  block_body(pt, palette::steel, palette::steel_dark);
  Vec2 c = pt.center();
  pt.fill(box_sd(c + Vec2(-12.0f, 0), Vec2(14.0f, 16.0f), 5.0f), palette::outline);
  pt.fill_v(box_sd(c + Vec2(-12.0f, 0), Vec2(11.5f, 13.0f), 4.0f), palette::gunmetal, palette::outline);
  pt.fill(box_sd(c + Vec2(-19.0f, 0), Vec2(3.0f, 10.0f), 2.0f), palette::orange);
  pt.glow(c + Vec2(-20.0f, 0), 14.0f, palette::heat, 2.0f);
  for (float dy : {-8.0f, 0.0f, 8.0f})
    pt.fill(segment_sd(c + Vec2(6.0f, dy), c + Vec2(18.0f, dy), 1.6f), Color(0, 0, 0, 0.3f));
}

void paint_gun_base(Image& img) {
  Painter pt(img);
  block_body(pt, palette::steel, palette::steel_dark);
  Vec2 c = pt.center();
  pt.fill(circle_sd(c, 19.0f), palette::outline);
  // The disc spans y 15.5 to 48.5 of 64, so it shows the gradient only from about 0.24 to 0.76.
  pt.fill_v(circle_sd(c, 16.5f), palette::steel_dark, palette::gunmetal);
  pt.fill(ring_sd(c, 12.0f, 1.0f), Color(1, 1, 1, 0.15f));
  rivets(pt, 8.0f, 2.0f, palette::steel_light);
}

// Draws no block body, so the pixels around the turret keep what the image held before.
void paint_gun_turret(Image& img) {
  Painter pt(img);
  Vec2 c = pt.center();
  // Barrel along +x: shots leave along the turret's right axis.
  pt.fill(box_sd(c + Vec2(14.0f, 0), Vec2(17.5f, 6.0f), 2.5f), palette::outline);
  pt.fill_v(box_sd(c + Vec2(14.0f, 0), Vec2(15.5f, 4.0f), 1.5f), palette::steel_shine, palette::steel);
  pt.fill(box_sd(c + Vec2(29.0f, 0), Vec2(2.0f, 5.0f), 1.0f), palette::gunmetal);
  // Painted after the barrel to hide its inner end, which starts at x = 28.5 under the disc.
  pt.fill(circle_sd(c, 13.0f), palette::outline);
  pt.fill_v(circle_sd(c, 11.0f), palette::steel_light, palette::steel_dark);
  pt.fill(circle_sd(c, 4.5f), palette::red);
  pt.fill(circle_sd(c - Vec2(1.2f), 1.6f), Color(1, 1, 1, 0.7f));
}

void paint_armor(Image& img) {
  Painter pt(img);
  // The inset of 1 instead of the usual 2 makes this plate slightly larger than the other blocks.
  block_body(pt, palette::gunmetal, palette::outline, 1.0f);
  Vec2 c = pt.center();
  pt.fill_v(box_sd(c, Vec2(21.0f), 4.0f), palette::steel_dark, palette::gunmetal);
  // Hazard chevrons across the plate.
  auto stripes = [c](Vec2 p) {
    float inside = sd_box(p, c, Vec2(21.0f), 4.0f);
    // x + y is constant along a diagonal, so this repeats every 16 units of that sum. The next
    // line is negative for a band between 5 and 11, which makes the stripes 6 of every 16 units.
    float band = std::fmod(p.x + p.y + 200.0f, 16.0f);
    float stripe = std::abs(band - 8.0f) - 3.0f;
    // The maximum of distances keeps only what lies in every shape. The last term is negative only
    // more than 12 pixels above or below the centre, so the middle of the plate stays free of
    // stripes.
    return std::max(inside, std::max(stripe, -(std::abs(p.y - c.y) - 12.0f)));
  };
  pt.fill(stripes, Color(palette::gold.r, palette::gold.g, palette::gold.b, 0.8f));
  rivets(pt, 7.0f, 2.5f, palette::steel);
}

void paint_crate(Image& img, Color body, Color mark) {
  Painter pt(img);
  // Positions are measured from the image's half size; at 40 pixels, h is 17 and the crate leaves
  // 3 pixels around it.
  Vec2 c = pt.center(), h = c - Vec2(3.0f);
  pt.fill(box_sd(c, h, 6.0f), palette::outline);
  // The same body colour, a quarter towards white at the top and a quarter towards black at the
  // bottom, so one argument tints the whole face.
  pt.fill_v(box_sd(c, h - Vec2(2.5f), 4.5f), lerp(body, Color(1, 1, 1, 1), 0.25f),
            lerp(body, Color(0, 0, 0, 1), 0.25f));
  pt.fill(box_sd(c, h - Vec2(8.0f), 2.0f), Color(0, 0, 0, 0.18f));
  pt.fill(segment_sd(c - Vec2(h.x - 6.0f, 0), c + Vec2(h.x - 6.0f, 0), 1.8f), mark);
  pt.fill(segment_sd(c - Vec2(0, h.y - 6.0f), c + Vec2(0, h.y - 6.0f), 1.8f), mark);
  pt.fill(box_sd(c - Vec2(0, h.y - 4.0f), Vec2(h.x - 6.0f, 1.0f), 1.0f), Color(1, 1, 1, 0.35f));
}

void paint_gem(Image& img, Color col) {
  Painter pt(img);
  Vec2 c = pt.center();
  float r = c.x - 3.0f;
  // The sum of the two offsets grows by 1.414 per pixel away from a slanted side; 0.7071 turns it
  // back into pixels. With r = 17, the offset (10, 9) gives 2 * 0.7071, about 1.4 pixels outside.
  auto diamond = [c, r](Vec2 p) { return (std::abs(p.x - c.x) + std::abs(p.y - c.y) - r) * 0.7071f; };
  pt.glow(c, r + 3.0f, Color(col.r, col.g, col.b, 0.5f));
  // Subtracting 1.5 from the distance grows the shape by that much, which leaves a rim once the
  // face is painted over it.
  pt.fill([&](Vec2 p) { return diamond(p) - 1.5f; }, palette::outline);
  pt.fill_v(diamond, lerp(col, Color(1, 1, 1, 1), 0.45f), lerp(col, Color(0, 0, 0, 1), 0.3f));
  // Cuts the diamond with the half plane left of the centre, so only its left half is lightened.
  pt.fill([&](Vec2 p) { return std::max(diamond(p), p.x - c.x); }, Color(1, 1, 1, 0.22f));
}

void paint_canister(Image& img, Color col) {
  Painter pt(img);
  Vec2 c = pt.center();
  pt.fill(box_sd(c, Vec2(12.0f, 17.0f), 6.0f), palette::outline);
  pt.fill([c](Vec2 p) { return sd_box(p, c, Vec2(10.0f, 15.0f), 5.0f); }, lerp(col, Color(0, 0, 0, 1), 0.15f));
  pt.fill(box_sd(c - Vec2(4.0f, 0), Vec2(2.0f, 11.0f), 2.0f), Color(1, 1, 1, 0.35f));
  // The cap straddles the outline's top edge at y = 3, from 0.5 to 5.5 in a 40-pixel image, so it
  // must come after the body.
  pt.fill(box_sd(c - Vec2(0, 17.0f), Vec2(5.0f, 2.5f), 1.0f), palette::steel_light);
  pt.fill(box_sd(c, Vec2(10.0f, 2.0f), 0.0f), Color(0, 0, 0, 0.25f));
}

void paint_grid_cell(Image& img) {
  Painter pt(img);
  Vec2 c = pt.center();
  pt.fill(box_sd(c, c - Vec2(1.0f), 4.0f), Color(palette::cyan.r, palette::cyan.g, palette::cyan.b, 0.07f));
  // The absolute distance leaves a frame 1.6 pixels wide along the box's edge instead of a filled
  // box.
  pt.fill([c](Vec2 p) { return std::abs(sd_box(p, c, c - Vec2(2.0f), 4.0f)) - 0.8f; },
          Color(palette::cyan.r, palette::cyan.g, palette::cyan.b, 0.45f));
  // Each k selects a corner; in a 64-pixel cell the dots sit 6 pixels in from both sides.
  for (Vec2 k : {Vec2{-1, -1}, Vec2{1, -1}, Vec2{-1, 1}, Vec2{1, 1}})
    pt.fill(circle_sd(c + k * (c.x - 6.0f), 1.6f), Color(palette::cyan.r, palette::cyan.g, palette::cyan.b, 0.7f));
}

void paint_floor(Image& img) {
  Painter pt(img);
  Vec2 c = pt.center();
  // The outermost pixel centres lie 0.5 inside the edge, which counts as full cover, so the tile
  // is opaque up to its border and repeats without a gap.
  pt.fill(box_sd(c, c, 0.0f), palette::floor);
  pt.fill([c](Vec2 p) { return std::abs(sd_box(p, c, c - Vec2(0.5f), 0.0f)) - 0.75f; }, palette::floor_line);
  pt.fill(circle_sd(c, 1.5f), palette::floor_line);
}

void paint_wall(Image& img) {
  Painter pt(img);
  // With inset 0 the body reaches the image border, though its corners are still rounded.
  block_body(pt, palette::steel_dark, palette::gunmetal, 0.0f);
  Vec2 c = pt.center();
  auto stripes = [c](Vec2 p) {
    // x - y can be negative and fmod keeps the sign, so 200, a multiple of the period 20, is added
    // to keep the band within 0..20. Each stripe takes 8 of those 20 units and leans the other way
    // from the armour's.
    float band = std::fmod(p.x - p.y + 200.0f, 20.0f);
    return std::max(sd_box(p, c, c - Vec2(8.0f), 2.0f), std::abs(band - 10.0f) - 4.0f);
  };
  pt.fill(stripes, Color(palette::gold.r, palette::gold.g, palette::gold.b, 0.55f));
}

void paint_soft(Image& img, float power) {
  Painter pt(img);
  // The radius is half the image width, so the glow fades to nothing right at the border.
  pt.glow(pt.center(), pt.center().x, Color(1, 1, 1, 1), power);
}

void paint_smoke(Image& img) {
  Painter pt(img);
  Vec2 c = pt.center();
  float r = c.x;
  // Two off-centre puffs and a central one give an uneven outline. Offset plus radius stays below
  // r for both, about 0.97 r and 0.99 r, so neither is cut off at the border.
  pt.glow(c + Vec2(-r * 0.2f, r * 0.1f), r * 0.75f, Color(1, 1, 1, 0.8f), 1.5f);
  pt.glow(c + Vec2(r * 0.25f, -r * 0.15f), r * 0.7f, Color(1, 1, 1, 0.8f), 1.5f);
  pt.glow(c, r, Color(1, 1, 1, 0.6f), 2.0f);
}

void paint_flash(Image& img) {
  Painter pt(img);
  Vec2 c = pt.center();
  pt.glow(c, c.x, Color(1, 1, 1, 0.9f), 2.5f);
  pt.fill(ring_sd(c, c.x * 0.62f, 2.0f), Color(1, 1, 1, 0.8f));
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees in radians, eight for a full turn.
    float a = static_cast<float>(i) * 0.785398f;
    Vec2 d{std::cos(a), std::sin(a)};
    // In a 64-pixel image the rays run from radius 9.6 to 28.8 and cross the ring at about 19.8.
    pt.fill(segment_sd(c + d * (c.x * 0.3f), c + d * (c.x * 0.9f), 1.2f), Color(1, 1, 1, 0.7f));
  }
}

void paint_debris(Image& img, int variant) {
  Painter pt(img);
  Vec2 c = pt.center();
  // Leaves 2 pixels for the outline, which grows the shard by 1.5.
  float r = c.x - 2.0f;
  const float turns[3] = {0.3f, 1.1f, 2.2f};
  float t = turns[variant % 3];
  // An irregular shard: a triangle-ish hull from three rotated points.
  Vec2 a = c + r * Vec2(std::cos(t), std::sin(t));
  // The corners are 0, 2.3 and 4.1 radians round from the first. No gap between them reaches half
  // a turn, so the image centre stays inside the shard.
  Vec2 b = c + r * 0.8f * Vec2(std::cos(t + 2.3f), std::sin(t + 2.3f));
  Vec2 d = c + r * 0.9f * Vec2(std::cos(t + 4.1f), std::sin(t + 4.1f));
  // The sign of the cross product tells which way round the corners go. Multiplying by it keeps
  // the distances negative inside for either winding.
  float orient = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x) > 0.0f ? 1.0f : -1.0f;
  auto tri = [=](Vec2 p) {
    auto edge = [&](Vec2 e0, Vec2 e1) {
      Vec2 e = e1 - e0;
      return glm::dot(p - e0, glm::normalize(Vec2(e.y, -e.x)) * orient);
    };
    // The largest of the three edge distances is negative only when the point is inside all three.
    return std::max({edge(a, b), edge(b, d), edge(d, a)});
  };
  pt.fill([&](Vec2 p) { return tri(p) - 1.5f; }, palette::outline);
  pt.fill_v(tri, palette::steel_light, palette::steel_dark);
}

void paint_bullet(Image& img, Color core, Color rim) {
  Painter pt(img);
  Vec2 s = pt.size();
  // For a 12-pixel-high image r is 5, leaving 1 pixel above and below.
  float r = s.y * 0.5f - 1.0f;
  // The glow sits at the right end, which makes +x the front of the shot.
  pt.glow({s.x - r - 1.0f, s.y * 0.5f}, r * 2.2f, Color(rim.r, rim.g, rim.b, 0.6f));
  pt.fill(segment_sd({r + 1.0f, s.y * 0.5f}, {s.x - r - 1.0f, s.y * 0.5f}, r * 0.75f), rim);
  // The core starts 2 pixels further right than the rim stroke, so the tail keeps more of the rim
  // colour.
  pt.fill(segment_sd({r + 3.0f, s.y * 0.5f}, {s.x - r - 1.0f, s.y * 0.5f}, r * 0.4f), core);
}

// Signed distance (approximately, exact on the edges) to the triangle a, b, c in either winding.
float sd_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // For (0,0), (4,0), (0,4) the cross product is 16, so orient is 1, and the point (1,1) gets -1
  // from the first edge: one pixel inside. The corners must be distinct, since a zero-length edge
  // cannot be normalised.
  const float orient = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0f ? 1.0f : -1.0f;
  auto edge = [&](Vec2 e0, Vec2 e1) {
    const Vec2 e = e1 - e0;
    return glm::dot(p - e0, glm::normalize(Vec2(e.y, -e.x)) * orient);
  };
  return std::max({edge(a, b), edge(b, c), edge(c, a)});
}

// An arrowhead pointing right (+x), white with a dark rim, to be tinted: the HUD's marker of
// where fire comes from.
void paint_threat(Image& img) {
  Painter pt(img);
  const Vec2 s = pt.size();
  const Vec2 tip{s.x - 4.0f, s.y * 0.5f}, top{6.0f, 7.0f}, bottom{6.0f, s.y - 7.0f}, notch{s.x * 0.36f, s.y * 0.5f};
  // A dart: two triangles meeting along the line from the notch to the tip.
  auto dart = [=](Vec2 p) { return std::min(sd_triangle(p, tip, top, notch), sd_triangle(p, tip, notch, bottom)); };
  // Beyond a corner the distance counts only the edges, so the widened rim keeps sharp points
  // instead of rounded ones.
  pt.fill([&](Vec2 p) { return dart(p) - 2.5f; }, Color(0, 0, 0, 0.6f));
  pt.fill(dart, Color(1, 1, 1, 1));
}

// A cross of four strokes around an open centre, to be tinted: the HUD's mark of a landed shot.
void paint_hitmark(Image& img) {
  Painter pt(img);
  const Vec2 c = pt.center();
  // At 48 pixels the strokes run from radius 7.2 to 21.6. Neighbouring inner ends are about 10
  // pixels apart, so a later stroke's dark rim does not touch an earlier white one.
  const float inner = c.x * 0.3f, outer = c.x * 0.9f;
  for (const Vec2 d : {Vec2(1, 1), Vec2(-1, 1), Vec2(1, -1), Vec2(-1, -1)}) {
    const Vec2 u = glm::normalize(d);
    pt.fill(segment_sd(c + u * inner, c + u * outer, 3.5f), Color(0, 0, 0, 0.5f));
    pt.fill(segment_sd(c + u * inner, c + u * outer, 2.0f), Color(1, 1, 1, 1));
  }
}

// The shadow sits 2 pixels below the face, and both fit the image: in 48 pixels the face spans y
// 1.5 to 45.5 and the shadow 3.5 to 47.5. The radius of 12 used for panels and buttons keeps the
// curve within their 14-pixel fixed borders; a larger radius needs larger borders.
void paint_ui_round(Image& img, float radius, bool shaded) {
  Painter pt(img);
  Vec2 c = pt.center();
  if (shaded) {
    pt.fill(box_sd(c + Vec2(0, 1.5f), c - Vec2(1.0f, 2.0f), radius), Color(0, 0, 0, 0.35f));
    pt.fill_v(box_sd(c - Vec2(0, 0.5f), c - Vec2(1.0f, 2.0f), radius), Color(1, 1, 1, 1), hex(0xd9dee6));
  } else {
    pt.fill(box_sd(c, c - Vec2(1.0f), radius), Color(1, 1, 1, 1));
  }
}

}  // namespace

std::vector<SpriteArt> sprite_art() {
  using namespace palette;
  // Each entry gives name, width, height, nine-slice border, painter and, if needed, pixels per
  // unit. The atlas builder calls the painter with an image of exactly that size, so painters with
  // fixed pixel offsets depend on the numbers here. Names must be unique, as the catalogue keeps
  // the first entry of a name, and the atlas throws when the pictures no longer fit.
  std::vector<SpriteArt> art = {
      {"block/core", 64, 64, {}, paint_core},
      {"block/box", 64, 64, {}, paint_box},
      {"block/jet", 64, 64, {}, paint_jet},
      {"block/jet_rear", 64, 64, {}, paint_jet_rear},
      {"block/gun_base", 64, 64, {}, paint_gun_base},
      {"block/gun_turret", 64, 64, {}, paint_gun_turret},
      {"block/armor", 64, 64, {}, paint_armor},
      {"item/crate0", 40, 40, {}, [](Image& i) { paint_crate(i, orange, gold_dark); }},
      {"item/crate1", 40, 40, {}, [](Image& i) { paint_crate(i, hex(0x4f8fe0), hex(0x2b4f86)); }},
      {"item/crate2", 40, 40, {}, [](Image& i) { paint_canister(i, green); }},
      {"item/crate3", 40, 40, {}, [](Image& i) { paint_gem(i, purple); }},
      {"item/crate4", 40, 40, {}, [](Image& i) { paint_canister(i, gold); }},
      {"item/gem", 40, 40, {}, [](Image& i) { paint_gem(i, cyan); }},
      {"arena/grid_cell", 64, 64, {}, paint_grid_cell},
      {"arena/floor", 64, 64, {}, paint_floor, 16.0f},  // a 4 x 4 unit tile
      {"arena/wall", 64, 64, {}, paint_wall},
      {"fx/spark", 16, 16, {}, [](Image& i) { paint_soft(i, 2.5f); }},
      {"fx/exhaust", 24, 24, {}, [](Image& i) { paint_soft(i, 1.6f); }},
      {"fx/smoke", 32, 32, {}, paint_smoke},
      {"fx/flash", 64, 64, {}, paint_flash},
      {"fx/debris0", 24, 24, {}, [](Image& i) { paint_debris(i, 0); }},
      {"fx/debris1", 20, 20, {}, [](Image& i) { paint_debris(i, 1); }},
      {"fx/debris2", 16, 16, {}, [](Image& i) { paint_debris(i, 2); }},
      {"shot/bullet", 24, 12, {}, [](Image& i) { paint_bullet(i, hex(0xfff6d0), gold); }},
      {"shot/shell", 28, 16, {}, [](Image& i) { paint_bullet(i, heat, red); }},
      {"ui/white",
       8,
       8,
       {},
       [](Image& i) {
         // With radius 0 and the box as large as the image, each pixel gets full cover, so no soft
         // edge appears when the sprite is stretched.
         Painter(i).fill(box_sd({4, 4}, {4, 4}, 0), Color(1, 1, 1, 1));
       }},
      {"ui/panel", 48, 48, {14, 14, 14, 14}, [](Image& i) { paint_ui_round(i, 12.0f, false); }},
      {"ui/button", 48, 48, {14, 14, 14, 14}, [](Image& i) { paint_ui_round(i, 12.0f, true); }},
      {"ui/circle",
       128,
       128,
       {},
       [](Image& i) {
         Painter p(i);
         p.fill(circle_sd(p.center(), 63.0f), Color(1, 1, 1, 1));
       }},
      {"ui/ring",
       128,
       128,
       {},
       [](Image& i) {
         Painter p(i);
         // Covers radii 57 to 63, so its outer edge matches that of the circle sprite.
         p.fill(ring_sd(p.center(), 60.0f, 3.0f), Color(1, 1, 1, 1));
       }},
      {"ui/threat", 64, 64, {}, paint_threat},
      {"ui/hitmark", 48, 48, {}, paint_hitmark},
      {"ui/chevron",
       32,
       32,
       {},  // points right, +x
       [](Image& i) {
         Painter p(i);
         // Both strokes end at (22, 16), where their round ends form the tip.
         p.fill(segment_sd({10, 6}, {22, 16}, 3.0f), Color(1, 1, 1, 1));
         p.fill(segment_sd({22, 16}, {10, 26}, 3.0f), Color(1, 1, 1, 1));
       }},
      {"ui/knob",
       96,
       96,
       {},
       [](Image& i) {
         Painter p(i);
         // The shadow is 2 pixels lower than the knob and ends at y = 94, inside the 96-pixel
         // image.
         p.fill(circle_sd(p.center() + Vec2(0, 2), 44.0f), Color(0, 0, 0, 0.35f));
         p.fill_v(circle_sd(p.center(), 44.0f), Color(1, 1, 1, 1), hex(0xc8ced8));
       }},
      {"ui/check",
       32,
       32,
       {},
       [](Image& i) {
         Painter p(i);
         // The strokes share (13, 23), the lowest point of the tick since y grows downwards.
         p.fill(segment_sd({7, 17}, {13, 23}, 2.5f), Color(1, 1, 1, 1));
         p.fill(segment_sd({13, 23}, {25, 9}, 2.5f), Color(1, 1, 1, 1));
       }},
  };
  return art;
}

}  // namespace bb
