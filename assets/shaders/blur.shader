// Blur of coverage (alpha) for the outline effect, one separable pair: pass 0 along x, pass 1
// along y. Each texel becomes the weighted sum of the source texels of its row (pass 0) or column
// (pass 1) out to _Radius texels either side, the texel k away on either side weighted
// _Weights[k]; the weights of the middle and both sides sum to 1. Texels past the edge repeat the
// edge's. The colour is white. The outline material's own passes blur once; blurs wider than
// they reach take pairs of these first.
uniform float _Weights[33];
uniform float _Radius;  // 0 to 32

float line_blur(ivec2 axis) {
  ivec2 last = textureSize(_MainTex, 0) - 1;
  ivec2 p = clamp(ivec2(v_uv * vec2(last + 1)), ivec2(0), last);
  int r = clamp(int(_Radius), 0, 32);
  float sum = texelFetch(_MainTex, p, 0).a * _Weights[0];
  for (int k = 1; k <= r; ++k) {
    float pair = texelFetch(_MainTex, clamp(p + axis * k, ivec2(0), last), 0).a +
                 texelFetch(_MainTex, clamp(p - axis * k, ivec2(0), last), 0).a;
    sum += pair * _Weights[k];
  }
  return sum;
}

#pass 0
void main() { frag_color = vec4(1.0, 1.0, 1.0, line_blur(ivec2(1, 0))); }

#pass 1
void main() { frag_color = vec4(1.0, 1.0, 1.0, line_blur(ivec2(0, 1))); }
