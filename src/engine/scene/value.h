#pragma once
// Property values: what tweens, animation tracks and scene files read and write
// on nodes by property name. A closed set of kinds, so that interpolation and
// the scene file conversion are written once.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/core/color.h"
#include "engine/core/dict.h"
#include "engine/core/math2d.h"

namespace kelvari {

enum class ValueKind { NONE, BOOL, INT, REAL, VEC2, COLOR, RECT2, STRING, DICT };

using Value = std::variant<std::monostate, bool, int64_t, double, Vec2, Color, Rect2, std::string, Dict>;

ValueKind value_kind(const Value& v);
std::string_view value_kind_name(ValueKind kind);

// Interpolation between two values of one kind. Reals, vectors, colours and
// rectangles blend; integers blend and round half away from zero; every other
// kind (and mismatched kinds) holds `a` until t reaches 1.
Value interpolate_values(const Value& a, const Value& b, double t);
// a + b and a - b for the numeric kinds (relative tweens); other kinds give `a`.
Value add_values(const Value& a, const Value& b);
Value subtract_values(const Value& a, const Value& b);
bool values_equal(const Value& a, const Value& b);

// The scene-file form of a value: numbers as numbers, vectors as [x, y],
// rectangles as [x, y, w, h], colours as "#rrggbb" / "#rrggbbaa" or [r, g, b(, a)].
Dict value_to_dict(const Value& v);
// Reads `d` as a value of `kind`; false (and `error` set to what was expected)
// when it does not fit. Whole reals are accepted for integers.
bool value_from_dict(const Dict& d, ValueKind kind, Value& out, std::string& error);
bool parse_color(std::string_view text, Color& out);

// The value kind of a C++ property type (enumerations are integers).
template <class T>
constexpr ValueKind value_kind_of() {
  if constexpr (std::is_same_v<T, bool>)
    return ValueKind::BOOL;
  else if constexpr (std::is_enum_v<T> || std::is_same_v<T, int> || std::is_same_v<T, int64_t>)
    return ValueKind::INT;
  else if constexpr (std::is_same_v<T, double>)
    return ValueKind::REAL;
  else if constexpr (std::is_same_v<T, Vec2>)
    return ValueKind::VEC2;
  else if constexpr (std::is_same_v<T, Color>)
    return ValueKind::COLOR;
  else if constexpr (std::is_same_v<T, Rect2>)
    return ValueKind::RECT2;
  else if constexpr (std::is_same_v<T, std::string>)
    return ValueKind::STRING;
  else {
    static_assert(std::is_same_v<T, Dict>, "a property type must be one of the value kinds");
    return ValueKind::DICT;
  }
}

template <class T>
Value to_value(const T& v) {
  if constexpr (std::is_enum_v<T>)
    return Value(static_cast<int64_t>(v));
  else if constexpr (std::is_same_v<T, int>)
    return Value(static_cast<int64_t>(v));
  else
    return Value(v);
}

// Converts with the numeric kinds mixing freely (an integer keyframe may drive a
// real property); a value of another kind gives T's default.
template <class T>
T from_value(const Value& v) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(from_value<int64_t>(v));
  } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, int64_t>) {
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<T>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<T>(real_to_int(*p));
    if (auto p = std::get_if<bool>(&v)) return static_cast<T>(*p ? 1 : 0);
    return T{};
  } else if constexpr (std::is_same_v<T, double>) {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    return 0.0;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (auto p = std::get_if<bool>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
    return false;
  } else {
    if (auto p = std::get_if<T>(&v)) return *p;
    return T{};
  }
}

}  // namespace kelvari
