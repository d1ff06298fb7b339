/*
 * Holds the built-in shaders as GLSL text and assembles whole programs from it. A table pairs each
 * name with a fragment body, parameter defaults and optional vertex pieces. The program builders
 * put a version line and a shared head in front; the heads declare the inputs, uniforms and
 * helpers that the bodies use, so a body doesn't compile alone.
 */
#include "engine/render/shaders.h"

#include <array>
#include <string>

namespace kelvari {

namespace {

// The `out` names must match the `in` names of FRAGMENT_HEAD, or the two stages won't link.
constexpr std::string_view VERTEX_HEAD = R"(
in vec2 a_position;
in vec2 a_uv;
in vec4 a_color;
uniform vec4 u_projection;  // canvas pixels to clip space: xy scale, zw offset
uniform highp float u_time;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_canvas_pos;
)";

// rounded_rect is negative inside and positive outside, with r capped at the smaller half size.
// With h (10, 10) and r 4, a point 12 right of the centre has q (6, -6) and a distance of 6 - 4 =
// 2.
constexpr std::string_view FRAGMENT_HEAD = R"(
uniform sampler2D u_texture;
uniform vec2 u_texture_size;  // of the root texture, in pixels
uniform vec2 u_canvas_size;   // of the target, in canvas pixels
uniform highp float u_time;
in vec2 v_uv;
in vec4 v_color;
in vec2 v_canvas_pos;
out vec4 frag_color;
const vec3 LUMA = vec3(0.299, 0.587, 0.114);
// Signed distance from p to a rectangle (centre c, half size h) with rounded corners r.
float rounded_rect(vec2 p, vec2 c, vec2 h, float r) {
  r = min(r, min(h.x, h.y));
  vec2 q = abs(p - c) - h + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
)";

// Serves "sway" as well, which differs from "canvas" only in its vertex stage.
constexpr std::string_view CANVAS = R"(
void main() { frag_color = texture(u_texture, v_uv) * v_color; }
)";

constexpr std::string_view GREYSCALE = R"(
uniform float is_grayscale;
void main() {
  vec4 c = texture(u_texture, v_uv) * v_color;
  c.rgb = mix(c.rgb, vec3(dot(c.rgb, LUMA)), clamp(is_grayscale, 0.0, 1.0));
  frag_color = c;
}
)";

// Only the rgb is replaced. The alpha still carries the texture's shape and the vertex colour's
// fade, scaled by the alpha of `color`.
constexpr std::string_view BLACKOUT = R"(
uniform float enabled;
uniform vec4 color;
void main() {
  vec4 c = texture(u_texture, v_uv) * v_color;
  if (enabled > 0.5) c = vec4(color.rgb, c.a * color.a);
  frag_color = c;
}
)";

// The effects stack in a fixed order: rainbow, fire, border, grey, then the vertex tint, so
// greyscale also greys the border. The border fills texels with alpha below 0.5 that have a direct
// neighbour at 0.5 or more, and a border alpha of 0 turns it off. With type_pulse on, its strength
// swings between 0.1 and 1.
constexpr std::string_view CREATURE_OVERLAY = R"(
uniform float is_grayscale;
uniform float rainbow_paint;
uniform float fire_shimmer;
uniform sampler2D fire_noise_a;
uniform sampler2D fire_noise_b;
uniform vec4 type_border_color;
uniform float type_pulse;
void main() {
  vec4 tex = texture(u_texture, v_uv);
  vec4 c = tex;
  if (rainbow_paint > 0.5) {
    vec3 hue = 0.5 + 0.5 * cos(6.28318 * (u_time * 0.4 + v_uv.y * 1.5 + vec3(0.0, 0.33, 0.67)));
    c.rgb = mix(c.rgb, hue * (0.35 + 0.9 * dot(tex.rgb, LUMA)), 0.65);
  }
  if (fire_shimmer > 0.5) {
    float a = texture(fire_noise_a, fract(v_uv * 1.5 + vec2(0.0, u_time * 0.5))).r;
    float b = texture(fire_noise_b, fract(v_uv * 3.0 + vec2(0.0, u_time * 1.2))).r;
    float heat = clamp(a * b * 1.8, 0.0, 1.0);
    c.rgb = mix(c.rgb, vec3(1.0, 0.45 + 0.35 * b, 0.1), heat * 0.6);
  }
  if (type_border_color.a > 0.0 && tex.a < 0.5) {
    vec2 t = 1.0 / max(u_texture_size, vec2(1.0));
    float n = max(max(texture(u_texture, v_uv + vec2(t.x, 0.0)).a, texture(u_texture, v_uv - vec2(t.x, 0.0)).a),
                  max(texture(u_texture, v_uv + vec2(0.0, t.y)).a, texture(u_texture, v_uv - vec2(0.0, t.y)).a));
    float pulse = type_pulse > 0.5 ? 0.55 + 0.45 * sin(u_time * 4.0) : 1.0;
    float edge = step(0.5, n) * type_border_color.a * pulse;
    c = mix(c, vec4(type_border_color.rgb, 1.0), edge);
  }
  c.rgb = mix(c.rgb, vec3(dot(c.rgb, LUMA)), clamp(is_grayscale, 0.0, 1.0));
  frag_color = c * v_color;
}
)";

// A hole's position is its top-left corner, as a fraction of the canvas: on 1920x1080, position
// (0.5, 0.5) and size (0.1, 0.1) give half_size (96, 54) and centre (1056, 594). Padding is added
// after the centre is found, so it grows the hole evenly. Taking the maximum of `open` keeps
// overlapping holes from adding up.
constexpr std::string_view TUTORIAL_HOLES = R"(
uniform vec2 hole_positions[10];
uniform vec2 hole_sizes[10];
uniform int active_holes;
uniform float corner_radius;
uniform float hole_padding;
void main() {
  float open = 0.0;
  for (int i = 0; i < 10; ++i) {
    if (i >= active_holes) break;
    vec2 half_size = hole_sizes[i] * u_canvas_size * 0.5;
    vec2 centre = hole_positions[i] * u_canvas_size + half_size;
    half_size += vec2(hole_padding);
    float d = rounded_rect(v_canvas_pos, centre, half_size, corner_radius);
    open = max(open, 1.0 - smoothstep(-0.5, 0.5, d));
  }
  vec4 c = texture(u_texture, v_uv) * v_color;
  c.a *= 1.0 - open;
  frag_color = c;
}
)";

// A region without width, as in the defaults, means the whole root texture. Both the region and p
// are in root texture pixels, and the edge fades over one pixel of distance.
constexpr std::string_view CORNER_CLIP = R"(
uniform vec4 region;
uniform float corner_radius;
void main() {
  vec4 r = region.z > 0.0 ? region : vec4(0.0, 0.0, u_texture_size);
  vec2 p = v_uv * u_texture_size;
  float d = rounded_rect(p, r.xy + r.zw * 0.5, r.zw * 0.5, corner_radius);
  vec4 c = texture(u_texture, v_uv) * v_color;
  c.a *= 1.0 - smoothstep(-0.5, 0.5, d);
  frag_color = c;
}
)";

// With the defaults (4x1 cells, 6 fps), at 1 second the frame is 6 mod 4 = 2, the third cell.
// `fract` repeats the picture inside that cell, so tiling doesn't run into its neighbours. Grid
// sizes below 1 and tiling of 0 or less count as 1.
constexpr std::string_view TILING = R"(
uniform vec2 tiling;
uniform float h_frames;
uniform float v_frames;
uniform float fps;
void main() {
  vec2 grid = vec2(max(h_frames, 1.0), max(v_frames, 1.0));
  float frame = mod(floor(u_time * fps), grid.x * grid.y);
  vec2 cell = vec2(mod(frame, grid.x), floor(frame / grid.x));
  vec2 reps = vec2(tiling.x > 0.0 ? tiling.x : 1.0, tiling.y > 0.0 ? tiling.y : 1.0);
  vec2 uv = (cell + fract(v_uv * reps)) / grid;
  frag_color = texture(u_texture, uv) * v_color;
}
)";

constexpr std::string_view TRANSITION_MASK = R"(
uniform sampler2D mask_texture;
uniform float progress;
uniform float smoothness;
void main() {
  float m = texture(mask_texture, v_uv).r;
  float s = max(smoothness, 0.001);
  float cover = clamp((progress * (1.0 + s) - m) / s, 0.0, 1.0);
  vec4 c = texture(u_texture, v_uv) * v_color;
  c.a *= cover;
  frag_color = c;
}
)";

// Takes the highest alpha among eight samples outline_width away and puts that edge colour behind
// the texel. It paints only within the quad, so the picture needs a transparent margin for the
// outline to show.
constexpr std::string_view OUTLINE = R"(
uniform vec4 outline_color;
uniform float outline_width;
void main() {
  vec4 tex = texture(u_texture, v_uv);
  vec2 t = outline_width / max(u_texture_size, vec2(1.0));
  float n = 0.0;
  n = max(n, texture(u_texture, v_uv + vec2(t.x, 0.0)).a);
  n = max(n, texture(u_texture, v_uv - vec2(t.x, 0.0)).a);
  n = max(n, texture(u_texture, v_uv + vec2(0.0, t.y)).a);
  n = max(n, texture(u_texture, v_uv - vec2(0.0, t.y)).a);
  n = max(n, texture(u_texture, v_uv + t).a);
  n = max(n, texture(u_texture, v_uv - t).a);
  n = max(n, texture(u_texture, v_uv + vec2(t.x, -t.y)).a);
  n = max(n, texture(u_texture, v_uv + vec2(-t.x, t.y)).a);
  vec4 edge = vec4(outline_color.rgb, outline_color.a * n);
  frag_color = mix(edge, tex, tex.a) * v_color;
}
)";

// Kept apart from SWAY_BODY because uniforms must be declared outside main(), while the body is
// pasted inside it.
constexpr std::string_view SWAY_DECLS = R"(
uniform float offset;
uniform float strength;
uniform float speed;
)";
constexpr std::string_view SWAY_BODY = R"(
  pos.x += sin(u_time * speed + offset) * strength * (1.0 - clamp(a_uv.y, 0.0, 1.0));
)";

struct Entry {
  ShaderSource source;
  std::string_view vertex_decls;
};

// find_builtin_shader returns pointers into this table, which stay valid while the program runs.
// The array size must be raised when a shader is added.
const std::array<Entry, 10> SHADERS{{
    {{"canvas", "", CANVAS, "{}"}, ""},
    {{"greyscale", "", GREYSCALE, R"({"is_grayscale": 0})"}, ""},
    {{"blackout", "", BLACKOUT, R"({"enabled": 0, "color": [0.054902, 0.054902, 0.054902, 1]})"}, ""},
    {{"creature_overlay", "", CREATURE_OVERLAY,
      R"({"is_grayscale": 0, "rainbow_paint": 0, "fire_shimmer": 0, "type_border_color": [0, 0, 0, 0], "type_pulse": 0})"},
     ""},
    {{"tutorial_holes", "", TUTORIAL_HOLES, R"({"active_holes": 0, "corner_radius": 6, "hole_padding": 0})"}, ""},
    {{"corner_clip", "", CORNER_CLIP, R"({"region": [0, 0, 0, 0], "corner_radius": 8})"}, ""},
    {{"tiling", "", TILING, R"({"tiling": [1, 1], "h_frames": 4, "v_frames": 1, "fps": 6})"}, ""},
    {{"transition_mask", "", TRANSITION_MASK, R"({"progress": 1, "smoothness": 0.1})"}, ""},
    {{"sway", SWAY_BODY, CANVAS, R"({"offset": 0, "strength": 2, "speed": 1.5})"}, SWAY_DECLS},
    {{"outline", "", OUTLINE, R"({"outline_color": [0, 0, 0, 1], "outline_width": 1})"}, ""},
}};

const Entry* find_entry(std::string_view name) {
  if (name == "grayscale") name = "greyscale";  // both spellings occur in scene files
  for (const auto& e : SHADERS)
    if (e.source.name == name) return &e;
  return nullptr;
}

// GLSL wants #version ahead of any other code, so this goes in first. ES fragment shaders have no
// default float precision, hence the second line.
std::string version_line(bool es) { return es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n"; }

}  // namespace

const ShaderSource* find_builtin_shader(std::string_view name) {
  const Entry* e = find_entry(name);
  return e ? &e->source : nullptr;
}

std::string vertex_program(const ShaderSource& shader, bool es) {
  // The extra declarations are found by name, so a ShaderSource whose name isn't in the table gets
  // none.
  const Entry* e = find_entry(shader.name);
  std::string out = version_line(es);
  out += VERTEX_HEAD;
  if (e) out += e->vertex_decls;
  out += "void main() {\n  vec2 pos = a_position;\n";
  // Spliced in before v_canvas_pos is set, so the fragment stage sees the moved position.
  out += shader.vertex_displacement;
  out +=
      "  v_uv = a_uv;\n  v_color = a_color;\n  v_canvas_pos = pos;\n"
      "  gl_Position = vec4(pos * u_projection.xy + u_projection.zw, 0.0, 1.0);\n}\n";
  return out;
}

std::string fragment_program(const ShaderSource& shader, bool es) {
  std::string out = version_line(es);
  out += FRAGMENT_HEAD;
  out += shader.fragment;
  return out;
}

Dict shader_defaults(const ShaderSource& shader) {
  Dict d;
  // Text that doesn't parse, or isn't a JSON object, gives an empty object, so callers can look up
  // keys either way.
  if (!parse_json(shader.defaults, d) || !d.is_object()) d = Dict::object();
  return d;
}

}  // namespace kelvari
