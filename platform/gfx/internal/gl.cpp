/*
 * Holds the vertex stage shared by the quads and turns shader text into linked programs.
 * build_program compiles both stages, links them and hands back a program name that the caller
 * must delete, or 0. A failing step logs the driver's message under the caller's label and deletes
 * the GL objects made so far.
 */
#include "platform/gfx/internal/gl.hpp"

#include <string>

#include "platform/core/log.hpp"

namespace bb::gl {

const char* const quad_vertex_shader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_source;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
out float v_source;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_source = a_source;
  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

namespace {
GLuint compile(GLenum kind, std::string_view source, std::string_view label) {
  GLuint s = glCreateShader(kind);
  const char* text = source.data();
  auto length = static_cast<GLint>(source.size());
  // A string_view need not end in a zero byte, so its length goes to GL along with the pointer.
  glShaderSource(s, 1, &text, &length);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char message[2048] = {};
    glGetShaderInfoLog(s, sizeof message, nullptr, message);
    log_error(str("shader ", label, (kind == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)"),
                  " does not compile: ", message));
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

GLuint build_program(std::string_view vertex_source, std::string_view fragment_source, std::string_view label) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source, label);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source, label);
  // Both stages are compiled before either is checked, so one attempt logs the errors of both.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here; GL frees them together with the program
  // that holds them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char message[2048] = {};
    glGetProgramInfoLog(p, sizeof message, nullptr, message);
    log_error(str("shader ", label, " does not link: ", message));
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace bb::gl
