// Property values as scene files write them, and as tweens blend them.

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/value.h"

namespace kelvari {
namespace {

struct ReadCase {
  const char* json;
  ValueKind kind;
  bool ok;
  Value expected;
};

TEST(Values, SceneFileFormsOfEachKind) {
  const ReadCase cases[] = {
      {"true", ValueKind::BOOL, true, true},
      {"1", ValueKind::BOOL, false, {}},
      {"3", ValueKind::INT, true, int64_t{3}},
      {"3.0", ValueKind::INT, true, int64_t{3}},  // whole reals count as integers
      {"3.5", ValueKind::INT, false, {}},
      {"\"3\"", ValueKind::INT, false, {}},  // a text is never a number
      {"2", ValueKind::REAL, true, 2.0},
      {"[1, 2]", ValueKind::VEC2, true, Vec2{1, 2}},
      {"[1, 2, 3]", ValueKind::VEC2, false, {}},
      {"\"#ff000080\"", ValueKind::COLOR, true, Color{1, 0, 0, 128.0 / 255.0}},
      {"[0, 0.5, 1]", ValueKind::COLOR, true, Color{0, 0.5, 1, 1}},
      {"[0, 0.5, 1, 0.25]", ValueKind::COLOR, true, Color{0, 0.5, 1, 0.25}},
      {"\"red\"", ValueKind::COLOR, false, {}},
      {"[0, 0, 32, 16]", ValueKind::RECT2, true, Rect2{0, 0, 32, 16}},
      {"\"art/a.png\"", ValueKind::STRING, true, std::string("art/a.png")},
      {"{\"shader\": \"x\"}", ValueKind::DICT, true, Dict{{"shader", "x"}}},
  };
  for (const auto& c : cases) {
    Value out;
    std::string error;
    const bool ok = value_from_dict(Dict::parse(c.json), c.kind, out, error);
    EXPECT_EQ(ok, c.ok) << c.json;
    if (ok) {
      EXPECT_TRUE(values_equal(out, c.expected)) << c.json;
      // What is written back reads back the same.
      Value again;
      EXPECT_TRUE(value_from_dict(value_to_dict(out), c.kind, again, error)) << c.json;
      EXPECT_TRUE(values_equal(again, out)) << c.json;
    } else {
      EXPECT_EQ(error, "expected " + std::string(value_kind_name(c.kind))) << c.json;
    }
  }
}

TEST(Values, BlendingByKind) {
  EXPECT_TRUE(values_equal(interpolate_values(0.0, 10.0, 0.25), 2.5));
  EXPECT_TRUE(values_equal(interpolate_values(int64_t{0}, int64_t{3}, 0.5), int64_t{2}));  // half away from zero
  EXPECT_TRUE(values_equal(interpolate_values(Vec2{0, 0}, Vec2{4, 8}, 0.5), Vec2{2, 4}));
  EXPECT_TRUE(values_equal(interpolate_values(Color{0, 0, 0, 0}, Color{1, 1, 1, 1}, 0.5), Color{0.5, 0.5, 0.5, 0.5}));
  // Back easing overshoots: numbers follow it past the end.
  EXPECT_TRUE(values_equal(interpolate_values(0.0, 10.0, 1.1), 11.0));
  // Kinds that cannot blend switch at the end.
  EXPECT_TRUE(values_equal(interpolate_values(false, true, 0.99), false));
  EXPECT_TRUE(values_equal(interpolate_values(false, true, 1.0), true));
  EXPECT_TRUE(values_equal(interpolate_values(std::string("a"), std::string("b"), 0.5), std::string("a")));
  // Relative steps add and subtract per component.
  EXPECT_TRUE(values_equal(add_values(Vec2{1, 2}, Vec2{10, 20}), Vec2{11, 22}));
  EXPECT_TRUE(values_equal(subtract_values(5.0, int64_t{2}), 3.0));
}

}  // namespace
}  // namespace kelvari
