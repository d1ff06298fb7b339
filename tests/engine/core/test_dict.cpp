/*
 * Checks the readers that take values out of untrusted or loosely typed dictionaries, the
 * comparison of such values, and JSON parsing and writing. The readers share one rule: a missing
 * key or a value of the wrong kind gives the caller's fallback or an empty container, and a number
 * out of range is clamped where an integer is asked for. Most inputs go through the JSON parser
 * first, so the readers see the kinds of value it really produces. Parsing reports trouble through
 * its result and an error text, not by throwing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/dict.h"

using kelvari::Dict;

namespace {

struct IntCase {
  const char* json;  // the value stored under "k"
  int64_t fallback;
  int64_t expected;
};

TEST(TolerantReaders, IntegersFromEveryKindOfValue) {
  // Where a fallback is expected it is 7, a value no conversion of the input would give: reading
  // the text "5" as 5 or true as 1 would fail the row.
  const IntCase cases[] = {
      {"5", 0, 5},
      {"5.9", 0, 5},  // reals are cut toward zero
      {"-5.9", 0, -5},
      {"\"5\"", 7, 7},  // a text never counts as a number
      {"true", 7, 7},
      {"null", 7, 7},
      {"[1]", 7, 7},
      {"1e300", 0, std::numeric_limits<int64_t>::max()},  // clamped before any cast
      {"-1e300", 0, std::numeric_limits<int64_t>::min()},
      {"18446744073709551615", 0, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    const Dict d = Dict::parse(std::string("{\"k\":") + c.json + "}");
    EXPECT_EQ(kelvari::dict_int(d, "k", c.fallback), c.expected) << c.json;
  }
  EXPECT_EQ(kelvari::dict_int(Dict::parse("{}"), "k", 3), 3);
  EXPECT_EQ(kelvari::dict_int(Dict::parse("[1,2]"), "k", 3), 3);  // not an object
  // The 32-bit reader clamps to its own range; a plain narrowing of 1e12 would give an unrelated
  // number.
  EXPECT_EQ(kelvari::dict_int32(Dict::parse("{\"k\":1e12}"), "k"), std::numeric_limits<int>::max());
  EXPECT_EQ(kelvari::dict_int32(Dict::parse("{\"k\":-4000000000}"), "k"), std::numeric_limits<int>::min());
}

TEST(TolerantReaders, NonFiniteRealsNeverReachACast) {
  Dict d = Dict::object();
  // JSON has no notation for NaN or infinity, so these are stored directly instead of parsed.
  d["nan"] = std::nan("");
  d["inf"] = std::numeric_limits<double>::infinity();
  // NaN has no place in the range and gives the fallback, whereas infinity has a direction and
  // clamps to the largest integer. dict_real() below uses the fallback for both.
  EXPECT_EQ(kelvari::dict_int(d, "nan", 4), 4);
  EXPECT_EQ(kelvari::dict_int(d, "inf", 4), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(kelvari::dict_real(d, "nan", 1.5), 1.5);
  EXPECT_EQ(kelvari::dict_real(d, "inf", 1.5), 1.5);
  // The arguments are value, fallback, lowest and highest: 7.9 is clamped to 5, while -0.9 becomes
  // 0 and not the fallback 9.
  EXPECT_EQ(kelvari::real_to_int(7.9, 0, 0, 5), 5);
  EXPECT_EQ(kelvari::real_to_int(-0.9, 9, 0, 5), 0);
}

TEST(TolerantReaders, OtherKinds) {
  const Dict d = Dict::parse(R"({"r":2,"b":true,"s":"x","a":[1],"o":{"x":1},"n":null})");
  EXPECT_EQ(kelvari::dict_real(d, "r"), 2.0);  // whole numbers arrive as reals too
  EXPECT_EQ(kelvari::dict_real(d, "s", 0.5), 0.5);
  EXPECT_TRUE(kelvari::dict_bool(d, "b"));
  // Asked with both fallbacks, because a single call could not tell the fallback from a converted
  // 2.
  EXPECT_TRUE(kelvari::dict_bool(d, "r", true));  // a number is not a boolean
  EXPECT_FALSE(kelvari::dict_bool(d, "r", false));
  EXPECT_EQ(kelvari::dict_str(d, "s"), "x");
  EXPECT_EQ(kelvari::dict_str(d, "r", "fb"), "fb");
  EXPECT_EQ(kelvari::dict_array(d, "a").size(), 1u);
  // A value of the wrong kind yields an empty container of the requested kind, so callers can
  // iterate without checking first.
  EXPECT_TRUE(kelvari::dict_array(d, "o").is_array());
  EXPECT_TRUE(kelvari::dict_array(d, "o").empty());
  EXPECT_TRUE(kelvari::dict_object(d, "a").is_object());
  EXPECT_EQ(kelvari::dict_object(d, "o").size(), 1u);
  // A key that holds null is present; only an absent key counts as missing.
  EXPECT_TRUE(kelvari::dict_has(d, "n"));
  EXPECT_FALSE(kelvari::dict_has(d, "missing"));
}

TEST(VariantEquals, NumbersAcrossKindsButNeverTexts) {
  EXPECT_TRUE(kelvari::variant_equals(Dict(2), Dict(2.0)));
  EXPECT_FALSE(kelvari::variant_equals(Dict("2"), Dict(2)));
  EXPECT_FALSE(kelvari::variant_equals(Dict(true), Dict(1)));
  // The tolerance between 1 and 1.0 also applies inside nested arrays and objects.
  EXPECT_TRUE(kelvari::variant_equals(Dict::parse(R"({"a":[1,2.0]})"), Dict::parse(R"({"a":[1.0,2]})")));
  EXPECT_FALSE(kelvari::variant_equals(Dict::parse(R"({"a":1})"), Dict::parse(R"({"b":1})")));
}

TEST(Json, KeepsInsertionOrderAndParsesWithoutThrowing) {
  Dict d;
  d["zeta"] = 1;
  d["alpha"] = 2;
  // A dictionary that sorted its keys would write alpha first.
  EXPECT_EQ(kelvari::to_json(d), R"({"zeta":1,"alpha":2})");
  Dict out;
  std::string error;
  EXPECT_FALSE(kelvari::parse_json("{\"a\": ", out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(kelvari::parse_json("[1,2]", out));
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace

TEST(Json, HostileNestingIsRefusedNotFatal) {
  Dict out;
  std::string error;
  // A million levels would exhaust the stack of a parser that recurses per level. The brackets are
  // balanced, so depth is the only reason to refuse the text.
  const std::string deep(1000000, '[');
  EXPECT_FALSE(kelvari::parse_json(deep + std::string(1000000, ']'), out, &error));
  EXPECT_NE(error.find("nested"), std::string::npos);
  // Brackets inside texts do not count.
  const std::string in_text = "{\"a\":\"" + std::string(5000, '[') + "\\\"\"}";
  // The text ends in an escaped quote, so a depth scan must also skip escapes to know where the
  // text stops.
  EXPECT_TRUE(kelvari::parse_json(in_text, out));
  std::string ok;
  // Exactly MAX_JSON_DEPTH levels still parse: the limit itself is allowed.
  for (int i = 0; i < kelvari::MAX_JSON_DEPTH; ++i) ok += "[";
  for (int i = 0; i < kelvari::MAX_JSON_DEPTH; ++i) ok += "]";
  EXPECT_TRUE(kelvari::parse_json(ok, out));
}
