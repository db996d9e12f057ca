// Outline effect, two passes.
//   pass 0: the layer picture drawn over magenta becomes a mask: white where an object is,
//           transparent where the magenta background shows.
//   pass 1: the mask (_MainTex) and its blurred copy (_BlurTex) give the outline: the blur's
//           coverage outside the objects, scaled by _GradientStrengthModifier, in _OutlineCol;
//           with _Solid at 1 every touched pixel gets the full colour (a hard edge).
uniform sampler2D _BlurTex;
uniform vec4 _OutlineCol;
uniform float _GradientStrengthModifier;
uniform float _Solid;

#pass 0
void main() {
  vec4 c = texture(_MainTex, v_uv);
  float background = step(distance(c.rgb, vec3(1.0, 0.0, 1.0)), 0.2);
  float covered = (1.0 - background) * step(0.01, c.a);
  frag_color = vec4(1.0, 1.0, 1.0, covered);
}

#pass 1
void main() {
  float inside = texture(_MainTex, v_uv).a;
  float halo = clamp(texture(_BlurTex, v_uv).a - inside, 0.0, 1.0);
  float a = clamp(halo * _GradientStrengthModifier, 0.0, 1.0);
  a = mix(a, step(0.02, halo), clamp(_Solid, 0.0, 1.0));
  frag_color = vec4(_OutlineCol.rgb, _OutlineCol.a * a);
}
