/*
 * Maps progress to eased progress by building every easing from one "in" formula per curve. The
 * "out" form is that formula mirrored, and the two-part easings join two half-size copies at t =
 * 0.5. The ends are settled before a curve is evaluated, so rounding in a formula cannot shift
 * where an animation starts or stops.
 */
#include "engine/scene/easing.h"

#include <cmath>
#include <numbers>

namespace kelvari {

namespace {

constexpr double PI = std::numbers::pi;

// Four parabolas that meet where they join. Since 2.75 squared is 7.5625, the first reaches 1 at t
// = 1/2.75, and the second starts there at 0.25 + 0.75 = 1.
double bounce_out(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// The "in" form of each curve; the other easings are built from it.
double ease_in(Trans trans, double t) {
  switch (trans) {
    case Trans::LINEAR:
      return t;
    case Trans::SINE:
      return 1.0 - std::cos(t * PI / 2.0);
    case Trans::QUAD:
      return t * t;
    case Trans::CUBIC:
      return t * t * t;
    case Trans::QUART:
      return t * t * t * t;
    case Trans::QUINT:
      return t * t * t * t * t;
    case Trans::EXPO:
      // The power alone would give about 0.001 at zero, and OUT_IN passes exactly 0 here at its
      // midpoint.
      return t == 0.0 ? 0.0 : std::pow(2.0, 10.0 * t - 10.0);
    case Trans::CIRC:
      return 1.0 - std::sqrt(1.0 - t * t);
    case Trans::BACK: {
      constexpr double s = 1.70158;
      // Dips below zero first: t = 0.3 gives about -0.08.
      return t * t * ((s + 1.0) * t - s);
    }
    case Trans::ELASTIC: {
      if (t == 0.0 || t == 1.0) return t;
      constexpr double c = 2.0 * PI / 3.0;
      return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((t * 10.0 - 10.75) * c);
    }
    case Trans::BOUNCE:
      return 1.0 - bounce_out(1.0 - t);
  }
  return t;
}

// Turns the curve by half a turn: QUAD at 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
double ease_out(Trans trans, double t) { return 1.0 - ease_in(trans, 1.0 - t); }

}  // namespace

double ease_value(Trans trans, Ease ease, double t) {
  if (!(t > 0.0)) return 0.0;  // also NaN
  if (t >= 1.0) return 1.0;
  switch (ease) {
    case Ease::IN:
      return ease_in(trans, t);
    case Ease::OUT:
      return ease_out(trans, t);
    case Ease::IN_OUT:
      // Each half runs a full curve at double speed and half height: QUAD gives 0.125 at 0.25 and
      // 0.875 at 0.75.
      return t < 0.5 ? ease_in(trans, 2.0 * t) / 2.0 : 0.5 + ease_out(trans, 2.0 * t - 1.0) / 2.0;
    case Ease::OUT_IN:
      return t < 0.5 ? ease_out(trans, 2.0 * t) / 2.0 : 0.5 + ease_in(trans, 2.0 * t - 1.0) / 2.0;
  }
  return t;
}

// The match is exact, including case, and out keeps its old value when the name is unknown.
bool parse_trans(std::string_view name, Trans& out) {
  static constexpr std::pair<std::string_view, Trans> NAMES[] = {
      {"linear", Trans::LINEAR}, {"sine", Trans::SINE},       {"quad", Trans::QUAD},    {"cubic", Trans::CUBIC},
      {"quart", Trans::QUART},   {"quint", Trans::QUINT},     {"expo", Trans::EXPO},    {"circ", Trans::CIRC},
      {"back", Trans::BACK},     {"elastic", Trans::ELASTIC}, {"bounce", Trans::BOUNCE}};
  for (const auto& [n, t] : NAMES)
    if (n == name) {
      out = t;
      return true;
    }
  return false;
}

bool parse_ease(std::string_view name, Ease& out) {
  static constexpr std::pair<std::string_view, Ease> NAMES[] = {
      {"in", Ease::IN}, {"out", Ease::OUT}, {"in_out", Ease::IN_OUT}, {"out_in", Ease::OUT_IN}};
  for (const auto& [n, e] : NAMES)
    if (n == name) {
      out = e;
      return true;
    }
  return false;
}

}  // namespace kelvari
