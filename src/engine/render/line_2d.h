#pragma once
// A polyline drawn as one ribbon of triangles: its width shaped along the line
// by a curve, its colours by a gradient (or one colour), with square or round
// caps and mitred or round joints. Points are in the line's own coordinates;
// the first point is the line's start, where curve and gradient begin.
//
// Drawing reuses the line's own buffers, so a line whose point count stays
// within what it held before draws without allocating.

#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/math2d.h"
#include "engine/render/scene_renderer.h"

namespace kelvari {

class Line2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(Line2D, Node2D)

 public:
  enum class JointMode { SHARP, ROUND };
  enum class CapMode { NONE, BOX, ROUND };
  struct CurvePoint {
    double offset = 0;  // 0 at the first point, 1 at the last
    double value = 1;
  };
  struct GradientStop {
    double offset = 0;
    Color color;
  };

  // ---- Points ----
  const std::vector<Vec2>& points() const { return _points; }
  void set_points(std::vector<Vec2> points) { _points = std::move(points); }
  // Inserts at `index` (0: before the first; -1: after the last).
  void add_point(Vec2 point, int index = -1);
  void remove_point(int index);
  void clear_points() { _points.clear(); }
  int point_count() const { return static_cast<int>(_points.size()); }
  Vec2 point(int index) const { return _points.at(static_cast<size_t>(index)); }
  // Keeps room for `count` points without allocating again.
  void reserve_points(int count);

  // ---- Look ----
  double width() const { return _width; }
  void set_width(double w) { _width = w < 0 ? 0 : w; }
  const Color& default_color() const { return _default_color; }
  void set_default_color(const Color& c) { _default_color = c; }
  // Empty: the full width all along.
  const std::vector<CurvePoint>& width_curve() const { return _width_curve; }
  void set_width_curve(std::vector<CurvePoint> points);
  // Empty: the default colour all along.
  const std::vector<GradientStop>& gradient() const { return _gradient; }
  void set_gradient(std::vector<GradientStop> stops);
  JointMode joint_mode() const { return _joint; }
  void set_joint_mode(JointMode m) { _joint = m; }
  CapMode begin_cap_mode() const { return _begin_cap; }
  void set_begin_cap_mode(CapMode m) { _begin_cap = m; }
  CapMode end_cap_mode() const { return _end_cap; }
  void set_end_cap_mode(CapMode m) { _end_cap = m; }

  // The width and colour at `t` along the line (0 first point, 1 last).
  double width_at(double t) const;
  Color color_at(double t) const;

  // Scene-file forms: points [[x, y], ...], width_curve [[t, v], ...],
  // gradient [{"offset": t, "color": "#rrggbbaa"}, ...].
  Dict points_dict() const;
  void set_points_dict(const Dict& d);
  Dict width_curve_dict() const;
  void set_width_curve_dict(const Dict& d);
  Dict gradient_dict() const;
  void set_gradient_dict(const Dict& d);

  void draw(Canvas& canvas) override;

 private:
  void emit_cap(Vec2 centre, Vec2 along, double half_width, const Color& colour, CapMode mode);
  void emit_fan(Vec2 centre, Vec2 from, Vec2 to, const Color& colour);
  void emit_quad(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1, const Color& ca, const Color& cb);

  std::vector<Vec2> _points;
  std::vector<CurvePoint> _width_curve;
  std::vector<GradientStop> _gradient;
  Color _default_color{1, 1, 1, 1};
  double _width = 10.0;
  JointMode _joint = JointMode::SHARP;
  CapMode _begin_cap = CapMode::NONE;
  CapMode _end_cap = CapMode::NONE;
  // Scratch for drawing, kept between frames.
  std::vector<double> _along;
  std::vector<Vec2> _tris;
  std::vector<Color> _colours;
};

}  // namespace kelvari
