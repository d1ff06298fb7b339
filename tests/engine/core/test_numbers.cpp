/*
 * Rounding, number formatting and hex colours are checked against fixed expected values. The cases
 * centre on ties, signs, values no integer can hold, and a locale whose decimal sign is a comma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/core/color.h"
#include "engine/core/numbers.h"
#include "support/german_numbers.h"

using namespace kelvari;

TEST(Numbers, Rounding) {
  struct Case {
    double in;
    double half_away;
    double snapped;
    int64_t cut;
  };
  // Ties go away from zero, so -2.5 becomes -3, while the cut goes towards zero and gives -2. The
  // double nearest 0.15 lies just below its tie and 0.1 is expected; 2.25 is exact and snaps up to
  // 2.3.
  const Case cases[] = {
      {2.5, 3, 2.5, 2},  {-2.5, -3, -2.5, -2}, {0.15, 0, 0.1, 0},  {2.25, 2, 2.3, 2},
      {1.04, 1, 1.0, 1}, {-0.5, -1, -0.5, 0},  {0.049, 0, 0.0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_away(c.in), c.half_away) << c.in;
    EXPECT_NEAR(snap_cooldown(c.in), c.snapped, 1e-12) << c.in;
    EXPECT_EQ(trunc_to_int(c.in), c.cut) << c.in;
  }
  // A plain cast of these values is undefined in C++, so the helpers must settle them: NaN gives
  // 0, and the rest stop at the type's nearest limit.
  EXPECT_EQ(trunc_to_int(std::nan("")), 0);
  EXPECT_EQ(trunc_to_int(1e300), INT64_MAX);
  EXPECT_EQ(trunc_to_int32(-1e300), INT32_MIN);
  EXPECT_EQ(round_to_int(-7.5), -8);
}

TEST(Numbers, Formats) {
  EXPECT_EQ(fmt_int(-3), "-3");
  EXPECT_EQ(fmt_signed(0), "+0");
  EXPECT_EQ(fmt_signed(-4), "-4");
  EXPECT_EQ(fmt_percent(26), "26%");
  EXPECT_EQ(fmt_real1(1.25), "1.2");  // C rounding of the binary value, as players have always seen it
  EXPECT_EQ(fmt_real1(2.0), "2");
  EXPECT_EQ(fmt_real1(-0.0), "0");
  // Printf would write "-0.0" here; both the sign and the ".0" have to go.
  EXPECT_EQ(fmt_real1(-0.04), "0");
  EXPECT_EQ(fmt_real1(1.15), "1.1");
  EXPECT_EQ(fmt_signed_real1(1.2), "+1.2");
  EXPECT_EQ(fmt_signed_real1(-1.0), "-1");
  EXPECT_EQ(format_real_short(2.0), "2");
  EXPECT_EQ(format_real_short(2.25), "2.25");
  EXPECT_EQ(format("%d/%s", 3, "x"), "3/x");
}

TEST(Numbers, FormatsKeepThePointInAGermanLocale) {
  testkit::GermanNumbers german;
  ASSERT_TRUE(german.active()) << "no German locale could be made";
  char raw[16];
  std::snprintf(raw, sizeof raw, "%.1f", 0.1);
  // Without this check the expectations below could pass merely because the locale never took
  // effect.
  ASSERT_STREQ(raw, "0,1") << "the locale is in force for plain printf";
  EXPECT_EQ(format("%.1f", 0.1), "0.1");
  EXPECT_EQ(fmt_real1(12.5), "12.5");
  EXPECT_EQ(fmt_signed_real1(-1.5), "-1.5");
  EXPECT_EQ(format_real_short(2.25), "2.25");
}

TEST(Numbers, HexColours) {
  Color c;
  EXPECT_TRUE(Color::parse_hex("#ff8000", c));
  EXPECT_DOUBLE_EQ(c.r, 1.0);
  EXPECT_NEAR(c.g, 128.0 / 255.0, 1e-6);
  EXPECT_EQ(c.to_hex(), "ff8000");
  EXPECT_TRUE(Color::parse_hex("00ff0080", c));
  EXPECT_EQ(c.to_hex(true), "00ff0080");
  EXPECT_FALSE(Color::parse_hex("#12345", c));
  EXPECT_FALSE(Color::parse_hex("zzzzzz", c));
  // The last good parse had left another colour in c, so a failed parse resets its output to the
  // default.
  EXPECT_EQ(c, Color{});
}
