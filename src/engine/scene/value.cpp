/*
 * Blends, adds, compares and converts property values held in the `Value` variant. The arithmetic
 * functions pass a small operation to `numeric_op`, which applies it component by component and
 * keeps the kind of the left operand. `value_to_dict` and `value_from_dict` translate to and from
 * the scene-file form, and reading is steered by the kind the caller asks for, not by what the
 * input looks like. No state is kept between calls.
 */
#include "engine/scene/value.h"

#include <cmath>

namespace kelvari {

// The variant index is the kind, so `ValueKind` and the alternatives of `Value` must stay in the
// same order: int64_t is alternative 2 and INT is 2. A new kind has to go in at the same place in
// both.
ValueKind value_kind(const Value& v) { return static_cast<ValueKind>(v.index()); }

// The phrases are worded to follow "expected " in the error of `value_from_dict`, as in "expected
// a vector [x, y]".
std::string_view value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::NONE:
      return "nothing";
    case ValueKind::BOOL:
      return "a boolean";
    case ValueKind::INT:
      return "an integer";
    case ValueKind::REAL:
      return "a number";
    case ValueKind::VEC2:
      return "a vector [x, y]";
    case ValueKind::COLOR:
      return "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]";
    case ValueKind::RECT2:
      return "a rectangle [x, y, w, h]";
    case ValueKind::STRING:
      return "a text";
    case ValueKind::DICT:
      return "an object";
  }
  return "a value";
}

namespace {

// `t` is not clamped: lerp(0, 10, 1.5) gives 15.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Kinds without arithmetic, and unequal kinds other than an integer with a real, give `a` back
// unchanged instead of failing.
template <class F>
Value numeric_op(const Value& a, const Value& b, F op) {
  if (a.index() != b.index()) {
    // Integers and reals mix: the result takes the left-hand kind.
    if (auto pa = std::get_if<double>(&a); pa && std::holds_alternative<int64_t>(b))
      return op(*pa, static_cast<double>(std::get<int64_t>(b)));
    // The work is done in double and rounded back: 1 blended halfway to 2.0 gives 1.5, stored as
    // the integer 2.
    if (auto pa = std::get_if<int64_t>(&a); pa && std::holds_alternative<double>(b))
      return Value(static_cast<int64_t>(std::llround(op(static_cast<double>(*pa), std::get<double>(b)))));
    return a;
  }
  // From here on both operands hold the same alternative, so `std::get` on `b` cannot throw once
  // `a` has matched.
  if (auto pa = std::get_if<double>(&a)) return op(*pa, std::get<double>(b));
  if (auto pa = std::get_if<int64_t>(&a))
    return Value(
        static_cast<int64_t>(std::llround(op(static_cast<double>(*pa), static_cast<double>(std::get<int64_t>(b))))));
  if (auto pa = std::get_if<Vec2>(&a)) {
    const Vec2& pb = std::get<Vec2>(b);
    return Vec2{op(pa->x, pb.x), op(pa->y, pb.y)};
  }
  // Alpha goes through `op` like the other channels, and nothing is clamped here: 0.8 plus 0.5
  // stays 1.3.
  if (auto pa = std::get_if<Color>(&a)) {
    const Color& pb = std::get<Color>(b);
    return Color{op(pa->r, pb.r), op(pa->g, pb.g), op(pa->b, pb.b), op(pa->a, pb.a)};
  }
  if (auto pa = std::get_if<Rect2>(&a)) {
    const Rect2& pb = std::get<Rect2>(b);
    return Rect2{op(pa->position.x, pb.position.x), op(pa->position.y, pb.position.y), op(pa->size.x, pb.size.x),
                 op(pa->size.y, pb.size.y)};
  }
  return a;
}

}  // namespace

Value interpolate_values(const Value& a, const Value& b, double t) {
  // Decided before `numeric_op` is called, because that returns `a` for the other kinds whatever
  // `t` is, and the switch to `b` at the end would never happen.
  const bool numeric = [&] {
    switch (value_kind(a)) {
      case ValueKind::INT:
      case ValueKind::REAL:
        return value_kind(b) == ValueKind::INT || value_kind(b) == ValueKind::REAL;
      case ValueKind::VEC2:
      case ValueKind::COLOR:
      case ValueKind::RECT2:
        return a.index() == b.index();
      default:
        return false;
    }
  }();
  if (!numeric) return t >= 1.0 ? b : a;
  // std::llround rounds half away from zero, which integer properties want.
  return numeric_op(a, b, [t](double x, double y) { return lerp(x, y, t); });
}

Value add_values(const Value& a, const Value& b) {
  return numeric_op(a, b, [](double x, double y) { return x + y; });
}

Value subtract_values(const Value& a, const Value& b) {
  return numeric_op(a, b, [](double x, double y) { return x - y; });
}

// The kinds must match first, so integer 1 and real 1.0 are different. Reals are compared exactly,
// with no tolerance.
bool values_equal(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (auto pa = std::get_if<Dict>(&a)) return variant_equals(*pa, std::get<Dict>(b));
  return a == b;
}

namespace {

// The length must be exactly `count`, and `out` needs room for that many. A bad element can leave
// `out` partly filled, so its contents count only after true.
bool read_numbers(const Dict& d, size_t count, double* out) {
  if (!d.is_array() || d.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!is_number(d[i])) return false;
    out[i] = d[i].get<double>();
  }
  return true;
}

}  // namespace

bool parse_color(std::string_view text, Color& out) {
  // The '#' is required, so that a text is never taken for a colour by accident.
  if (text.empty() || text[0] != '#') return false;
  return Color::parse_hex(text, out);
}

Dict value_to_dict(const Value& v) {
  switch (value_kind(v)) {
    case ValueKind::NONE:
      return nullptr;
    case ValueKind::BOOL:
      return std::get<bool>(v);
    case ValueKind::INT:
      return std::get<int64_t>(v);
    case ValueKind::REAL:
      return std::get<double>(v);
    case ValueKind::VEC2: {
      const Vec2& p = std::get<Vec2>(v);
      return Dict::array({p.x, p.y});
    }
    case ValueKind::COLOR: {
      const Color& c = std::get<Color>(v);
      // Hex only when it is exact; other colours keep every digit.
      auto is_byte = [](double x) {
        // 0.2 * 255 = 51 counts as a byte and 0.5 * 255 = 127.5 does not. The tolerance absorbs
        // the rounding error of the multiplication.
        return x >= 0.0 && x <= 1.0 && std::abs(x * 255.0 - std::round(x * 255.0)) < 1e-9;
      };
      // One inexact channel sends the whole colour to the array form.
      if (!(is_byte(c.r) && is_byte(c.g) && is_byte(c.b) && is_byte(c.a))) return Dict::array({c.r, c.g, c.b, c.a});
      std::string s(1, '#');
      s += c.to_hex(c.a != 1.0);
      return s;
    }
    case ValueKind::RECT2: {
      const Rect2& r = std::get<Rect2>(v);
      return Dict::array({r.position.x, r.position.y, r.size.x, r.size.y});
    }
    case ValueKind::STRING:
      return std::get<std::string>(v);
    case ValueKind::DICT:
      return std::get<Dict>(v);
  }
  return nullptr;
}

// `out` is assigned only on the way to returning true, so a failed read leaves the caller's value
// as it was. A mismatch breaks out of the switch to the shared error at the end.
bool value_from_dict(const Dict& d, ValueKind kind, Value& out, std::string& error) {
  double n[4];
  switch (kind) {
    case ValueKind::NONE:
      out = std::monostate{};
      return true;
    case ValueKind::BOOL:
      if (!d.is_boolean()) break;
      out = d.get<bool>();
      return true;
    case ValueKind::INT:
      if (d.is_number_integer()) {
        out = d.get<int64_t>();
        return true;
      }
      if (d.is_number_float()) {
        const double r = d.get<double>();
        // 3.0 is read as 3, while 3.5 is refused, and so is NaN, which never equals itself.
        if (std::floor(r) != r) break;
        out = real_to_int(r);
        return true;
      }
      break;
    case ValueKind::REAL:
      if (!is_number(d)) break;
      out = d.get<double>();
      return true;
    case ValueKind::VEC2:
      if (!read_numbers(d, 2, n)) break;
      out = Vec2{n[0], n[1]};
      return true;
    case ValueKind::COLOR: {
      Color c;
      if (d.is_string() && parse_color(d.get<std::string>(), c)) {
        out = c;
        return true;
      }
      if (read_numbers(d, 4, n)) {
        out = Color{n[0], n[1], n[2], n[3]};
        return true;
      }
      // `read_numbers` checks the length first, so trying four and then three numbers is
      // unambiguous; with three, alpha becomes 1.0.
      if (read_numbers(d, 3, n)) {
        out = Color{n[0], n[1], n[2], 1.0};
        return true;
      }
      break;
    }
    case ValueKind::RECT2:
      if (!read_numbers(d, 4, n)) break;
      out = Rect2{n[0], n[1], n[2], n[3]};
      return true;
    case ValueKind::STRING:
      if (!d.is_string()) break;
      out = d.get<std::string>();
      return true;
    case ValueKind::DICT:
      out = d;
      return true;
  }
  error = "expected " + std::string(value_kind_name(kind));
  return false;
}

}  // namespace kelvari
