#include "platform/gfx/internal/scene_draw.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/internal/render_target.hpp"
#include "platform/gfx/internal/scene_registry.hpp"
#include "platform/gfx/particle_system.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace bb {

SceneRegistry& scene_registry() {
  thread_local SceneRegistry registry;
  return registry;
}

namespace {

unsigned char byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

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
  const Sprite& s = *r.sprite();
  const Transform& t = r.transform();
  Vec3 pos = t.position(), scale = t.lossy_scale();
  Quat rot = t.rotation();
  Vec2 size = (r.size().x > 0.0f && r.size().y > 0.0f) ? r.size() : s.world_size();
  float u0 = s.uv.x, u1 = s.uv.right(), v0 = s.uv.y, v1 = s.uv.bottom();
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
  int nx = static_cast<int>(std::ceil(size.x / tile.x - 1e-4f)), ny = static_cast<int>(std::ceil(size.y / tile.y - 1e-4f));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      float x0 = -size.x * 0.5f + i * tile.x, y1 = size.y * 0.5f - j * tile.y;
      float w = std::min(tile.x, size.x * 0.5f - x0), h = std::min(tile.y, y1 + size.y * 0.5f);
      Vec3 center = pos + rot * Vec3(Vec2(x0 + w * 0.5f, y1 - h * 0.5f) * sc, 0.0f);
      Vec2 half = Vec2(w, h) * sc * 0.5f;
      if (!view.sees(Vec2(center), glm::length(half))) continue;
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
    if (half <= 0.0f || !view.sees(Vec2(pos), half * 1.5f)) continue;
    Color c = ps.color_at(p);
    if (c.a <= 0.0f) continue;
    push_quad(batch, pos, quat_from_z(p.angle), Vec2(half), s->uv.x, s->uv.y, s->uv.right(), s->uv.bottom(), c);
  }
}

}  // namespace

void draw_camera(Graphics& g, Camera& cam) {
  Graphics::Impl& gi = g.impl();
  if (cam.target()) {
    if (!bind_render_target(*cam.target())) return;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  Rect px = cam.pixel_rect();
  int x = static_cast<int>(std::lround(px.x)), y = static_cast<int>(std::lround(px.y));
  int w = static_cast<int>(std::lround(px.right())) - x, h = static_cast<int>(std::lround(px.bottom())) - y;
  if (w <= 0 || h <= 0) return;
  glViewport(x, y, w, h);
  ++gi.stats.cameras;
  if (cam.clear_mode() != ClearMode::nothing) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    GLbitfield bits = GL_DEPTH_BUFFER_BIT;
    if (cam.clear_mode() == ClearMode::solid_color) {
      Color c = cam.background();
      glClearColor(c.r, c.g, c.b, c.a);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
  }

  const Transform& ct = cam.transform();
  Vec3 cam_pos = ct.position();
  Vec2 half = cam.half_extent();
  View view{Vec2(cam_pos), glm::length(half)};
  glm::mat4 projection = glm::ortho(-half.x, half.x, -half.y, half.y, -1.0f, 1.0f) *
                         glm::mat4_cast(glm::inverse(ct.rotation())) *
                         glm::translate(glm::mat4(1.0f), Vec3(-cam_pos.x, -cam_pos.y, 0.0f));

  SceneRegistry& reg = scene_registry();
  std::vector<DrawItem> items;
  items.reserve(reg.sprites.size() + reg.particles.size());
  for (const SpriteRenderer* s : reg.sprites) {
    if (!s->sprite() || s->color().a <= 0.0f || !s->active_and_enabled() || !in_mask(cam, s->object())) continue;
    items.push_back({s->sorting_order(), s->transform().position().z, s->sequence(), s, nullptr});
  }
  for (const ParticleSystem* p : reg.particles) {
    if (p->particle_count() == 0 || !p->active_and_enabled() || !in_mask(cam, p->object())) continue;
    items.push_back({p->sorting_order(), p->transform().position().z, 0, nullptr, p});
  }
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;
    return a.sequence < b.sequence;
  });
  QuadBatch& batch = gi.world_batch;
  for (const DrawItem& item : items) {
    if (item.sprite)
      add_sprite(batch, *item.sprite, view);
    else
      add_particles(batch, *item.particles, view);
  }
  batch.draw(gi, projection);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, gi.width, gi.height);
}

void draw_all_cameras(Graphics& g) {
  std::vector<Camera*> cams;
  for (Camera* c : scene_registry().cameras)
    if (c->active_and_enabled()) cams.push_back(c);
  std::sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) {
    if (a->depth() != b->depth()) return a->depth() < b->depth();
    return a->sequence() < b->sequence();
  });
  for (Camera* c : cams) draw_camera(g, *c);
}

}  // namespace bb
