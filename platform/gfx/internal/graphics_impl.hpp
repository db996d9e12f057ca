#pragma once
// The inside of the graphics context, shared by the drawing code of platform/gfx.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/internal/gl.hpp"
#include "platform/gfx/rect.hpp"
#include "platform/gfx/texture.hpp"

namespace bb {

// Friend of Texture: lets the drawing code reach a texture's GPU side.
struct TextureAccess {
  static unsigned gpu_texture(Texture& t) { return t.gpu_texture(); }
  static bool bottom_up(const Texture& t) { return t.bottom_up(); }
};

// Liveness of a graphics context: GPU objects remember the token of the context that made them
// and only delete their GL names while it is still alive.
using ContextToken = std::shared_ptr<const char>;
using ContextWatch = std::weak_ptr<const char>;
ContextWatch current_context_watch();

// Scissor in framebuffer pixels from the bottom-left; w < 0 means no clipping.
struct Clip {
  int x = 0, y = 0, w = -1, h = -1;
  bool operator==(const Clip&) const = default;
};

// Quads recorded for one destination and drawn in as few calls as the textures allow.
class QuadBatch {
 public:
  // `image` is the GL texture sampled by vertices whose source is gl::source_image (0: none).
  void add(const gl::Vertex (&quad)[4], GLuint image = 0, const Clip& clip = {});
  bool empty() const { return vertices_.empty(); }
  // Draws into the bound framebuffer with `projection` and forgets the quads.
  void draw(Graphics::Impl& g, const glm::mat4& projection);
  void clear();

 private:
  struct Run {
    GLuint image;
    Clip clip;
    std::size_t first_quad;
    std::size_t quads;
  };
  std::vector<gl::Vertex> vertices_;
  std::vector<Run> runs_;
};

struct Glyph {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // in the glyph atlas
  float x0 = 0, y0 = 0;                  // top-left offset from the pen on the baseline, pixels
  float w = 0, h = 0;                    // pixels
  float advance = 0;
  bool blank = true;
};

// Rasterised glyphs of every font and size in one single-channel texture, packed in shelves.
class GlyphAtlas {
 public:
  GlyphAtlas();
  ~GlyphAtlas();
  // size_q is the pixel size in quarter pixels.
  const Glyph& glyph(const Font& font, char32_t cp, int size_q);
  GLuint texture() const { return texture_; }
  // Starts again when the atlas is mostly full; only between frames (glyphs in flight stay valid).
  void trim();

 private:
  struct Key {
    const Font* font;
    char32_t cp;
    int size_q;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      // Mixed in 64 bits, then folded: size_t is 32 bits wide in the browser build.
      const std::uint64_t h = std::hash<const void*>()(k.font) ^ (static_cast<std::uint64_t>(k.cp) * 0x9E3779B1u) ^
                              (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.size_q)) << 40);
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };
  static constexpr int size = 2048;
  GLuint texture_ = 0;
  int shelf_x_ = 1, shelf_y_ = 1, shelf_h_ = 0;
  std::unordered_map<Key, Glyph, KeyHash> glyphs_;
};

struct Graphics::Impl {
  int width = 0, height = 0;
  ContextToken token = std::make_shared<const char>(0);
  FrameStats stats;

  GLuint quad_program = 0;
  GLint u_projection = -1;
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::size_t ibo_quads = 0;
  GLuint white = 0;  // 1x1 white, sampled when a run has no image

  std::unique_ptr<ImageTexture> atlas;
  std::unique_ptr<GlyphAtlas> glyphs;
  std::unique_ptr<Canvas2D> canvas;
  QuadBatch world_batch;  // reused by camera renders

  // Makes sure the index buffer covers `quads` quads and binds the quad vertex layout.
  void bind_quads(std::size_t quads);
  GLuint atlas_texture();
};

// Projection for drawing in pixels from the top-left (y down) into a w x h target.
glm::mat4 pixel_projection(float w, float h);

}  // namespace bb
