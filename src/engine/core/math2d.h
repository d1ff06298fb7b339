#pragma once
// Small 2D value types shared by the node tree, the renderer and the toolkit:
// vectors, rectangles and affine transforms.
// Plain aggregates so that they tween, compare and copy cheaply.

#include <cmath>

namespace kelvari {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  constexpr Vec2() = default;
  constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(double s) const { return {x * s, y * s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2 operator/(double s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vec2& operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  double length() const { return std::sqrt(x * x + y * y); }
  constexpr double dot(Vec2 o) const { return x * o.x + y * o.y; }
  Vec2 rotated(double radians) const {
    const double c = std::cos(radians), s = std::sin(radians);
    return {x * c - y * s, x * s + y * c};
  }
};

inline constexpr Vec2 operator*(double s, Vec2 v) { return v * s; }

struct Rect2 {
  Vec2 position;
  Vec2 size;

  constexpr Rect2() = default;
  constexpr Rect2(Vec2 pos, Vec2 sz) : position(pos), size(sz) {}
  constexpr Rect2(double x, double y, double w, double h) : position(x, y), size(w, h) {}

  constexpr Vec2 end() const { return position + size; }
  constexpr Vec2 center() const { return position + size * 0.5; }
  // Half-open on the far edges, so that tiled rectangles never share a point.
  constexpr bool has_point(Vec2 p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  constexpr bool intersects(const Rect2& o) const {
    return position.x < o.position.x + o.size.x && o.position.x < position.x + size.x &&
           position.y < o.position.y + o.size.y && o.position.y < position.y + size.y;
  }
  constexpr bool operator==(const Rect2&) const = default;
};

// Affine 2D transform: x' = xx*x + yx*y + ox, y' = xy*x + yy*y + oy.
// The columns are the images of the x axis, the y axis and the origin.
struct Transform2D {
  Vec2 x_axis{1.0, 0.0};
  Vec2 y_axis{0.0, 1.0};
  Vec2 origin{0.0, 0.0};

  constexpr Transform2D() = default;
  constexpr Transform2D(Vec2 xa, Vec2 ya, Vec2 o) : x_axis(xa), y_axis(ya), origin(o) {}

  // Scale first, then rotate, then translate (the order nodes compose in).
  static Transform2D make(Vec2 position, double rotation, Vec2 scale) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    return {{c * scale.x, s * scale.x}, {-s * scale.y, c * scale.y}, position};
  }
  static constexpr Transform2D translation(Vec2 offset) { return {{1.0, 0.0}, {0.0, 1.0}, offset}; }

  constexpr Vec2 xform(Vec2 p) const {
    return {x_axis.x * p.x + y_axis.x * p.y + origin.x, x_axis.y * p.x + y_axis.y * p.y + origin.y};
  }
  constexpr Vec2 basis_xform(Vec2 v) const {
    return {x_axis.x * v.x + y_axis.x * v.y, x_axis.y * v.x + y_axis.y * v.y};
  }
  // this * o: apply o first, then this.
  constexpr Transform2D operator*(const Transform2D& o) const {
    return {basis_xform(o.x_axis), basis_xform(o.y_axis), xform(o.origin)};
  }
  constexpr double determinant() const { return x_axis.x * y_axis.y - x_axis.y * y_axis.x; }
  // A degenerate transform (zero scale) inverts to identity rather than to NaNs.
  constexpr Transform2D affine_inverse() const {
    const double det = determinant();
    if (det == 0.0) return {};
    const double inv = 1.0 / det;
    const Vec2 xa{y_axis.y * inv, -x_axis.y * inv};
    const Vec2 ya{-y_axis.x * inv, x_axis.x * inv};
    const Transform2D basis{xa, ya, {}};
    return {xa, ya, -basis.basis_xform(origin)};
  }
  Vec2 get_scale() const {
    const double sign = determinant() < 0.0 ? -1.0 : 1.0;
    return {x_axis.length(), y_axis.length() * sign};
  }
  double get_rotation() const { return std::atan2(x_axis.y, x_axis.x); }
  constexpr bool operator==(const Transform2D&) const = default;
};

}  // namespace kelvari
