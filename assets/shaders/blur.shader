// Blur chain for the outline effect. _Parameter.x is the sampling offset in source texels
// (_Parameter.y is its negative; z and w are unused).
//   pass 0: four diagonal taps at the offset (the first spread of the mask);
//   pass 1: five-tap Gaussian along x, taps _Parameter.x texels apart;
//   pass 2: the same along y.
uniform vec4 _Parameter;

vec4 tap(vec2 texels) { return texture(_MainTex, v_uv + texels * _MainTex_TexelSize.xy); }

vec4 line_blur(vec2 axis) {
  float step_px = max(_Parameter.x, 0.0);
  return tap(vec2(0.0)) * 0.2270270 +
         (tap(axis * step_px) + tap(-axis * step_px)) * 0.3162162 +
         (tap(axis * 2.0 * step_px) + tap(-axis * 2.0 * step_px)) * 0.0702703;
}

#pass 0
void main() {
  float o = _Parameter.x;
  frag_color = (tap(vec2(o, o)) + tap(vec2(-o, o)) + tap(vec2(o, -o)) + tap(vec2(-o, -o))) * 0.25;
}

#pass 1
void main() { frag_color = line_blur(vec2(1.0, 0.0)); }

#pass 2
void main() { frag_color = line_blur(vec2(0.0, 1.0)); }
