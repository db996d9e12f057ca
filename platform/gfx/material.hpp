#pragma once
// Materials: a shader program with numbered passes and named parameters (colours, floats,
// 4-vectors, textures), used for blits (full-texture copies through one pass).
//
// Shader files live under <assets>/shaders/<name>.shader. Each pass is the body of a GL ES 3.00
// fragment shader, introduced by a line "#pass N" (N from 0, in order); text before the first
// such line is shared by every pass. Every pass sees:
//   in vec2 v_uv;                    0..1 across the destination
//   in vec4 v_color;                 white
//   out vec4 frag_color;
//   uniform sampler2D _MainTex;      the blit's source
//   uniform vec4 _MainTex_TexelSize; (1 / width, 1 / height, width, height) of the source
// and declares its own parameters as uniforms of the same names (vec4 for colours and vectors,
// float, float arrays, sampler2D). Programs are compiled on first use in a graphics context.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/gfx/rect.hpp"

namespace bb {

class Texture;
class RenderTexture;

class Material {
 public:
  // Null (with an error logged) when the file is missing or has no pass. The assets folder is
  // the current engine's, or the build's assets folder without an engine.
  static std::shared_ptr<Material> load(std::string_view name);
  // From shader text in the same format; null when it has no pass.
  static std::shared_ptr<Material> from_source(std::string_view source, std::string name = "inline");

  ~Material();
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  const std::string& name() const;
  int pass_count() const;

  void set_color(std::string_view name, Color value);
  void set_vector(std::string_view name, Vec4 value);
  void set_float(std::string_view name, float value);
  // A uniform float array: its first values.size() elements (the rest keep theirs).
  void set_floats(std::string_view name, const std::vector<float>& values);
  void set_texture(std::string_view name, std::shared_ptr<Texture> texture);

  // The value last set under `name`, if any (colours and vectors both read as vectors).
  std::optional<Vec4> get_vector(std::string_view name) const;
  std::optional<float> get_float(std::string_view name) const;
  std::shared_ptr<Texture> get_texture(std::string_view name) const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  Material();
  std::unique_ptr<Impl> impl_;
};

// Draws every pixel of `destination` with `pass` of `material`, `source` bound as _MainTex.
// Source and destination must differ. False when there is no graphics context, the pass does
// not exist or its program does not build (logged once).
bool blit(Texture& source, RenderTexture& destination, Material& material, int pass);
// The same, drawing only the destination's pixels inside `region` (pixels from its bottom-left);
// the others keep theirs. An empty region draws nothing and succeeds.
bool blit(Texture& source, RenderTexture& destination, Material& material, int pass, const PixelRect& region);
// A plain copy, scaled to the destination's size.
bool blit(Texture& source, RenderTexture& destination);

}  // namespace bb
