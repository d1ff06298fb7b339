#pragma once
// Colours: `Color` with real components for drawing and tweening, and `Rgba8`, the
// byte form that images store and markup names.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvari {

// Colour with components in 0..1 (not clamped: a modulate may brighten).
struct Color {
  double r = 1.0;
  double g = 1.0;
  double b = 1.0;
  double a = 1.0;

  constexpr Color() = default;
  constexpr Color(double r_, double g_, double b_, double a_ = 1.0) : r(r_), g(g_), b(b_), a(a_) {}

  // "#rrggbb", "rrggbb", "#rrggbbaa" or "rrggbbaa"; false and white on bad input.
  static bool parse_hex(std::string_view text, Color& out);
  static Color from_hex(std::string_view text);
  // "rrggbb" (no '#'), or "rrggbbaa" when `with_alpha`.
  std::string to_hex(bool with_alpha = false) const;

  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr Color operator*(double s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color with_alpha(double alpha) const { return {r, g, b, alpha}; }
  constexpr bool operator==(const Color&) const = default;
};

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};

}  // namespace kelvari
