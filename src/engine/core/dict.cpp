/*
 * Reads values out of dictionaries, compares them, and turns them into JSON text and back. The key
 * readers look a member up through dict_get, whose null answer covers both an absent key and a
 * non-object, then apply the rule for the wanted kind and fall back to the caller's default.
 * Parsing and whole-number reads are handed on to the bounded reader and the ranged reads.
 */
#include "engine/core/dict.h"

#include <cmath>

#include "engine/core/json_reader.h"
#include "engine/core/ranged_read.h"

namespace kelvari {

int64_t real_to_int(double value, int64_t fallback, int64_t lo, int64_t hi) {
  if (std::isnan(value)) return fallback;
  // Compare in the real domain; int64 bounds are exact powers of two as doubles,
  // so anything at or beyond them is clamped before the cast.
  if (value <= static_cast<double>(lo)) return lo;
  if (value >= static_cast<double>(hi)) return hi;
  // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3, where floor would give -4.
  const double cut = std::trunc(value);
  const auto as_int = static_cast<int64_t>(cut);
  if (as_int < lo) return lo;
  if (as_int > hi) return hi;
  return as_int;
}

bool is_number(const Dict& value) { return value.is_number(); }

int64_t to_int(const Dict& value, int64_t fallback) { return ranged_whole(&value, fallback); }

double to_real(const Dict& value, double fallback) {
  if (value.is_number_float()) {
    const double v = value.get<double>();
    return std::isfinite(v) ? v : fallback;
  }
  // Tested before the signed case, because is_number_integer is true for unsigned values too, and
  // one past the int64 range would read back negative.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<int64_t>());
  return fallback;
}

bool to_bool(const Dict& value, bool fallback) { return value.is_boolean() ? value.get<bool>() : fallback; }

std::string to_str(const Dict& value, std::string_view fallback) {
  return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

const Dict* dict_get(const Dict& d, std::string_view key) {
  if (!d.is_object()) return nullptr;
  const auto it = d.find(key);
  // Points into `d` itself, so it holds only while `d` lives and is not changed.
  return it == d.end() ? nullptr : &*it;
}

bool dict_has(const Dict& d, std::string_view key) { return dict_get(d, key) != nullptr; }

int64_t dict_int(const Dict& d, std::string_view key, int64_t fallback) {
  return ranged_whole(dict_get(d, key), fallback);
}

int dict_int32(const Dict& d, std::string_view key, int fallback) {
  return static_cast<int>(
      ranged_whole(dict_get(d, key), fallback, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double dict_real(const Dict& d, std::string_view key, double fallback) {
  const Dict* v = dict_get(d, key);
  return v ? to_real(*v, fallback) : fallback;
}

bool dict_bool(const Dict& d, std::string_view key, bool fallback) {
  const Dict* v = dict_get(d, key);
  return v ? to_bool(*v, fallback) : fallback;
}

std::string dict_str(const Dict& d, std::string_view key, std::string_view fallback) {
  const Dict* v = dict_get(d, key);
  return v ? to_str(*v, fallback) : std::string(fallback);
}

Dict dict_array(const Dict& d, std::string_view key, const Dict& fallback) {
  const Dict* v = dict_get(d, key);
  return (v && v->is_array()) ? *v : fallback;
}

Dict dict_object(const Dict& d, std::string_view key, const Dict& fallback) {
  const Dict* v = dict_get(d, key);
  return (v && v->is_object()) ? *v : fallback;
}

bool variant_equals(const Dict& a, const Dict& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_integer() && b.is_number_integer()) return to_int(a) == to_int(b);
    // NaN stands in for a non-finite real, so such a value equals nothing, itself included.
    return to_real(a, std::nan("")) == to_real(b, std::nan(""));
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!variant_equals(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      // Order plays no part: with equal sizes, finding each key of `a` in `b` proves the key sets
      // match, so {"x":1,"y":2} equals {"y":2.0,"x":1}.
      const Dict* other = dict_get(b, it.key());
      if (!other || !variant_equals(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

bool json_nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_text = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_text) {
      // Skips the escaped character, so an escaped quote does not end the text and brackets after
      // it stay uncounted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_text = false;
    } else if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      // With limit 1, [[1]] fails at its second bracket, while ["[["] passes because brackets
      // inside a text do not count.
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool parse_json(std::string_view text, Dict& out, std::string* error) {
  JsonLimits limits;
  limits.max_depth = MAX_JSON_DEPTH;
  return read_json_bounded(text, out, limits, error);
}

std::string to_json(const Dict& value, int indent) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return value.dump(indent, ' ', false, Dict::error_handler_t::replace);
}

}  // namespace kelvari
