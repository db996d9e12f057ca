#pragma once
// GL entry points and small helpers shared by the drawing code. Private to platform/gfx.

#include <GLES3/gl3.h>

#include <string>
#include <string_view>

namespace bb::gl {

// Compiles and links a program; on failure logs the compiler's message and returns 0.
GLuint build_program(std::string_view vertex_source, std::string_view fragment_source, std::string_view label);

// The vertex layout every quad uses: position (x, y), texture coordinates (u, v), colour (rgba8),
// and a source selector (0 atlas, 1 glyph coverage, 2 bound image).
struct Vertex {
  float x, y;
  float u, v;
  unsigned char r, g, b, a;
  float source;
};

inline constexpr float source_atlas = 0.0f;
inline constexpr float source_glyph = 1.0f;
inline constexpr float source_image = 2.0f;

// The vertex shader of all quads; `u_projection` maps positions to clip space.
extern const char* const quad_vertex_shader;

}  // namespace bb::gl
