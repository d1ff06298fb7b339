#include "game/database/record_fields.h"

#include <cmath>

namespace kelvari {

namespace {

const char* kind_name(const Dict& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a text";
  if (v.is_array()) return "a list";
  return "an object";
}

}  // namespace

RecordFields::RecordFields(const Dict& record, std::string where, ProblemSink sink, std::string prefix)
    : _record(record), _where(std::move(where)), _sink(std::move(sink)), _prefix(std::move(prefix)) {}

bool RecordFields::has(std::string_view key) const { return dict_get(_record, key) != nullptr; }

const Dict* RecordFields::find(std::string_view key) {
  _read.insert(std::string(key));
  const Dict* v = dict_get(_record, key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

const Dict* RecordFields::raw(std::string_view key) { return find(key); }

void RecordFields::problem(std::string_view key, const std::string& message) {
  if (_sink) _sink(_where, "field '" + _prefix + std::string(key) + "' " + message);
}

std::string RecordFields::text(std::string_view key, std::string_view fallback) {
  const Dict* v = find(key);
  if (v == nullptr) return std::string(fallback);
  if (!v->is_string()) {
    problem(key, std::string("should be a text, not ") + kind_name(*v));
    return std::string(fallback);
  }
  return v->get<std::string>();
}

int RecordFields::whole(std::string_view key, int fallback, int lo, int hi) {
  const Dict* v = find(key);
  if (v == nullptr) return fallback;
  if (!is_number(*v)) {
    problem(key, std::string("should be a whole number, not ") + kind_name(*v));
    return fallback;
  }
  const double d = to_real(*v);
  if (!std::isfinite(d) || d != std::trunc(d)) problem(key, "should be a whole number, not " + to_json(*v));
  const int64_t n = to_int(*v, fallback);
  if (n < lo || n > hi) problem(key, format("is %lld, outside %d to %d", static_cast<long long>(n), lo, hi));
  return static_cast<int>(real_to_int(static_cast<double>(n), fallback, INT32_MIN, INT32_MAX));
}

double RecordFields::real(std::string_view key, double fallback, double lo, double hi) {
  const Dict* v = find(key);
  if (v == nullptr) return fallback;
  if (!is_number(*v)) {
    problem(key, std::string("should be a number, not ") + kind_name(*v));
    return fallback;
  }
  const double d = to_real(*v, fallback);
  if (!std::isfinite(d)) {
    problem(key, "should be a finite number");
    return fallback;
  }
  if (d < lo || d > hi)
    problem(key, "is " + format_real_short(d) + ", outside " + format_real_short(lo) + " to " + format_real_short(hi));
  return d;
}

bool RecordFields::flag(std::string_view key, bool fallback) {
  const Dict* v = find(key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) {
    problem(key, std::string("should be true or false, not ") + kind_name(*v));
    return fallback;
  }
  return v->get<bool>();
}

Color RecordFields::color(std::string_view key, const Color& fallback) {
  const Dict* v = find(key);
  if (v == nullptr) return fallback;
  Color c;
  if (!v->is_string() || !Color::parse_hex(v->get<std::string>(), c)) {
    problem(key, "should be a colour \"#rrggbb\", not " + to_json(*v));
    return fallback;
  }
  return c;
}

std::vector<std::string> RecordFields::text_list(std::string_view key) {
  std::vector<std::string> out;
  const Dict* v = find(key);
  if (v == nullptr) return out;
  if (!v->is_array()) {
    problem(key, std::string("should be a list, not ") + kind_name(*v));
    return out;
  }
  for (const Dict& entry : *v) {
    if (entry.is_string() && !entry.get<std::string>().empty())
      out.push_back(entry.get<std::string>());
    else
      problem(key, "holds " + to_json(entry) + ", which is not an id");
  }
  return out;
}

std::optional<Dict> RecordFields::object(std::string_view key) {
  const Dict* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_object()) {
    problem(key, std::string("should be an object, not ") + kind_name(*v));
    return std::nullopt;
  }
  return *v;
}

void RecordFields::report_unknown_keys() {
  if (!_record.is_object()) return;
  for (const auto& [key, value] : _record.items())
    if (_read.count(key) == 0 && _sink) _sink(_where, "unknown field '" + _prefix + key + "'");
}

}  // namespace kelvari
