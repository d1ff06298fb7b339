/*
 * Reads a number out of a dynamic value and holds it within inclusive bounds. Both readers first
 * turn away values they cannot use, returning the fallback, and clamp only what is left, so the
 * fallback itself is never clamped. The whole-number reader treats reals and stored integers on
 * separate paths, since a double cannot represent every 64-bit integer. The key-based readers look
 * the value up and hand it to the same two functions.
 */
#include "engine/core/ranged_read.h"

#include <cmath>

#include "engine/core/numbers.h"

namespace kelvari {

namespace {

// Calling an empty std::function throws, so this test is what lets callers read without a report.
void tell(const RangeReport& report, const std::string& message) {
  if (report) report(message);
}

std::string whole_text(int64_t n) { return std::to_string(n); }

}  // namespace

const char* value_kind_name(const Dict& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "a binary value";
}

int64_t ranged_whole(const Dict* value, int64_t fallback, int64_t lo, int64_t hi, const RangeReport& report) {
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_number()) {
    tell(report, std::string("should be a whole number, not ") + value_kind_name(*value));
    return fallback;
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (!std::isfinite(d)) {
      tell(report, "should be a finite number");
      return fallback;
    }
    // A fraction is reported but does not end the read, so one value can report twice: 7.5 in 1 to
    // 6 is first reported as not whole, then as outside the range, and 6 is returned. A real
    // without a fraction, such as 3.0, passes silently.
    if (d != std::trunc(d)) tell(report, "should be a whole number, not " + to_json(*value));
    // Compared as reals first, so a huge value never reaches a cast.
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
      const int64_t bound = d < static_cast<double>(lo) ? lo : hi;
      tell(report, "is " + format_real_short(d) + ", outside " + whole_text(lo) + " to " + whole_text(hi) + ", so " +
                       whole_text(bound) + " is used");
      return bound;
    }
    return real_to_int(d, fallback, lo, hi);
  }
  int64_t n = 0;
  bool beyond_int64 = false;
  // Converted directly, an unsigned value above the int64 maximum would turn negative and clamp to
  // the wrong end. It is pinned to the maximum instead, and the flag still forces a report when hi
  // is that same maximum.
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    n = std::numeric_limits<int64_t>::max();
    beyond_int64 = true;
  } else {
    n = value->get<int64_t>();
  }
  if (n < lo || n > hi || beyond_int64) {
    const int64_t bound = n < lo ? lo : hi;
    // Prints the stored value, not the pinned one, when it did not fit in int64.
    tell(report, "is " + (beyond_int64 ? to_json(*value) : whole_text(n)) + ", outside " + whole_text(lo) + " to " +
                     whole_text(hi) + ", so " + whole_text(bound) + " is used");
    return bound;
  }
  return n;
}

double ranged_real(const Dict* value, double fallback, double lo, double hi, const RangeReport& report) {
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_number()) {
    tell(report, std::string("should be a number, not ") + value_kind_name(*value));
    return fallback;
  }
  // Integers are read in their own signedness before widening; beyond 2^53 they may round to a
  // neighbouring double before the bounds are checked.
  double d = 0.0;
  if (value->is_number_float())
    d = value->get<double>();
  else if (value->is_number_unsigned())
    d = static_cast<double>(value->get<uint64_t>());
  else
    d = static_cast<double>(value->get<int64_t>());
  if (!std::isfinite(d)) {
    tell(report, "should be a finite number");
    return fallback;
  }
  if (d < lo || d > hi) {
    const double bound = d < lo ? lo : hi;
    tell(report, "is " + format_real_short(d) + ", outside " + format_real_short(lo) + " to " + format_real_short(hi) +
                     ", so " + format_real_short(bound) + " is used");
    return bound;
  }
  return d;
}

int64_t dict_ranged_whole(const Dict& d, std::string_view key, int64_t fallback, int64_t lo, int64_t hi,
                          const RangeReport& report) {
  return ranged_whole(dict_get(d, key), fallback, lo, hi, report);
}

double dict_ranged_real(const Dict& d, std::string_view key, double fallback, double lo, double hi,
                        const RangeReport& report) {
  return ranged_real(dict_get(d, key), fallback, lo, hi, report);
}

}  // namespace kelvari
