#pragma once
// The built-in shaders that materials name, as GLSL bodies that compile both as
// desktop GLSL 3.30 core and as GLSL ES 3.00 (the renderer adds the version line).
//
//   "canvas"           plain textured, tinted drawing (no material)
//   "greyscale"        is_grayscale (0/1); "grayscale" names it too
//   "blackout"         enabled (0/1), color: a solid-colour silhouette
//   "creature_overlay" is_grayscale, rainbow_paint, fire_shimmer, fire_noise_a/b (textures),
//                      type_border_color, type_pulse (the creature sprites' shimmer)
//   "tutorial_holes"   hole_positions[10], hole_sizes[10] (normalised), active_holes,
//                      corner_radius (px), hole_padding (px each side): dims all but up
//                      to ten rounded holes
//   "corner_clip"      region (x, y, w, h in texture pixels), corner_radius (px)
//   "tiling"           tiling (repeats per axis), h_frames, v_frames, fps: an animated atlas
//   "transition_mask"  mask_texture, progress (0..1), smoothness
//   "sway"             offset, strength (px), speed: the top of the sprite sways
//   "outline"          outline_color, outline_width (px) around opaque pixels

#include <string_view>

#include "engine/core/dict.h"

namespace kelvari {

struct ShaderSource {
  std::string_view name;
  std::string_view vertex_displacement;  // GLSL statements that may move `pos` (canvas pixels)
  std::string_view fragment;             // GLSL declarations and a main() writing frag_color
  std::string_view defaults;             // JSON object of parameter defaults
};

// Null for an unknown name.
const ShaderSource* find_builtin_shader(std::string_view name);

// The vertex and fragment programs of a shader, with the version line for desktop GL
// (`es` false) or GLSL ES 3.00 (`es` true).
std::string vertex_program(const ShaderSource& shader, bool es);
std::string fragment_program(const ShaderSource& shader, bool es);

// The defaults of a shader's parameters, parsed.
Dict shader_defaults(const ShaderSource& shader);

}  // namespace kelvari
