/*
 * Turns the scene into draw passes, one camera at a time. draw_all_cameras() orders the enabled
 * cameras and draw_camera() records each view through record_within() and record_camera(), which
 * collect the visible sprites and particle systems, sort them back to front and append their quads
 * to the pass. Recording makes no GL calls. A pass for a render texture is drawn at once, while a
 * screen pass is left in the frame's list. The registry reached through scene_registry() is the
 * shared input.
 */
#include "platform/gfx/internal/scene_draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/internal/render_target.hpp"
#include "platform/gfx/internal/scene_registry.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace bb {

// The engine's cameras, sprites and particle systems: drawable components exist only in an engine.
SceneRegistry& scene_registry() { return engine_local<SceneRegistry>(); }

namespace {

// Adding 0.5 rounds to the nearest step: 0.5 becomes 128. Clamping first keeps out-of-range
// colours from wrapping around.
unsigned char byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// One entry of the sorted draw list. Exactly one of the two pointers is set, and record_camera()
// picks the drawing function by it.
struct DrawItem {
  int order;
  float z;
  std::uint64_t sequence;
  const SpriteRenderer* sprite;
  const ParticleSystem* particles;
};

// What a camera sees: a circle around its centre that holds the whole (possibly turned) view.
struct View {
  Vec2 center;
  float radius;
  bool sees(Vec2 p, float r) const { return glm::length(p - center) <= radius + r; }
};

bool in_mask(const Camera& cam, const SceneObject& o) {
  int layer = o.layer();
  // The range check comes first because shifting by a negative count or by 32 and more is
  // undefined.
  return layer >= 0 && layer < 32 && ((cam.culling_mask() >> layer) & 1u);
}

void push_quad(QuadBatch& batch, Vec3 center, Quat rot, Vec2 half, float u0, float v0, float u1, float v1, Color c) {
  // Top-left, top-right, bottom-right, bottom-left in the object's frame (y up).
  const Vec2 corners[4] = {{-half.x, half.y}, {half.x, half.y}, {half.x, -half.y}, {-half.x, -half.y}};
  const float us[4] = {u0, u1, u1, u0};
  const float vs[4] = {v0, v0, v1, v1};
  gl::Vertex q[4];
  for (int i = 0; i < 4; ++i) {
    Vec3 p = center + rot * Vec3(corners[i], 0.0f);
    q[i] = gl::Vertex{p.x, p.y, us[i], vs[i], byte(c.r), byte(c.g), byte(c.b), byte(c.a), gl::source_atlas};
  }
  batch.add(q);
}

void add_sprite(QuadBatch& batch, const SpriteRenderer& r, const View& view) {
  // The sprite must not be null here; record_camera() leaves out renderers without one.
  const Sprite& s = *r.sprite();
  const Transform& t = r.transform();
  Vec3 pos = t.position(), scale = t.lossy_scale();
  Quat rot = t.rotation();
  // A size counts only when both components are positive; otherwise the sprite's own size is used.
  Vec2 size = (r.size().x > 0.0f && r.size().y > 0.0f) ? r.size() : s.world_size();
  float u0 = s.uv.x, u1 = s.uv.right(), v0 = s.uv.y, v1 = s.uv.bottom();
  // Swapping the texture coordinates mirrors the picture without moving the quad. With tiling,
  // each tile is mirrored in place.
  if (r.flip_x()) std::swap(u0, u1);
  if (r.flip_y()) std::swap(v0, v1);
  Vec2 sc(scale.x, scale.y);
  if (!r.tiled()) {
    Vec2 half = size * sc * 0.5f;
    if (!view.sees(Vec2(pos), glm::length(half))) return;
    push_quad(batch, pos, rot, half, u0, v0, u1, v1, r.color());
    return;
  }
  // Tiles of the sprite's own size laid from the top-left corner; the last row and column are cut.
  Vec2 tile = s.world_size();
  // The small offset absorbs rounding, so a ratio of 3.00001 gives 3 tiles and not a sliver of a
  // fourth. A ratio of 2.5 gives 3, the last one half as wide.
  int nx = static_cast<int>(std::ceil(size.x / tile.x - 1e-4f)),
      ny = static_cast<int>(std::ceil(size.y / tile.y - 1e-4f));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      float x0 = -size.x * 0.5f + i * tile.x, y1 = size.y * 0.5f - j * tile.y;
      float w = std::min(tile.x, size.x * 0.5f - x0), h = std::min(tile.y, y1 + size.y * 0.5f);
      // Tiles are laid out unscaled and scaled afterwards, so the object's scale stretches them
      // instead of adding more.
      Vec3 center = pos + rot * Vec3(Vec2(x0 + w * 0.5f, y1 - h * 0.5f) * sc, 0.0f);
      Vec2 half = Vec2(w, h) * sc * 0.5f;
      if (!view.sees(Vec2(center), glm::length(half))) continue;
      // A cut tile shows the same fraction of the texture: at half width fu is 0.5. The formula
      // also holds when a flip makes u1 smaller than u0.
      float fu = w / tile.x, fv = h / tile.y;
      push_quad(batch, center, rot, half, u0, v0, u0 + (u1 - u0) * fu, v0 + (v1 - v0) * fv, r.color());
    }
}

void add_particles(QuadBatch& batch, const ParticleSystem& ps, const View& view) {
  const Sprite* s = ps.sprite();
  if (!s) return;
  const Transform& t = ps.transform();
  for (const ParticleSystem::Particle& p : ps.particles()) {
    Vec3 pos = ps.world_space() ? p.position : t.transform_point(p.position);
    float half = ps.size_at(p) * 0.5f;
    // Half a square's diagonal is about 1.414 times its half side, so 1.5 covers the quad at every
    // spin angle.
    if (half <= 0.0f || !view.sees(Vec2(pos), half * 1.5f)) continue;
    Color c = ps.color_at(p);
    if (c.a <= 0.0f) continue;
    push_quad(batch, pos, quat_from_z(p.angle), Vec2(half), s->uv.x, s->uv.y, s->uv.right(), s->uv.bottom(), c);
  }
}

}  // namespace

namespace {

// Fills `pass` with the camera's view of its target (no GL); false when its viewport is empty.
bool record_camera(Camera& cam, DrawPass& pass) {
  Rect px = cam.pixel_rect();
  // The edges are rounded, not the width, so neighbouring viewports meet exactly: one ending at
  // 100.5 and one starting there both use 101.
  int x = static_cast<int>(std::lround(px.x)), y = static_cast<int>(std::lround(px.y));
  int w = static_cast<int>(std::lround(px.right())) - x, h = static_cast<int>(std::lround(px.bottom())) - y;
  if (w <= 0 || h <= 0) return false;
  pass.viewport = Clip{x, y, w, h};
  pass.camera = true;
  pass.clear_depth = cam.clear_mode() != ClearMode::nothing;
  pass.clear_color = cam.clear_mode() == ClearMode::solid_color;
  pass.background = cam.background();

  const Transform& ct = cam.transform();
  Vec3 cam_pos = ct.position();
  Vec2 half = cam.half_extent();
  // Half the diagonal reaches the view's corners whatever the camera's rotation, so culling needs
  // no rotated test.
  View view{Vec2(cam_pos), glm::length(half)};
  // Read from right to left: move the camera to the origin, undo its rotation, then scale its half
  // extent to -1..1.
  pass.projection = glm::ortho(-half.x, half.x, -half.y, half.y, -1.0f, 1.0f) *
                    glm::mat4_cast(glm::inverse(ct.rotation())) *
                    glm::translate(glm::mat4(1.0f), Vec3(-cam_pos.x, -cam_pos.y, 0.0f));

  SceneRegistry& reg = scene_registry();
  // Reused between calls to keep its capacity, so it must be cleared before it is filled.
  thread_local std::vector<DrawItem> items;
  items.clear();
  for (const SpriteRenderer* s : reg.sprites) {
    if (!s->sprite() || s->color().a <= 0.0f || !s->active_and_enabled() || !in_mask(cam, s->object())) continue;
    items.push_back({s->sorting_order(), s->transform().position().z, s->sequence(), s, nullptr});
  }
  for (const ParticleSystem* p : reg.particles) {
    if (p->particle_count() == 0 || !p->active_and_enabled() || !in_mask(cam, p->object())) continue;
    // With sequence 0, a system is drawn before sprites of the same order and z that have a higher
    // sequence, and they cover it.
    items.push_back({p->sorting_order(), p->transform().position().z, 0, nullptr, p});
  }
  // Later items cover earlier ones: a higher order wins, then a smaller z, then a higher sequence.
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;
    return a.sequence < b.sequence;
  });
  for (const DrawItem& item : items) {
    if (item.sprite)
      add_sprite(pass.quads, *item.sprite, view);
    else
      add_particles(pass.quads, *item.particles, view);
  }
  return true;
}

// The pixels of a target of `target` pixels that the pass's quads can touch, grown by `margin`;
// empty without quads.
PixelRect quad_bounds(const DrawPass& pass, Vec2 target, int margin) {
  const std::vector<gl::Vertex>& v = pass.quads.vertices();
  if (v.empty()) return {};
  // The bounds start inside out, so the first vertex sets all four.
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const gl::Vertex& p : v) {
    const glm::vec4 ndc = pass.projection * glm::vec4(p.x, p.y, 0.0f, 1.0f);
    x0 = std::min(x0, ndc.x), x1 = std::max(x1, ndc.x);
    y0 = std::min(y0, ndc.y), y1 = std::max(y1, ndc.y);
  }
  const Clip& vp = pass.viewport;
  // Maps -1..1 onto the viewport's pixels: 0 with origin 100 and size 200 gives 200.
  auto to_px = [](float ndc, int origin, int size) { return origin + (ndc + 1.0f) * 0.5f * static_cast<float>(size); };
  // One pixel more on each side than the corners reach: rasterising and rounding stay inside.
  const double grow = 1.0 + std::max(margin, 0);
  const double left = std::max(0.0, std::floor(to_px(x0, vp.x, vp.w)) - grow);
  const double right = std::min<double>(target.x, std::ceil(to_px(x1, vp.x, vp.w)) + grow);
  const double bottom = std::max(0.0, std::floor(to_px(y0, vp.y, vp.h)) - grow);
  const double top = std::min<double>(target.y, std::ceil(to_px(y1, vp.y, vp.h)) + grow);
  if (!(right > left && top > bottom)) return {};  // also NaN
  return PixelRect{static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right - left),
                   static_cast<int>(top - bottom)};
}

// Fills `pass` with the camera's view, limited to around its quads when `around_content` is not
// negative (see draw_camera): the pixels the pass may touch, empty when it draws nothing.
PixelRect record_within(Camera& cam, DrawPass& pass, int around_content) {
  if (!record_camera(cam, pass)) return {};
  // A negative value reports the whole viewport, so a camera without quads still has its pass
  // drawn. With zero or more, such a camera is skipped.
  if (around_content < 0) return {pass.viewport.x, pass.viewport.y, pass.viewport.w, pass.viewport.h};
  const PixelRect drawn = quad_bounds(pass, cam.target_size(), around_content);
  pass.scissor = within(Clip{drawn.x, drawn.y, drawn.w, drawn.h}, pass.viewport);
  return drawn;
}

}  // namespace

PixelRect draw_camera(Graphics& g, Camera& cam, int around_content) {
  Graphics::Impl& gi = g.impl();
  if (!cam.target()) {  // the screen: drawn with the rest of the frame
    const PixelRect drawn = record_within(cam, gi.add_screen_pass(), around_content);
    if (drawn.empty()) --gi.frame_count;  // nothing to draw after all
    return drawn;
  }
  DrawPass& pass = gi.target_pass;
  pass.reset();
  const PixelRect drawn = record_within(cam, pass, around_content);
  // The order matters: binding can create the texture's storage, so it is tried only when there is
  // something to draw.
  if (drawn.empty() || !bind_render_target(*cam.target())) return {};
  note_texture_change();
  gi.draw_pass(pass);
  // Puts back the screen's framebuffer and viewport, which bind_render_target() replaced.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, gi.width, gi.height);
  return drawn;
}

void draw_all_cameras(Graphics& g) {
  std::vector<Camera*> cams;
  for (Camera* c : scene_registry().cameras)
    if (c->active_and_enabled()) cams.push_back(c);
  // Cameras with a greater depth come later and so draw over the others; equal depths fall back to
  // the sequence number.
  std::sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) {
    if (a->depth() != b->depth()) return a->depth() < b->depth();
    return a->sequence() < b->sequence();
  });
  for (Camera* c : cams) draw_camera(g, *c);
}

}  // namespace bb
