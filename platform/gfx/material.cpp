/*
 * Turns shader text into passes, compiles each pass when a blit first needs it, and runs it over a
 * render texture. Parameters are kept by name on the CPU and sent as uniforms on every blit, so
 * they can be set before a program or a graphics context exists. The blit overloads share one
 * routine, which asks the material for its program, binds the destination, sends the parameters
 * and draws one quad. Programs belong to the context that built them and are built again when the
 * material is used in another.
 */
#include "platform/gfx/material.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <variant>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/gfx/internal/graphics_impl.hpp"
#include "platform/gfx/internal/render_target.hpp"
#include "platform/gfx/render_texture.hpp"

namespace bb {

namespace {

// Goes ahead of the material's own text, since GLSL ES 3.00 accepts #version only at the very
// start of a shader.
const char* const pass_prelude = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
)";

const char* const copy_shader = R"(
#pass 0
void main() { frag_color = texture(_MainTex, v_uv); }
)";

using Param = std::variant<float, Vec4, std::shared_ptr<Texture>, std::vector<float>>;

// One pass's GL program. `failed` stops a pass that didn't build from being compiled, and its
// error logged, again on every blit.
struct Program {
  GLuint name = 0;
  bool failed = false;
  std::map<std::string, GLint, std::less<>> locations;
  GLint location(std::string_view uniform) {
    auto it = locations.find(uniform);
    // A missing uniform is cached as well, as -1, so GL is asked once per name.
    if (it == locations.end())
      it = locations.emplace(std::string(uniform), glGetUniformLocation(name, std::string(uniform).c_str())).first;
    return it->second;
  }
};

}  // namespace

// `programs` is empty until first use, then runs parallel to `passes`. `context` watches the
// context that owns the program names.
struct Material::Impl {
  std::string name;
  std::string shared;
  std::vector<std::string> passes;
  std::map<std::string, Param, std::less<>> params;
  std::vector<Program> programs;
  ContextWatch context;

  ~Impl() {
    // GL names die with their context, and deleting them afterwards could hit another context's
    // objects that have the same numbers.
    if (context.expired()) return;
    for (Program& p : programs)
      if (p.name) glDeleteProgram(p.name);
  }

  // The program of a pass in the current context, built on first use; null when it cannot be.
  Program* program(int pass) {
    ContextWatch now = current_context_watch();
    if (now.expired() || pass < 0 || pass >= static_cast<int>(passes.size())) return nullptr;
    // Two watches share a token when neither orders before the other. Starting over also clears
    // `failed`, so a pass that didn't build gets another try in the new context.
    if (context.owner_before(now) || now.owner_before(context) || programs.empty()) {
      programs.assign(passes.size(), Program{});  // a new context: the old names are gone with it
      context = now;
    }
    Program& p = programs[static_cast<std::size_t>(pass)];
    if (!p.name && !p.failed) {
      // The shared text comes before the pass body, so its functions and uniforms are declared
      // before they are used.
      std::string source = std::string(pass_prelude) + shared + "\n" + passes[static_cast<std::size_t>(pass)];
      p.name = gl::build_program(gl::quad_vertex_shader, source, name + " pass " + std::to_string(pass));
      p.failed = p.name == 0;
    }
    return p.name ? &p : nullptr;
  }
};

Material::Material() : impl_(std::make_unique<Impl>()) {}
Material::~Material() = default;

// Only the start of a "#pass" line is looked at, not its number: passes count from 0 in the order
// they appear, so a lone "#pass 3" is pass 0.
std::shared_ptr<Material> Material::from_source(std::string_view source, std::string name) {
  std::shared_ptr<Material> m(new Material());
  m->impl_->name = std::move(name);
  std::istringstream in{std::string(source)};
  std::string line, *current = &m->impl_->shared;
  while (std::getline(in, line)) {
    if (line.rfind("#pass", 0) == 0) {
      m->impl_->passes.emplace_back();
      // Pointed at the new last pass each time, because growing the vector may move the earlier
      // strings.
      current = &m->impl_->passes.back();
      continue;
    }
    *current += line;
    *current += '\n';
  }
  if (m->impl_->passes.empty()) {
    log_error(str("material ", m->impl_->name, " has no pass"));
    return nullptr;
  }
  return m;
}

std::shared_ptr<Material> Material::load(std::string_view name) {
  Engine* e = Engine::current_or_null();
  // An engine whose assets_dir is empty also falls back to the build's folder.
  std::string dir = e && !e->options().assets_dir.empty() ? e->options().assets_dir : std::string(BB_ASSETS_DIR);
  std::string path = dir + "/shaders/" + std::string(name) + ".shader";
  std::ifstream in(path);
  if (!in) {
    log_error(str("no shader file ", path));
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  return from_source(text.str(), std::string(name));
}

const std::string& Material::name() const { return impl_->name; }
int Material::pass_count() const { return static_cast<int>(impl_->passes.size()); }

void Material::set_color(std::string_view name, Color value) { impl_->params[std::string(name)] = Vec4(value); }
void Material::set_vector(std::string_view name, Vec4 value) { impl_->params[std::string(name)] = value; }
void Material::set_float(std::string_view name, float value) { impl_->params[std::string(name)] = value; }
void Material::set_floats(std::string_view name, const std::vector<float>& values) {
  // Set every frame by effects: the stored array keeps its storage.
  auto it = impl_->params.find(name);
  if (it == impl_->params.end()) it = impl_->params.emplace(std::string(name), std::vector<float>()).first;
  // A name that held another kind of value becomes an array instead.
  if (auto* stored = std::get_if<std::vector<float>>(&it->second))
    stored->assign(values.begin(), values.end());
  else
    it->second = values;
}
void Material::set_texture(std::string_view name, std::shared_ptr<Texture> texture) {
  impl_->params[std::string(name)] = std::move(texture);
}

// Nothing is converted: a name last set with set_float reads as no vector, just like one never
// set.
std::optional<Vec4> Material::get_vector(std::string_view name) const {
  auto it = impl_->params.find(name);
  if (it == impl_->params.end() || !std::holds_alternative<Vec4>(it->second)) return std::nullopt;
  return std::get<Vec4>(it->second);
}

std::optional<float> Material::get_float(std::string_view name) const {
  auto it = impl_->params.find(name);
  if (it == impl_->params.end() || !std::holds_alternative<float>(it->second)) return std::nullopt;
  return std::get<float>(it->second);
}

std::shared_ptr<Texture> Material::get_texture(std::string_view name) const {
  auto it = impl_->params.find(name);
  if (it == impl_->params.end() || !std::holds_alternative<std::shared_ptr<Texture>>(it->second)) return nullptr;
  return std::get<std::shared_ptr<Texture>>(it->second);
}

namespace {
// Returns false before touching the destination's pixels when something is missing. A null
// `region` means the whole destination.
bool blit_within(Texture& source, RenderTexture& destination, Material& material, int pass, const PixelRect* region) {
  Graphics* g = Graphics::current();
  // Sampling a texture while drawing into it is undefined in GL.
  if (!g || &source == &destination) return false;
  Program* p = material.impl().program(pass);
  if (!p) return false;
  // Tested after the program, so a pass that can't be built still fails with an empty region, and
  // before the change is counted, so an empty blit doesn't force a frame to be drawn.
  if (region && region->empty()) return true;  // nothing to draw
  GLuint src = TextureAccess::gpu_texture(source);
  if (!src || !bind_render_target(destination)) return false;
  // Without this count, end_frame could skip a frame whose quads are unchanged although a texture
  // they show has new pixels.
  note_texture_change();

  Graphics::Impl& gi = g->impl();
  glUseProgram(p->name);
  glm::mat4 identity(1.0f);
  glUniformMatrix4fv(p->location("u_projection"), 1, GL_FALSE, &identity[0][0]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src);
  glUniform1i(p->location("_MainTex"), 0);
  auto sw = static_cast<float>(source.width()), sh = static_cast<float>(source.height());
  glUniform4f(p->location("_MainTex_TexelSize"), 1.0f / sw, 1.0f / sh, sw, sh);
  // Unit 0 holds _MainTex, so texture parameters take 1, 2 and so on, counting only those this
  // pass uses.
  int unit = 1;
  for (auto& [name, value] : material.impl().params) {
    GLint loc = p->location(name);
    // Parameters are shared by all passes, so one that this pass doesn't use is normal.
    if (loc < 0) continue;
    if (auto* f = std::get_if<float>(&value)) {
      glUniform1f(loc, *f);
    } else if (auto* v = std::get_if<Vec4>(&value)) {
      glUniform4f(loc, v->x, v->y, v->z, v->w);
    } else if (auto* a = std::get_if<std::vector<float>>(&value); a && !a->empty()) {
      // Sends just the stored elements: 3 values for an array of 8 leave elements 3 to 7 as the
      // program last had them.
      glUniform1fv(loc, static_cast<GLsizei>(a->size()), a->data());
    } else if (auto* t = std::get_if<std::shared_ptr<Texture>>(&value); t && *t) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      glBindTexture(GL_TEXTURE_2D, TextureAccess::gpu_texture(**t));
      glUniform1i(loc, unit++);
    }
  }
  // A full-target quad in clip space. Render textures keep their picture bottom-up, so an
  // uploaded (top-down) source is read with v turned over to land the right way up.
  float top = TextureAccess::bottom_up(source) ? 1.0f : 0.0f, bottom = 1.0f - top;
  // Each vertex is position, uv, white and source 0. A bottom-up source has v = 1 along the top
  // edge and 0 along the bottom; a top-down one has 0 and 1.
  const gl::Vertex quad[4] = {{-1, 1, 0, top, 255, 255, 255, 255, 0},
                              {1, 1, 1, top, 255, 255, 255, 255, 0},
                              {1, -1, 1, bottom, 255, 255, 255, 255, 0},
                              {-1, -1, 0, bottom, 255, 255, 255, 255, 0}};
  gi.bind_quads(1);
  // Fills the vertex buffer that bind_quads has to leave bound, so it must come after that call.
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
  // The pass's output replaces the destination's pixels, alpha included, instead of mixing with
  // them.
  glDisable(GL_BLEND);
  // The quad still covers the whole destination, so each pixel inside the region gets exactly
  // what a whole blit gives it.
  if (region) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(region->x, region->y, region->w, region->h);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glDisable(GL_DEPTH_TEST);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
  glDisable(GL_SCISSOR_TEST);
  ++gi.stats.draw_calls;
  ++gi.stats.blits;
  // Binding the destination changed the framebuffer and the viewport; both go back to the screen's
  // for the drawing that follows.
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, gi.width, gi.height);
  return true;
}
}  // namespace

bool blit(Texture& source, RenderTexture& destination, Material& material, int pass) {
  return blit_within(source, destination, material, pass, nullptr);
}

bool blit(Texture& source, RenderTexture& destination, Material& material, int pass, const PixelRect& region) {
  return blit_within(source, destination, material, pass, &region);
}

bool blit(Texture& source, RenderTexture& destination) {
  Graphics* g = Graphics::current();
  if (!g) return false;
  // Parsed once per thread and kept; its program still follows the current context. copy_shader
  // has a pass, so the pointer isn't null.
  thread_local std::shared_ptr<Material> copy = Material::from_source(copy_shader, "copy");
  return blit(source, destination, *copy, 0);
}

}  // namespace bb
