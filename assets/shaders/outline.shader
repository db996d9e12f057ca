// Outline effect, two passes over the layer's picture drawn over magenta (_MainTex).
//   pass 0: the picture becomes coverage (1 where an object is, 0 where the magenta background
//           shows), blurred along x: each texel the weighted sum of the coverage of its row out
//           to _Radius texels either side, the texel k away weighted _Weights[k].
//   pass 1: the coverage blurred along x (_BlurTex, alpha) is blurred along y the same way; less
//           the picture's own coverage it is the halo, scaled by _GradientStrengthModifier, in
//           _OutlineCol; with _Solid at 1 every touched pixel gets the full colour (a hard edge).
// The weights of the middle and both sides sum to 1; texels past the edge repeat the edge's.
uniform sampler2D _BlurTex;
uniform vec4 _OutlineCol;
uniform float _GradientStrengthModifier;
uniform float _Solid;
uniform float _Weights[33];
uniform float _Radius;  // 0 to 32

float coverage(vec4 c) {
  float background = step(distance(c.rgb, vec3(1.0, 0.0, 1.0)), 0.2);
  return (1.0 - background) * step(0.01, c.a);
}

ivec2 last_texel() { return textureSize(_MainTex, 0) - 1; }
ivec2 this_texel() { return clamp(ivec2(v_uv * vec2(last_texel() + 1)), ivec2(0), last_texel()); }
int radius() { return clamp(int(_Radius), 0, 32); }

#pass 0
void main() {
  ivec2 p = this_texel(), last = last_texel();
  float sum = coverage(texelFetch(_MainTex, p, 0)) * _Weights[0];
  for (int k = 1; k <= radius(); ++k) {
    float pair = coverage(texelFetch(_MainTex, clamp(p + ivec2(k, 0), ivec2(0), last), 0)) +
                 coverage(texelFetch(_MainTex, clamp(p - ivec2(k, 0), ivec2(0), last), 0));
    sum += pair * _Weights[k];
  }
  frag_color = vec4(1.0, 1.0, 1.0, sum);
}

#pass 1
void main() {
  ivec2 p = this_texel(), last = last_texel();
  float blurred = texelFetch(_BlurTex, p, 0).a * _Weights[0];
  for (int k = 1; k <= radius(); ++k) {
    float pair = texelFetch(_BlurTex, clamp(p + ivec2(0, k), ivec2(0), last), 0).a +
                 texelFetch(_BlurTex, clamp(p - ivec2(0, k), ivec2(0), last), 0).a;
    blurred += pair * _Weights[k];
  }
  float inside = coverage(texelFetch(_MainTex, p, 0));
  float halo = clamp(blurred - inside, 0.0, 1.0);
  float a = clamp(halo * _GradientStrengthModifier, 0.0, 1.0);
  a = mix(a, step(0.02, halo), clamp(_Solid, 0.0, 1.0));
  frag_color = vec4(_OutlineCol.rgb, _OutlineCol.a * a);
}
