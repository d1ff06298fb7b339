/*
 * Checks bounded_copy(), which copies a dictionary value while leaving out what exceeds limits on
 * depth, node count and text length, or is not a finite number. A flag tells the caller whether
 * anything was left out. Results are compared as dumped JSON, so the order of keys counts as well
 * as the content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/dict_limits.h"
#include "support/nested_values.h"

namespace kelvari {
namespace {

using testkit::nested_value;

TEST(BoundedCopy, KeepsAValueWithinTheLimitsUnchanged) {
  const Dict v = Dict::parse(R"({"b":[1,2.5,"x",null,true],"a":{"z":{},"y":[]}})");
  // Starts as true to show that a complete copy clears the flag rather than leaving it untouched.
  bool dropped = true;
  const Dict out = bounded_copy(v, DictLimits{}, &dropped);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(out.dump(), v.dump());  // order kept as well
}

TEST(BoundedCopy, DropsWhatIsOutsideTheLimits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The limits are given as depth, nodes and text length. In the node case the array itself uses
  // one of the three nodes, leaving room for just 1 and 2; a dropped top value becomes null.
  struct Case {
    const char* name;
    Dict input;
    DictLimits limits;
    Dict expected;
  };
  const std::vector<Case> cases = {
      {"non-finite reals", Dict::array({1, inf, nan, -inf, 2.0}), {}, Dict::array({1, 2.0})},
      {"long texts and keys",
       Dict{{"ok", "abc"}, {"long", "abcdef"}, {"abcdefgh", 1}},
       {4, 100, 5},
       Dict{{"ok", "abc"}}},
      {"containers past the depth", nested_value(4), {3, 100, 10}, Dict::array({Dict::array({Dict::array()})})},
      {"nodes past the budget", Dict::array({1, 2, 3, 4, 5}), {4, 3, 10}, Dict::array({1, 2})},
      {"a non-finite top value", Dict(inf), {}, Dict()},
  };
  for (const Case& c : cases) {
    bool dropped = false;
    EXPECT_EQ(bounded_copy(c.input, c.limits, &dropped).dump(), c.expected.dump()) << c.name;
    EXPECT_TRUE(dropped) << c.name;
  }
}

TEST(BoundedCopy, WalksAVeryDeepValueWithoutRecursingIntoIt) {
  // The copy stops at the limit: eight arrays, the innermost left empty.
  const Dict deep = nested_value(5000);
  // The result is written out in full because the cut must fall exactly at the eighth level, far
  // above the 5000 levels of the input.
  EXPECT_EQ(bounded_copy(deep, DictLimits{8, 100, 10}).dump(), "[[[[[[[[]]]]]]]]");
}

}  // namespace
}  // namespace kelvari
