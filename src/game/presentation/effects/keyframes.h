#pragma once
// Keyframe tables of the pooled effects and the closed-form curves they share.
//
// Step tables hold whole values (sprite frames): the value of the last key at
// or before t. Linear tables blend between the pair of keys that holds t, the
// segment optionally eased through the engine's curves; outside every pair the
// table's rest value applies, which each table states, so "before the first
// key" and "after the last" never read past the ends. Two keys at one time
// make a zero-length segment, which gives the later key's value instead of
// dividing by zero.

#include <cmath>
#include <optional>
#include <span>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/scene/easing.h"

namespace kelvari::effects {

// ---- Closed-form curves (x is clamped to [0, 1]) ----
inline double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
// 1 - (1 - x)^2: quick start, soft landing (popup drift, shield scale and fade).
inline double ease_out_quad(double x) {
  x = clamp01(x);
  return 1.0 - (1.0 - x) * (1.0 - x);
}
// x^2: slow start (popup fade-outs).
inline double ease_in_quad(double x) {
  x = clamp01(x);
  return x * x;
}
// 1 - (1 - x)^(1 / 0.35): most of the way at once, then a long settle (trinket floaters).
inline double ease_out_long(double x) {
  x = clamp01(x);
  return 1.0 - std::pow(1.0 - x, 1.0 / 0.35);
}
// 2x^2 below the half, 1 - 2(1 - x)^2 above.
inline double ease_in_out_quad(double x) {
  x = clamp01(x);
  return x < 0.5 ? 2.0 * x * x : 1.0 - 2.0 * (1.0 - x) * (1.0 - x);
}

// ---- Step tables ----
struct StepKey {
  double time;
  int value;
};

// The value of the last key whose time is at or before t (the first key's before it).
inline int sample_steps(std::span<const StepKey> keys, double t) {
  if (keys.empty()) return 0;
  int value = keys.front().value;
  for (const StepKey& k : keys) {
    if (k.time > t) break;
    value = k.value;
  }
  return value;
}

// ---- Linear tables ----
// The easing of the segment that starts at a key; none is straight.
struct SegmentEase {
  Trans trans = Trans::LINEAR;
  Ease ease = Ease::IN;
};

template <class V>
struct LinearKey {
  double time;
  V value;
  std::optional<SegmentEase> ease = std::nullopt;
};

inline double blend(double a, double b, double s) { return a + (b - a) * s; }
inline Vec2 blend(Vec2 a, Vec2 b, double s) { return {blend(a.x, b.x, s), blend(a.y, b.y, s)}; }
inline Color blend(const Color& a, const Color& b, double s) {
  return {blend(a.r, b.r, s), blend(a.g, b.g, s), blend(a.b, b.b, s), blend(a.a, b.a, s)};
}

template <class V>
V sample_linear(std::span<const LinearKey<V>> keys, double t, const V& rest) {
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const LinearKey<V>& a = keys[i];
    const LinearKey<V>& b = keys[i + 1];
    if (a.time <= t && t <= b.time) {
      const double span = b.time - a.time;
      if (span <= 0.0) return b.value;
      double s = (t - a.time) / span;
      if (a.ease) s = ease_value(a.ease->trans, a.ease->ease, s);
      return blend(a.value, b.value, s);
    }
  }
  return rest;
}

// A linear table with its rest value, as the renderers keep them.
template <class V, size_t N>
struct LinearTable {
  LinearKey<V> keys[N];
  V rest;
  V operator()(double t) const { return sample_linear<V>(std::span<const LinearKey<V>>(keys, N), t, rest); }
};

}  // namespace kelvari::effects
