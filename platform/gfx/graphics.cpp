/*
 * Owns the GL objects of a thread's graphics context and turns recorded quads into screen frames.
 * A frame runs from begin_frame(), through the cameras and the canvas, to end_frame(): quads
 * gather in batches, batches sit in draw passes, and the passes are drawn in order. The finished
 * frame is kept as the shown one, so that an identical successor can be skipped. Because passes
 * hold only texture names, a counter of texture changes is compared along with them. A cached
 * glyph atlas supplies the text pictures, and the screen size falls back to a per-thread value
 * when no context exists.
 */
#include "platform/gfx/graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.hpp"
#include "platform/gfx/internal/font_impl.hpp"
#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/internal/scene_draw.hpp"
#include "platform/gfx/internal/sprite_atlas.hpp"

namespace bb {

namespace {

// Set by the constructor and cleared by the destructor, so each thread sees only a context created
// on it.
thread_local Graphics* current_graphics = nullptr;
thread_local Vec2 headless_screen{1280.0f, 720.0f};
thread_local float pixels_per_point = 1.0f;

// Atlas sprites, glyph coverage and one bound image share one program so that a whole GUI or
// camera view is a single draw call while it needs no other texture.
const char* const quad_fragment_shader = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
in float v_source;
uniform sampler2D u_atlas;
uniform sampler2D u_glyphs;
uniform sampler2D u_image;
out vec4 frag_color;
void main() {
  vec4 atlas = texture(u_atlas, v_uv);
  vec4 glyph = vec4(1.0, 1.0, 1.0, texture(u_glyphs, v_uv).r);
  vec4 image = texture(u_image, v_uv);
  vec4 texel = v_source < 0.5 ? atlas : (v_source < 1.5 ? glyph : image);
  frag_color = texel * v_color;
}
)";

}  // namespace

ContextWatch current_context_watch() {
  return current_graphics ? ContextWatch(current_graphics->impl().token) : ContextWatch();
}

// Swapping bottom and top puts the origin at the top left with y down: for 1280 by 720, (0, 0)
// maps to (-1, 1) and (1280, 720) to (1, -1).
glm::mat4 pixel_projection(float w, float h) { return glm::ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f); }

// ---- QuadBatch ----

void QuadBatch::add(const gl::Vertex (&quad)[4], GLuint image, const Clip& clip) {
  // The same threshold as in the shader: only a source above 1.5 samples the bound image. The
  // first vertex speaks for the whole quad.
  bool uses_image = quad[0].source > 1.5f;
  // A new run, and so a new draw call, starts only for another clip or a second image. A
  // rectangle, texture 7, text and texture 7 again share one run; texture 9 then opens the next.
  if (runs_.empty() || runs_.back().clip != clip ||
      (uses_image && runs_.back().image != image && runs_.back().image != 0)) {
    // The run's start is read from the vertex count, so this has to happen before the quad is
    // appended below.
    runs_.push_back(Run{uses_image ? image : 0, clip, vertices_.size() / 4, 0});
  } else if (uses_image) {
    // A run without an image can still adopt one, as none of its earlier quads sample it.
    runs_.back().image = image;
  }
  ++runs_.back().quads;
  vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
}

void QuadBatch::clear() {
  // Clearing keeps the vectors' capacity, so a reused batch need not allocate again.
  vertices_.clear();
  runs_.clear();
}

bool QuadBatch::operator==(const QuadBatch& other) const {
  // Compared as bytes: a vertex is plain floats and bytes without padding, and bit-equal
  // vertices draw the same pixels (where -0 and 0 differ, the frame is merely drawn again).
  static_assert(sizeof(gl::Vertex) == 6 * sizeof(float), "a vertex has no padding");
  // Sizes are compared before the bytes, so memcmp reads equal lengths, and empty batches never
  // pass it a null pointer.
  return runs_ == other.runs_ && vertices_.size() == other.vertices_.size() &&
         (vertices_.empty() ||
          std::memcmp(vertices_.data(), other.vertices_.data(), vertices_.size() * sizeof(gl::Vertex)) == 0);
}

void QuadBatch::draw(Graphics::Impl& g, const glm::mat4& projection, const Clip& scissor) const {
  if (vertices_.empty()) return;
  // Must come before the upload, since it binds the vertex buffer that glBufferData fills, and it
  // makes sure there are enough indices.
  g.bind_quads(vertices_.size() / 4);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(gl::Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glUseProgram(g.quad_program);
  glUniformMatrix4fv(g.u_projection, 1, GL_FALSE, &projection[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.atlas_texture());
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g.glyphs->texture());
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target collects coverage: half-transparent colour over
  // an empty target leaves alpha 0.5, where the colour factors would leave 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Without a depth test, later quads cover earlier ones, so recording order is the drawing order.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  for (const Run& run : runs_) {
    glActiveTexture(GL_TEXTURE2);
    // The shader samples all three textures for every fragment, so runs without an image get the
    // white one bound.
    glBindTexture(GL_TEXTURE_2D, run.image ? run.image : g.white);
    // A negative width means no clipping; zero keeps the scissor on and hides the run.
    if (const Clip clip = within(run.clip, scissor); clip.w >= 0) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(clip.x, clip.y, clip.w, clip.h);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // The offset is in bytes: a run starting at quad 10 begins at index 60, byte 240 with 4-byte
    // indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quads * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(run.first_quad * 6 * sizeof(GLuint)));
    ++g.stats.draw_calls;
    g.stats.quads += static_cast<int>(run.quads);
  }
  // A scissor left on would also limit later clears.
  glDisable(GL_SCISSOR_TEST);
  glActiveTexture(GL_TEXTURE0);
}

// ---- DrawPass ----

bool DrawPass::operator==(const DrawPass& other) const {
  // The background counts only when the pass clears colour, so a leftover value cannot force a
  // redraw.
  return viewport == other.viewport && scissor == other.scissor && clear_depth == other.clear_depth &&
         clear_color == other.clear_color && (!clear_color || background == other.background) &&
         projection == other.projection && camera == other.camera && quads == other.quads;
}

// ---- GlyphAtlas ----

GlyphAtlas::GlyphAtlas() {
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  std::vector<unsigned char> zeros(static_cast<std::size_t>(size) * size, 0);
  // Rows of one-byte texels can have any length; the default alignment of 4 would expect padding
  // after them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GlyphAtlas::~GlyphAtlas() { glDeleteTextures(1, &texture_); }

void GlyphAtlas::trim() {
  // Forgetting glyphs lets their space be overwritten, while recorded quads still hold uv
  // positions into it. That is why begin_frame() calls this before anything is recorded.
  if (shelf_y_ < size * 3 / 4) return;
  glyphs_.clear();
  shelf_x_ = shelf_y_ = 1;
  shelf_h_ = 0;
}

const Glyph& GlyphAtlas::glyph(const Font& font, char32_t cp, int size_q) {
  // Sizes are in quarter pixels, so 53 is 13.25 pixels, and each size gets its own picture.
  Key key{&font, cp, size_q};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  const Font::Impl& f = font.impl();
  float px = static_cast<float>(size_q) * 0.25f;
  float scale = f.scale(px);
  Glyph g;
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(cp), &adv, &lsb);
  g.advance = static_cast<float>(adv) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetCodepointBitmapBox(&f.info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
  int w = x1 - x0, h = y1 - y0;
  // Characters without a picture, such as a space, and very large ones skip the upload but are
  // still cached with their advance.
  if (w > 0 && h > 0 && w < size / 4 && h < size / 4) {
    // Glyphs fill shelves from left to right; a full shelf is closed at its tallest glyph, with
    // one texel between neighbours so that linear filtering does not mix them.
    if (shelf_x_ + w + 1 > size) {
      shelf_x_ = 1;
      shelf_y_ += shelf_h_ + 1;
      shelf_h_ = 0;
    }
    // A glyph that finds no room is under a quarter of the atlas high, so the shelf must already
    // lie beyond three quarters. The next trim() therefore empties the cache and the glyph gets
    // another chance.
    if (shelf_y_ + h + 1 <= size) {
      std::vector<unsigned char> bitmap(static_cast<std::size_t>(w) * h);
      stbtt_MakeCodepointBitmap(&f.info, bitmap.data(), w, h, w, scale, scale, static_cast<int>(cp));
      glBindTexture(GL_TEXTURE_2D, texture_);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, shelf_x_, shelf_y_, w, h, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
      // Tells end_frame() that texture contents changed, which the passes themselves would not
      // reveal.
      note_texture_change();
      float inv = 1.0f / static_cast<float>(size);
      g.u0 = static_cast<float>(shelf_x_) * inv;
      g.v0 = static_cast<float>(shelf_y_) * inv;
      g.u1 = static_cast<float>(shelf_x_ + w) * inv;
      g.v1 = static_cast<float>(shelf_y_ + h) * inv;
      // Offsets of the picture from the pen position and the baseline; y0 is normally negative, as
      // y points down.
      g.x0 = static_cast<float>(x0);
      g.y0 = static_cast<float>(y0);
      g.w = static_cast<float>(w);
      g.h = static_cast<float>(h);
      g.blank = false;
      shelf_x_ += w + 1;
      shelf_h_ = std::max(shelf_h_, h);
    }
  }
  return glyphs_.emplace(key, g).first->second;
}

// ---- Graphics ----

void Graphics::Impl::bind_quads(std::size_t quads) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // The vertex array remembers its index buffer, and the index pattern is the same for every
  // batch, so a large enough buffer needs no work.
  if (quads <= ibo_quads) return;
  // At least doubles the buffer, so that slowly growing batches do not rebuild it each time.
  std::size_t n = std::max<std::size_t>(quads, ibo_quads * 2);
  std::vector<GLuint> indices(n * 6);
  for (std::size_t q = 0; q < n; ++q) {
    auto b = static_cast<GLuint>(q * 4);
    GLuint* i = &indices[q * 6];
    // Two triangles share the diagonal from corner 0 to corner 2: quad 1 gets 4, 5, 6 and 4, 6, 7.
    i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
               GL_STATIC_DRAW);
  ibo_quads = n;
}

GLuint Graphics::Impl::atlas_texture() { return TextureAccess::gpu_texture(*atlas); }

DrawPass& Graphics::Impl::add_screen_pass() {
  // Entries past frame_count are left from earlier frames and are reset and reused before new ones
  // are added.
  if (frame_count == frame.size()) frame.emplace_back();
  DrawPass& p = frame[frame_count++];
  p.reset();
  return p;
}

void Graphics::Impl::draw_pass(const DrawPass& p) {
  glViewport(p.viewport.x, p.viewport.y, p.viewport.w, p.viewport.h);
  if (p.camera) ++stats.cameras;
  if (p.clear_depth || p.clear_color) {
    // glClear ignores the viewport and obeys the scissor, so the area to clear has to be set as a
    // scissor.
    const Clip& c = p.scissor.w >= 0 ? p.scissor : p.viewport;
    glEnable(GL_SCISSOR_TEST);
    glScissor(c.x, c.y, c.w, c.h);
    if (p.clear_color) glClearColor(p.background.r, p.background.g, p.background.b, p.background.a);
    glClear((p.clear_depth ? GL_DEPTH_BUFFER_BIT : 0) | (p.clear_color ? GL_COLOR_BUFFER_BIT : 0));
    glDisable(GL_SCISSOR_TEST);
  }
  p.quads.draw(*this, p.projection, p.scissor);
}

void Graphics::Impl::submit_screen_passes() {
  // Can be called repeatedly within a frame: submitted marks how far drawing got, so with 3 passes
  // and 2 already drawn only the third follows.
  if (submitted == frame_count && !clear_pending) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (clear_pending) {
    clear_pending = false;
    glViewport(0, 0, width, height);
    // The clear has to reach the whole screen, also when earlier GL code left a scissor on.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (; submitted < frame_count; ++submitted) draw_pass(frame[submitted]);
  glViewport(0, 0, width, height);
}

bool Graphics::Impl::frame_same_as_shown() const {
  // Both lists may hold unused entries at the end, so the counts decide how many are compared.
  if (frame_count != shown_count) return false;
  for (std::size_t i = 0; i < frame_count; ++i)
    if (!(frame[i] == shown[i])) return false;
  return true;
}

void note_texture_change() {
  if (current_graphics) ++current_graphics->impl().texture_changes;
}

Graphics::Graphics(int width, int height) : impl_(std::make_unique<Impl>()) {
  Impl& g = *impl_;
  g.width = width;
  g.height = height;
  g.quad_program = gl::build_program(gl::quad_vertex_shader, quad_fragment_shader, "quad");
  if (!g.quad_program) throw std::runtime_error("the GL context cannot build the quad shader");
  g.u_projection = glGetUniformLocation(g.quad_program, "u_projection");
  glUseProgram(g.quad_program);
  // These units must match the ones QuadBatch::draw() binds: atlas 0, glyphs 1, image 2.
  glUniform1i(glGetUniformLocation(g.quad_program, "u_atlas"), 0);
  glUniform1i(glGetUniformLocation(g.quad_program, "u_glyphs"), 1);
  glUniform1i(glGetUniformLocation(g.quad_program, "u_image"), 2);

  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  constexpr auto stride = static_cast<GLsizei>(sizeof(gl::Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::Vertex, u)));
  glEnableVertexAttribArray(2);
  // Normalised, so the colour bytes 0 to 255 reach the shader as 0 to 1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(gl::Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(gl::Vertex, source)));
  g.bind_quads(1024);

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &g.white);
  glBindTexture(GL_TEXTURE_2D, g.white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Set before the members below are built, so that code run by their constructors already finds
  // this context.
  current_graphics = this;
  g.atlas = std::make_unique<ImageTexture>(sprite_atlas_image(), true);
  g.glyphs = std::make_unique<GlyphAtlas>();
  g.canvas = std::make_unique<Canvas2D>(*this);
}

Graphics::~Graphics() {
  Impl& g = *impl_;
  // The members that own GL objects go first, while this context is still the current one.
  g.canvas.reset();
  g.glyphs.reset();
  g.atlas.reset();
  glDeleteTextures(1, &g.white);
  glDeleteBuffers(1, &g.vbo);
  glDeleteBuffers(1, &g.ibo);
  glDeleteVertexArrays(1, &g.vao);
  glDeleteProgram(g.quad_program);
  // If a newer context has taken over on this thread, it stays current.
  if (current_graphics == this) current_graphics = nullptr;
}

Graphics* Graphics::current() { return current_graphics; }

void Graphics::set_screen_size(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  // The shown picture has the old size, so the next frame must be drawn even if its passes match.
  if (width != impl_->width || height != impl_->height) impl_->shown_valid = false;
  impl_->width = width;
  impl_->height = height;
}
int Graphics::screen_width() const { return impl_->width; }
int Graphics::screen_height() const { return impl_->height; }
Canvas2D& Graphics::canvas() { return *impl_->canvas; }
const FrameStats& Graphics::stats() const { return impl_->stats; }
void Graphics::finish() { glFinish(); }

void Graphics::set_skip_unchanged_frames(bool on) { impl_->skip_unchanged = on; }
void Graphics::invalidate_screen() { impl_->shown_valid = false; }

void Graphics::begin_frame() {
  Impl& g = *impl_;
  g.stats = {};
  g.glyphs->trim();
  g.frame_count = 0;
  g.submitted = 0;
  // The clear is only noted here and done with the first submission, which leaves a skipped frame
  // without any GL clear.
  g.clear_pending = true;
  g.last_skipped = false;
}

void Graphics::render_cameras() { draw_all_cameras(*this); }

bool Graphics::end_frame() {
  Impl& g = *impl_;
  // Adds what the canvas still holds as the last pass, on top of the passes already in the frame.
  g.canvas->flush();
  // A frame that began with a clear and has drawn nothing yet is a whole picture made of its
  // passes and the textures they sample; when both are as they were when the screen was last
  // drawn, the screen already shows it.
  const bool whole = g.clear_pending && g.submitted == 0;
  if (g.skip_unchanged && whole && g.shown_valid && g.texture_changes == g.shown_texture_changes &&
      g.frame_same_as_shown()) {
    // Drops the recorded passes and the pending clear; the shown frame stays the one to compare
    // with. The false result tells the caller that nothing was drawn.
    g.frame_count = 0;
    g.clear_pending = false;
    g.last_skipped = true;
    return false;
  }
  g.submit_screen_passes();
  // Swapping makes this frame the reference for the next and hands the old one's storage back for
  // recording.
  std::swap(g.frame, g.shown);
  g.shown_count = g.frame_count;
  g.frame_count = g.submitted = 0;
  // A frame partly submitted earlier, for example by read_screen(), cannot serve as a reference,
  // so the next one is drawn in full.
  g.shown_valid = whole;
  g.shown_texture_changes = g.texture_changes;
  g.last_skipped = false;
  return true;
}

Image Graphics::read_screen() {
  Impl& g = *impl_;
  if (g.clear_pending || g.submitted < g.frame_count) {
    g.submit_screen_passes();  // what the frame has drawn so far
  } else if (g.last_skipped) {
    // The back buffer may have been shown since that frame was drawn: draw it again (its
    // passes and textures are the same, so is the picture).
    std::swap(g.frame, g.shown);
    std::swap(g.frame_count, g.shown_count);
    g.clear_pending = true;
    g.submit_screen_passes();
    std::swap(g.frame, g.shown);
    std::swap(g.frame_count, g.shown_count);
    g.submitted = 0;
  }
  Image img(impl_->width, impl_->height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> raw(img.rgba.size());
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  std::size_t row = static_cast<std::size_t>(img.width) * 4;
  // GL returns the bottom row first and the image starts at the top, so with 720 rows, row 0 comes
  // from raw row 719.
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&img.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(img.height - 1 - y) * row],
                row);
  return img;
}

Vec2 screen_size() {
  if (current_graphics)
    return {static_cast<float>(current_graphics->screen_width()),
            static_cast<float>(current_graphics->screen_height())};
  return headless_screen;
}

void set_headless_screen_size(Vec2 size) { headless_screen = size; }

float screen_pixels_per_point() { return pixels_per_point; }
void set_screen_pixels_per_point(float pixels) {
  // Infinity and NaN become 1, and NaN has to be caught first because a clamp would let it
  // through. Otherwise 0.5 becomes 1 and 12 becomes 8.
  pixels_per_point = std::isfinite(pixels) ? std::clamp(pixels, 1.0f, 8.0f) : 1.0f;
}

}  // namespace bb
