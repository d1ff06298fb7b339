/*
 * Reading numbers from a Dict with a fallback and a range is checked here, for whole numbers,
 * reals and the readers fixed to an integer type. A value of the wrong kind gives the fallback, a
 * number outside the range gives the nearest bound, and a callback receives the wording of each
 * complaint. The tables run one row at a time, and separate tests cover absent values and values
 * that draw two reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/ranged_read.h"

using kelvari::Dict;

namespace {

constexpr int64_t I64_MAX = std::numeric_limits<int64_t>::max();

struct WholeCase {
  const char* name;
  Dict value;  // null stands for a value that is there but null
  int64_t expected;
  const char* report;  // "" when the read reports nothing
};

// Every row reads with fallback 7 and range [0, 10].
TEST(RangedRead, WholeNumbersFollowTheContract) {
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity counts as unusable and gives the fallback 7, whereas 1e300 is finite and is clamped
  // to 10. The largest uint64 must be clamped as a big number too: wrapped to a signed value it
  // would be -1 and end up at 0.
  const std::vector<WholeCase> cases = {
      {"in range", Dict(4), 4, ""},
      {"on the bounds", Dict(10), 10, ""},
      {"null", Dict(), 7, ""},
      {"a text", Dict("4"), 7, "should be a whole number, not a text"},
      {"a boolean", Dict(true), 7, "should be a whole number, not a boolean"},
      {"a list", Dict::array({4}), 7, "should be a whole number, not a list"},
      {"NaN", Dict(std::nan("")), 7, "should be a finite number"},
      {"a real with a fraction is cut", Dict(4.75), 4, "should be a whole number, not 4.75"},
      {"a whole real", Dict(4.0), 4, ""},
      {"above", Dict(99), 10, "is 99, outside 0 to 10, so 10 is used"},
      {"below", Dict(-3), 0, "is -3, outside 0 to 10, so 0 is used"},
      {"a huge real", Dict(1e300), 10, "is 1e+300, outside 0 to 10, so 10 is used"},
      {"infinity", Dict(inf), 7, "should be a finite number"},
      {"minus infinity", Dict(-inf), 7, "should be a finite number"},
      {"beyond int64", Dict(std::numeric_limits<uint64_t>::max()), 10,
       "is 18446744073709551615, outside 0 to 10, so 10 is used"},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> reports;
    // The pointer is never null here, so the "null" row tests a value that is present and null. An
    // absent value is a null pointer and has its own test below.
    const int64_t got = kelvari::ranged_whole(&c.value, 7, 0, 10, [&](const std::string& m) { reports.push_back(m); });
    EXPECT_EQ(got, c.expected);
    if (std::string(c.report).empty()) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_FALSE(reports.empty());
      // Only the last report is compared, since a single value can draw two; the next test checks
      // both and their order.
      EXPECT_EQ(reports.back(), c.report);
    }
  }
}

TEST(RangedRead, AFractionBeyondTheRangeIsReportedTwiceAndClamped) {
  std::vector<std::string> reports;
  const Dict value(12.5);
  EXPECT_EQ(kelvari::ranged_whole(&value, 7, 0, 10, [&](const std::string& m) { reports.push_back(m); }), 10);
  // The fraction is reported first, and the range report still shows 12.5 and not the cut 12, so
  // both messages name the value as it was written.
  EXPECT_EQ(reports, (std::vector<std::string>{"should be a whole number, not 12.5",
                                               "is 12.5, outside 0 to 10, so 10 is used"}));
}

TEST(RangedRead, AbsentValuesAndFallbacksOutOfRangeComeBackAsGiven) {
  int reports = 0;
  const auto count = [&](const std::string&) { ++reports; };
  EXPECT_EQ(kelvari::ranged_whole(nullptr, -1, 0, 10, count), -1);  // "none" outside the range
  EXPECT_EQ(kelvari::dict_ranged_whole(Dict::object(), "k", 42, 0, 10, count), 42);
  EXPECT_EQ(kelvari::dict_ranged_whole(Dict::array({1}), "k", 3, 0, 10, count), 3);  // not an object
  // None of the three reads above complains: an absent value is not an error, and neither is a
  // fallback outside the range.
  EXPECT_EQ(reports, 0);
  // Without a report the value is still clamped.
  EXPECT_EQ(kelvari::dict_ranged_whole(Dict{{"k", 50}}, "k", 0, 0, 10), 10);
  // The range is all of int64, so its largest value must come back unchanged. Taken through a
  // double it would round up to 2^63, which int64 cannot hold.
  EXPECT_EQ(kelvari::dict_ranged_whole(Dict{{"k", I64_MAX}}, "k", 0, std::numeric_limits<int64_t>::min(), I64_MAX),
            I64_MAX);
}

TEST(RangedRead, RealsFollowTheContract) {
  const double inf = std::numeric_limits<double>::infinity();
  struct RealCase {
    const char* name;
    Dict value;
    double expected;
    const char* report;
  };
  // Each row reads with fallback 0.5 and range 0 to 1. A whole number is accepted as a real
  // without a report, and 1 lies on the upper bound, which is included.
  const std::vector<RealCase> cases = {
      {"in range", Dict(0.25), 0.25, ""},
      {"a whole number", Dict(1), 1.0, ""},
      {"null", Dict(), 0.5, ""},
      {"a text", Dict("x"), 0.5, "should be a number, not a text"},
      {"NaN", Dict(std::nan("")), 0.5, "should be a finite number"},
      {"above", Dict(2.5), 1.0, "is 2.5, outside 0 to 1, so 1 is used"},
      {"below", Dict(-0.5), 0.0, "is -0.5, outside 0 to 1, so 0 is used"},
      {"infinity", Dict(inf), 0.5, "should be a finite number"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> reports;
    const double got =
        kelvari::ranged_real(&c.value, 0.5, 0.0, 1.0, [&](const std::string& m) { reports.push_back(m); });
    EXPECT_EQ(got, c.expected);
    // The whole list is compared, so a row must draw exactly its one report or none.
    EXPECT_EQ(reports, std::string(c.report).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
  }
}

// The tolerant dict readers are ranged reads over their type's range.
TEST(RangedRead, DictReadersClampToTheirType) {
  // Each member tests one limit: 1e12 is above the int range and -4000000000 below it, -2.9 is cut
  // towards zero to -2 where rounding down would give -3, and the last fits uint64 but not int64.
  const Dict d = Dict::parse(R"({"big":1e12,"small":-4000000000,"cut":-2.9,"u":18446744073709551615})");
  EXPECT_EQ(kelvari::dict_int32(d, "big"), std::numeric_limits<int>::max());
  EXPECT_EQ(kelvari::dict_int32(d, "small"), std::numeric_limits<int>::min());
  EXPECT_EQ(kelvari::dict_int32(d, "cut"), -2);
  EXPECT_EQ(kelvari::dict_int(d, "u"), I64_MAX);
  EXPECT_EQ(kelvari::to_int(d["cut"]), -2);
}

}  // namespace
