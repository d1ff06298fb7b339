/*
 * Builds a polyline as coloured triangles, afresh on each draw, and submits them to the canvas in
 * one call. Drawing first works out how far along the line each point lies; the width curve and
 * the gradient are sampled at those fractions. It then walks the segments, adding a quad for each,
 * with caps at the two ends and a mitre or a round wedge at the bends. The emit helpers append to
 * a triangle list and a colour list that must stay the same length, one colour per vertex.
 * Sampling relies on the curve and gradient setters having sorted their points by offset.
 */
#include "engine/render/line_2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/value.h"

namespace kelvari {

namespace {

// Segments of a round cap or joint per half turn.
constexpr int ROUND_STEPS = 6;
// Bends sharper than this get a round wedge (round joints) instead of a mitre.
constexpr double ROUND_JOINT_TURN = 0.35;
// A mitre longer than this many half widths is cut back (the bend is nearly a U-turn).
constexpr double MITRE_LIMIT = 2.0;

// The unit vector at a right angle to d: (3, 0) gives (0, 1). A vector of almost no length gives
// zero instead of a division by zero, so the quad between two repeated points has no area.
Vec2 normal_of(Vec2 d) {
  const double len = d.length();
  if (len <= 1e-9) return {0, 0};
  return {-d.y / len, d.x / len};
}

Color lerp_colour(const Color& a, const Color& b, double s) { return a + (b - a) * s; }

}  // namespace

const NodeClass& Line2D::static_class() {
  // A function-local static, so the class is defined once, on the first call. Points, curve and
  // gradient go through their Dict forms, which filter out malformed entries when set.
  static const NodeClass cls = NodeClass::define<Line2D>("Line2D", [](NodeClass& c) {
    c.property<Line2D>("points", &Line2D::points_dict, &Line2D::set_points_dict);
    c.property<Line2D>("width", &Line2D::width, &Line2D::set_width);
    c.property<Line2D>("default_color", &Line2D::default_color, &Line2D::set_default_color);
    c.property<Line2D>("width_curve", &Line2D::width_curve_dict, &Line2D::set_width_curve_dict);
    c.property<Line2D>("gradient", &Line2D::gradient_dict, &Line2D::set_gradient_dict);
    c.property<Line2D>("joint_mode", &Line2D::joint_mode, &Line2D::set_joint_mode).names({"sharp", "round"});
    c.property<Line2D>("begin_cap_mode", &Line2D::begin_cap_mode, &Line2D::set_begin_cap_mode)
        .names({"none", "box", "round"});
    c.property<Line2D>("end_cap_mode", &Line2D::end_cap_mode, &Line2D::set_end_cap_mode)
        .names({"none", "box", "round"});
  });
  return cls;
}

void Line2D::add_point(Vec2 point, int index) {
  // A negative index appends here, whereas remove_point() counts it from the end.
  if (index < 0 || index >= point_count()) {
    _points.push_back(point);
  } else {
    _points.insert(_points.begin() + index, point);
  }
}

void Line2D::remove_point(int index) {
  // With 4 points, -1 becomes 3 and removes the last one; -5 becomes -1 and is ignored.
  if (index < 0) index += point_count();
  if (index < 0 || index >= point_count()) return;
  _points.erase(_points.begin() + index);
}

// Sets capacity aside so that later draws need not reallocate; the points themselves do not
// change. For 10 points the vertex estimate is 60 + 180 + 72 + 12 = 324.
void Line2D::reserve_points(int count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  _points.reserve(n);
  _along.reserve(n);
  // A quad per segment, a wedge per joint and two caps.
  const size_t tris = n * 6 + n * ROUND_STEPS * 3 + 4 * ROUND_STEPS * 3 + 12;
  _tris.reserve(tris);
  _colours.reserve(tris);
}

void Line2D::set_width_curve(std::vector<CurvePoint> points) {
  // The stable sort keeps points of equal offset in the order given, so two of them make a step:
  // the first value applies at the offset itself, the second just past it.
  std::stable_sort(points.begin(), points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return a.offset < b.offset; });
  _width_curve = std::move(points);
}

void Line2D::set_gradient(std::vector<GradientStop> stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  _gradient = std::move(stops);
}

// The curve scales the base width and holds its end values beyond its first and last points. With
// width 10 and points (0, 1) and (1, 0.5), t = 0.5 gives 10 * 0.75 = 7.5.
double Line2D::width_at(double t) const {
  if (_width_curve.empty()) return _width;
  if (t <= _width_curve.front().offset) return _width * _width_curve.front().value;
  for (size_t i = 1; i < _width_curve.size(); ++i) {
    const CurvePoint& a = _width_curve[i - 1];
    const CurvePoint& b = _width_curve[i];
    if (t <= b.offset) {
      const double span = b.offset - a.offset;
      const double s = span > 0 ? (t - a.offset) / span : 1.0;
      return _width * (a.value + (b.value - a.value) * s);
    }
  }
  return _width * _width_curve.back().value;
}

// Walks the stops as width_at() does, but the result replaces the default colour instead of
// scaling it.
Color Line2D::color_at(double t) const {
  if (_gradient.empty()) return _default_color;
  if (t <= _gradient.front().offset) return _gradient.front().color;
  for (size_t i = 1; i < _gradient.size(); ++i) {
    const GradientStop& a = _gradient[i - 1];
    const GradientStop& b = _gradient[i];
    if (t <= b.offset) {
      const double span = b.offset - a.offset;
      return lerp_colour(a.color, b.color, span > 0 ? (t - a.offset) / span : 1.0);
    }
  }
  return _gradient.back().color;
}

Dict Line2D::points_dict() const {
  Dict out = Dict::array();
  for (const Vec2& p : _points) out.push_back(value_to_dict(Value(p)));
  return out;
}

void Line2D::set_points_dict(const Dict& d) {
  // Cleared before the type check, so anything but an array leaves the line without points.
  // Entries that do not parse are skipped and the others keep their order.
  _points.clear();
  if (!d.is_array()) return;
  for (const Dict& entry : d) {
    Value v;
    std::string error;
    if (value_from_dict(entry, ValueKind::VEC2, v, error)) _points.push_back(std::get<Vec2>(v));
  }
}

Dict Line2D::width_curve_dict() const {
  Dict out = Dict::array();
  for (const CurvePoint& p : _width_curve) out.push_back({p.offset, p.value});
  return out;
}

void Line2D::set_width_curve_dict(const Dict& d) {
  std::vector<CurvePoint> points;
  if (d.is_array())
    for (const Dict& entry : d)
      if (entry.is_array() && entry.size() == 2 && entry[0].is_number() && entry[1].is_number())
        points.push_back({entry[0].get<double>(), entry[1].get<double>()});
  // Goes through the setter for its sorting. Input that is not an array arrives as an empty curve,
  // which means constant width.
  set_width_curve(std::move(points));
}

Dict Line2D::gradient_dict() const {
  Dict out = Dict::array();
  for (const GradientStop& s : _gradient) out.push_back({{"offset", s.offset}, {"color", value_to_dict(s.color)}});
  return out;
}

void Line2D::set_gradient_dict(const Dict& d) {
  std::vector<GradientStop> stops;
  if (d.is_array()) {
    for (const Dict& stop : d) {
      Value colour;
      std::string error;
      const Dict* c = dict_get(stop, "color");
      if (!c || !value_from_dict(*c, ValueKind::COLOR, colour, error)) continue;  // a stop without a colour is left out
      stops.push_back({dict_real(stop, "offset"), std::get<Color>(colour)});
    }
  }
  set_gradient(std::move(stops));
}

// Two triangles sharing the diagonal a0 to b1. The start colour sits on the a corners and the end
// colour on the b corners, so the gradient blends along the segment.
void Line2D::emit_quad(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1, const Color& ca, const Color& cb) {
  // a0/a1: the two sides at the segment's start, b0/b1 at its end.
  const Vec2 p[6] = {a0, a1, b1, a0, b1, b0};
  const Color c[6] = {ca, ca, cb, ca, cb, cb};
  for (int i = 0; i < 6; ++i) {
    _tris.push_back(p[i]);
    _colours.push_back(c[i]);
  }
}

void Line2D::emit_fan(Vec2 centre, Vec2 from, Vec2 to, const Color& colour) {
  // The wedge from offset `from` to offset `to` around `centre`, the short way round.
  const double a0 = std::atan2(from.y, from.x);
  // The raw difference can go the long way round: from 170 to -170 degrees it is -340, which the
  // loops below bring to 20.
  double turn = std::atan2(to.y, to.x) - a0;
  while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  while (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  // The radius comes from `from` alone, so both offsets should have the same length for the arc to
  // end on `to`.
  const double radius = from.length();
  // Steps grow with the angle: a quarter turn takes 3, and a tiny one still gets 1.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(turn) / std::numbers::pi * ROUND_STEPS)));
  Vec2 prev = centre + from;
  for (int i = 1; i <= steps; ++i) {
    const double a = a0 + turn * i / steps;
    const Vec2 next = centre + Vec2{std::cos(a), std::sin(a)} * radius;
    _tris.push_back(centre);
    _tris.push_back(prev);
    _tris.push_back(next);
    for (int k = 0; k < 3; ++k) _colours.push_back(colour);
    prev = next;
  }
}

void Line2D::emit_cap(Vec2 centre, Vec2 along, double half_width, const Color& colour, CapMode mode) {
  // `along` points out of the line, away from its body.
  if (mode == CapMode::NONE || half_width <= 0) return;
  const Vec2 n = normal_of(along) * half_width;
  if (mode == CapMode::ROUND) {
    // Two quarter wedges meeting at the tip, because n and -n are half a turn apart and a single
    // fan would have no short way round to choose. Passing through `along` makes the cap bulge
    // outwards.
    emit_fan(centre, n, Vec2{along.x, along.y} * (half_width / std::max(along.length(), 1e-9)), colour);
    emit_fan(centre, Vec2{along.x, along.y} * (half_width / std::max(along.length(), 1e-9)), -n, colour);
    return;
  }
  // A box cap lengthens the line by half its width. The lower bound on the length avoids dividing
  // by zero.
  const Vec2 out = along * (half_width / std::max(along.length(), 1e-9));
  emit_quad(centre + n, centre - n, centre + n + out, centre - n + out, colour, colour);
}

void Line2D::draw(Canvas& canvas) {
  const size_t n = _points.size();
  if (n < 2) return;
  // Clearing keeps the capacity, so the buffers are reused from draw to draw.
  _tris.clear();
  _colours.clear();
  // Where each point lies along the line, 0 to 1 by length (by index when the
  // line has no length).
  _along.resize(n);
  double total = 0;
  _along[0] = 0;
  for (size_t i = 1; i < n; ++i) {
    total += (_points[i] - _points[i - 1]).length();
    _along[i] = total;
  }
  // Segments of 30 and 10 give 0, 0.75 and 1. The index fallback cannot divide by zero, since n is
  // at least 2 here.
  for (size_t i = 0; i < n; ++i)
    _along[i] = total > 1e-9 ? _along[i] / total : static_cast<double>(i) / static_cast<double>(n - 1);

  // The two sides at each point: the segment normals joined by a mitre, or
  // (round joints on a sharp bend) kept apart with a wedge filling the gap.
  Vec2 start_left{}, start_right{};
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vec2 a = _points[i], b = _points[i + 1];
    const Vec2 nrm = normal_of(b - a);
    const double wa = width_at(_along[i]) * 0.5, wb = width_at(_along[i + 1]) * 0.5;
    const Color ca = color_at(_along[i]), cb = color_at(_along[i + 1]);
    if (i == 0) {
      start_left = a + nrm * wa;
      start_right = a - nrm * wa;
      emit_cap(a, a - b, wa, ca, _begin_cap);
    }
    Vec2 end_left = b + nrm * wb, end_right = b - nrm * wb;
    Vec2 next_left = end_left, next_right = end_right;
    // Another segment follows, so b is a joint; otherwise it is the end of the line and gets the
    // cap.
    if (i + 2 < n) {
      const Vec2 nrm2 = normal_of(_points[i + 2] - b);
      const double cross = nrm.x * nrm2.y - nrm.y * nrm2.x;
      // The signed angle between the two normals, which is also the angle between the segments. A
      // zero normal gives 0 and so takes the mitre branch.
      const double turn = std::atan2(cross, nrm.dot(nrm2));
      if (_joint == JointMode::ROUND && std::abs(turn) > ROUND_JOINT_TURN) {
        // Each segment keeps its own ends; the outer side of the bend is filled round.
        next_left = b + nrm2 * wb;
        next_right = b - nrm2 * wb;
        // A positive turn bends towards the normal's side, which puts the gap on the opposite
        // side. For example, going from (1, 0) to (0, 1) has normals (0, 1) and (-1, 0), a cross
        // product of 1, and a wedge on the negated normals.
        if (turn > 0)
          emit_fan(b, -nrm * wb, -nrm2 * wb, cb);
        else
          emit_fan(b, nrm * wb, nrm2 * wb, cb);
      } else {
        Vec2 bisector = nrm + nrm2;
        const double len = bisector.length();
        if (len > 1e-9) {
          bisector = bisector / len;
          // This is the cosine of half the turn, and dividing by it keeps the line's width through
          // the bend. A 90 degree turn gives 0.707, so the mitre is 1.41 half widths long. The
          // floor of 0.5 takes over beyond 120 degrees and holds it at 2.
          const double cos_half = std::max(bisector.dot(nrm), 1.0 / MITRE_LIMIT);
          const Vec2 mitre = bisector * (wb / cos_half);
          // Both segments use the same two corners, so their quads meet without a gap.
          end_left = next_left = b + mitre;
          end_right = next_right = b - mitre;
        }
      }
    } else {
      emit_cap(b, b - a, wb, cb, _end_cap);
    }
    // Emitted after the joint is settled, because the joint may move this segment's end corners.
    // The next segment then starts from the corners chosen for it.
    emit_quad(start_left, start_right, end_left, end_right, ca, cb);
    start_left = next_left;
    start_right = next_right;
  }
  canvas.draw_triangles(_tris, _colours);
}

}  // namespace kelvari
