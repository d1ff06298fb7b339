#pragma once
// Rounding and number formatting in one place, so every text and every stat
// rounds the same way.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvari {

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
double round_half_away(double x);
int64_t round_to_int(double x);  // half away from zero, clamped to int64
// Cooldown snapping to tenths: floor(x / 0.1 + 0.5) * 0.1 (0.15 -> 0.1, 2.25 -> 2.3).
double snap_cooldown(double x);
// Cut toward zero with clamping (NaN -> 0).
int64_t trunc_to_int(double x);
int trunc_to_int32(double x);
// Rounded down, then clamped to int (NaN -> 0).
int floor_to_int32(double x);
// Sums that stick at the ends of the range instead of wrapping: the battle's
// counters and the run's saved counters can be driven there by a hostile board
// or an edited save, and a wrapped counter changes what happens next.
int saturating_add(int a, int b);
int64_t saturating_add(int64_t a, int64_t b);
double clampd(double x, double lo, double hi);

// printf-style helpers through snprintf (so 1.25 prints "1.2", as C does),
// always with the "C" numbers: a point, never a comma, whatever the locale.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_int(int64_t v);          // "%d"
std::string fmt_signed(int64_t v);       // "+%d" ("+0", "-3")
std::string fmt_percent(int64_t v);      // "%d%%"
std::string fmt_real1(double v);         // "%.1f" with a trailing ".0" stripped ("-0" becomes "0")
std::string fmt_signed_real1(double v);  // like fmt_real1 with a leading "+" for v >= 0
// The shortest plain text of a real: "2" for 2.0, "2.25", "0.1" (up to 14 digits).
std::string format_real_short(double v);
// The value of one hexadecimal digit (either case), -1 for any other character.
int hex_digit(char c);

}  // namespace kelvari
