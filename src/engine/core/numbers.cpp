/*
 * Cuts and rounds doubles to integers that stay within the target range, and turns numbers into
 * text. The integer rounding helpers end in the two clamping cuts, so NaN and infinities are dealt
 * with there. The text helpers go through format, which holds the calling thread in the "C" locale
 * while it measures and then prints.
 */
#include "engine/core/numbers.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace kelvari {

double round_half_away(double x) { return std::round(x); }

int64_t trunc_to_int(double x) {
  if (std::isnan(x)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<int64_t>::min());
  // The largest int64 has no exact double and becomes 2^63, one past the range. The test below
  // therefore needs >=, since casting 2^63 itself would be undefined.
  constexpr double hi = static_cast<double>(std::numeric_limits<int64_t>::max());
  if (x <= lo) return std::numeric_limits<int64_t>::min();
  if (x >= hi) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(x);
}

int trunc_to_int32(double x) {
  if (std::isnan(x)) return 0;
  if (x <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (x >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(x);
}

int floor_to_int32(double x) { return trunc_to_int32(std::floor(x)); }

int saturating_add(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // was passed.
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t round_to_int(double x) { return trunc_to_int(round_half_away(x)); }

// Ties go up, also below zero: -0.25 gives floor(-2.5 + 0.5) = -2, so -0.2.
double snap_cooldown(double x) { return std::floor(x / 0.1 + 0.5) * 0.1; }

double clampd(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

namespace {

// The "C" numbers, whatever locale the process runs in: a German system (or a
// library that calls setlocale) would otherwise print "0,1" in every text.
class CNumbers {
 public:
  // uselocale changes the calling thread only and returns what was set before. If the "C" locale
  // could not be made, _previous stays null and the destructor restores nothing.
  CNumbers() : _previous(c_locale() ? uselocale(c_locale()) : nullptr) {}
  ~CNumbers() {
    if (_previous) uselocale(_previous);
  }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t _previous;
};

}  // namespace

std::string format(const char* fmt, ...) {
  const CNumbers c_numbers;
  va_list args;
  va_start(args, fmt);
  // Measuring uses up the list it is given, so it runs on a copy and args stays fresh for
  // printing.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  // A negative n is a formatting error and 0 an empty text; both return "".
  if (n > 0) {
    // One extra char takes the terminating NUL and is cut off again: "abc" has n = 3, is printed
    // into 4 and ends at 3.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string fmt_int(int64_t v) { return format("%lld", static_cast<long long>(v)); }
std::string fmt_signed(int64_t v) { return format("%+lld", static_cast<long long>(v)); }
std::string fmt_percent(int64_t v) { return format("%lld%%", static_cast<long long>(v)); }

std::string fmt_real1(double v) {
  std::string s = format("%.1f", v);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // -0.04 prints as "-0.0", is stripped to "-0" and ends as "0".
  if (s == "-0") s = "0";
  return s;
}

std::string fmt_signed_real1(double v) {
  std::string s = fmt_real1(v);
  return s[0] == '-' ? s : "+" + s;
}

std::string format_real_short(double v) {
  if (v == 0) return "0";
  // Whole numbers below 1e15 keep all their digits, where "%.14g" would round a 15-digit one. The
  // size test also keeps the cast in range.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return format("%lld", static_cast<long long>(v));
  return format("%.14g", v);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kelvari
