#pragma once
// The inside of the graphics context, shared by the drawing code of platform/gfx.

#include <algorithm>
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

// The part of two scissors both allow (w < 0: no limit).
inline Clip within(const Clip& a, const Clip& b) {
  if (a.w < 0) return b;
  if (b.w < 0) return a;
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Clip{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Quads recorded for one destination and drawn in as few calls as the textures allow.
class QuadBatch {
 public:
  // `image` is the GL texture sampled by vertices whose source is gl::source_image (0: none).
  void add(const gl::Vertex (&quad)[4], GLuint image = 0, const Clip& clip = {});
  bool empty() const { return vertices_.empty(); }
  const std::vector<gl::Vertex>& vertices() const { return vertices_; }
  // Draws into the bound framebuffer with `projection`, within `scissor` as well as each quad's
  // own clip. The quads stay recorded.
  void draw(Graphics::Impl& g, const glm::mat4& projection, const Clip& scissor = {}) const;
  void clear();
  // The same quads, textures and clips, bit for bit.
  bool operator==(const QuadBatch& other) const;

 private:
  struct Run {
    GLuint image;
    Clip clip;
    std::size_t first_quad;
    std::size_t quads;
    bool operator==(const Run&) const = default;
  };
  std::vector<gl::Vertex> vertices_;
  std::vector<Run> runs_;
};

// One draw into a framebuffer: a camera's view or the GUI canvas. Screen passes are recorded in
// the frame's order and drawn at its end, or not at all when the frame is the same as the last
// one drawn (Graphics::end_frame).
struct DrawPass {
  Clip viewport;  // framebuffer pixels from the bottom-left
  Clip scissor;   // limits the clear and the quads; w < 0: the viewport
  bool clear_depth = false;
  bool clear_color = false;
  Color background{0.0f, 0.0f, 0.0f, 1.0f};  // the clear colour, when clear_color
  glm::mat4 projection{1.0f};
  QuadBatch quads;
  bool camera = false;  // counted in FrameStats::cameras when drawn

  void reset() {
    quads.clear();
    scissor = {};
    clear_depth = clear_color = camera = false;
  }
  bool operator==(const DrawPass& other) const;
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
  DrawPass target_pass;  // reused by camera renders into render textures

  // The screen's passes of the frame being recorded, and those of the last frame drawn; each
  // holds its first `..._count` entries (the rest keep their storage for later frames).
  std::vector<DrawPass> frame, shown;
  std::size_t frame_count = 0, shown_count = 0;
  std::size_t submitted = 0;   // of the frame's passes, already drawn into the screen
  bool clear_pending = false;  // since begin_frame: the screen is cleared before its first pass
  bool shown_valid = false;    // the screen still shows the frame in `shown`
  bool last_skipped = false;   // the last end_frame found nothing changed and drew nothing
  bool skip_unchanged = false;
  // Bumped by every change of a texture's pixels made outside the screen's passes (a render on
  // request, a blit, an upload, a new glyph, new storage); a frame that saw one is drawn.
  std::uint64_t texture_changes = 0, shown_texture_changes = 0;

  // Makes sure the index buffer covers `quads` quads and binds the quad vertex layout.
  void bind_quads(std::size_t quads);
  GLuint atlas_texture();
  // A new screen pass at the end of the frame's list.
  DrawPass& add_screen_pass();
  // Draws the frame's passes not drawn yet into the screen (clearing it first, once a frame).
  void submit_screen_passes();
  // Draws one pass into the framebuffer that is bound.
  void draw_pass(const DrawPass& pass);
  bool frame_same_as_shown() const;
};

// Counts a change of texture pixels in the thread's graphics context (see texture_changes).
void note_texture_change();

// Projection for drawing in pixels from the top-left (y down) into a w x h target.
glm::mat4 pixel_projection(float w, float h);

}  // namespace bb
