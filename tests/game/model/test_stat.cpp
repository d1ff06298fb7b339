/*
 * Pins down the number rules of Stat, the coloured texts shown for stats, and the behaviour of
 * StatKey and StatMap. Only the text tests use the fixture, since they need English names in the
 * translation table. The key and map tests rest on one rule that the others also touch: a numbered
 * stat and a text key with the same digits are different keys.
 */
#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/model/stat.h"

namespace kelvari {
namespace {

class StatTextTest : public ::testing::Test {
 protected:
  // Shock has no entry here, so the test of its name compares two calls with each other instead of
  // with a fixed text.
  void SetUp() override {
    Translation::instance().add_table("en", Dict{{"monster.stat.damage", "Damage"},
                                                 {"monster.stat.cooldown_speed", "Cooldown Speed"},
                                                 {"monster.stat.sell_value", "Sell Value"},
                                                 {"monster.stat.cooldown", "Cooldown"}});
  }
};

TEST(StatNumbers, ClampAndSnap) {
  struct Case {
    double in, clamped;
  };
  for (const Case c : {Case{2e9, 999999999.0}, Case{-2e9, -999999999.0}, Case{5.5, 5.5}, Case{1e300, 999999999.0}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Stat::clamp_stat_value(c.in), c.clamped);
  }
  struct Snap {
    double in, out;
  };
  // 2.25 and 1.25 are exact in binary and their halves go up. 0.15 is stored slightly below its
  // written value, so it goes down to 0.1. Rounding value * 10 instead would break that case,
  // because 0.15 * 10 comes out as exactly 1.5 in doubles.
  for (const Snap c : {Snap{0.15, 0.1}, Snap{2.25, 2.3}, Snap{0.05, 0.1}, Snap{1.25, 1.3}, Snap{2.449, 2.4}}) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(Stat::snap_cooldown(c.in), c.out);
  }
}

TEST(StatNumbers, MultiplierTables) {
  for (int s = 0; s < Stat::COUNT; ++s) {
    SCOPED_TRACE(s);
    const int multiplier = Stat::output_multiplier_of(s);
    // A negative result means the stat has no output multiplier. For the rest, the two lookups
    // must be inverse to each other.
    if (multiplier >= 0) {
      EXPECT_EQ(Stat::multiplier_base_of(multiplier), s);
      EXPECT_TRUE(Stat::is_output_multiplier(multiplier));
      EXPECT_TRUE(Stat::is_percent_bonus(multiplier));
    }
  }
  // Cooldown speed is the exception: it has a base stat and counts as a percent bonus, yet it is
  // not an output multiplier.
  EXPECT_EQ(Stat::multiplier_base_of(Stat::COOLDOWN_SPEED), Stat::COOLDOWN);
  EXPECT_FALSE(Stat::is_output_multiplier(Stat::COOLDOWN_SPEED));
  EXPECT_TRUE(Stat::is_percent_bonus(Stat::COOLDOWN_SPEED));
  EXPECT_FALSE(Stat::is_percent_bonus(Stat::COOLDOWN));
  EXPECT_FALSE(Stat::is_percent_bonus(Stat::STAT_GAIN_MULTIPLIER));
  EXPECT_FALSE(Stat::is_percent_bonus(Stat::BONUS_SELL_VALUE));
  EXPECT_FALSE(Stat::is_output_multiplier("8"));
}

TEST_F(StatTextTest, FormattedModifierTexts) {
  struct Case {
    StatKey stat;
    double amount;
    const char* text;
  };
  // Flat amounts show at most one decimal and keep their sign even when they round to zero, as
  // -0.04 does. Here 1.25 becomes 1.2, while snap_cooldown makes it 1.3, so the two roundings are
  // not interchangeable. Percent stats are scaled first: 0.255 is 25.5, shown as 26%. An empty
  // text marks a key with no modifier line, including the text key "1".
  const std::vector<Case> cases = {
      {Stat::DAMAGE, 0, "[color=#ef426b]+0 Damage[/color]"},
      {Stat::DAMAGE, -0.04, "[color=#ef426b]-0 Damage[/color]"},
      {Stat::DAMAGE, 5, "[color=#ef426b]+5 Damage[/color]"},
      {Stat::DAMAGE, -0.5, "[color=#ef426b]-0.5 Damage[/color]"},
      {Stat::DAMAGE, 1.25, "[color=#ef426b]+1.2 Damage[/color]"},
      {Stat::COOLDOWN_SPEED, 0.255, "[color=#79aed0]+26% Cooldown Speed[/color]"},
      {Stat::COOLDOWN_SPEED, -0.1, "[color=#79aed0]-10% Cooldown Speed[/color]"},
      {Stat::COOLDOWN_SPEED, 0.25, "[color=#79aed0]+25% Cooldown Speed[/color]"},
      {Stat::BONUS_SELL_VALUE, 3, "[color=e89818]+3 Sell Value[/color]"},
      {Stat::DAMAGE_MULTIPLIER, 0.5, ""},
      {Stat::STAT_GAIN_MULTIPLIER, 0.5, ""},
      {Stat::COST, 1, ""},
      {"1", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stat.to_string() + " " + std::to_string(c.amount));
    EXPECT_EQ(Stat::get_formatted_stat_mod_text(c.stat, c.amount), c.text);
  }
}

TEST_F(StatTextTest, ColoredNames) {
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::DAMAGE), "[color=#ef426b]Damage[/color]");
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::COOLDOWN), "[color=#79aed0]Cooldown[/color]");
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::BONUS_SELL_VALUE), "[color=e89818]Sell Value[/color]");
  // A multiplier is named by what it multiplies: "+150% Shock".
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::DAMAGE_MULTIPLIER), "[color=#ef426b]Damage[/color]");
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::SHOCK_MULTIPLIER), Stat::get_colored_stat_name(Stat::SHOCK));
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::STAT_GAIN_MULTIPLIER), "");
  EXPECT_EQ(Stat::get_colored_stat_name(Stat::GLOBAL_TARGETING), "");
}

// StatKey("1") and StatKey(1) print the same text but are unequal, so a key cannot be rebuilt
// reliably from to_string().
TEST(StatKeys, TextNeverEqualsNumber) {
  EXPECT_NE(StatKey("1"), StatKey(1));
  EXPECT_EQ(StatKey(Stat::DAMAGE), StatKey(1));
  EXPECT_EQ(StatKey(Stat::COST), StatKey("cost"));
  EXPECT_EQ(StatKey(1).to_string(), "1");
  EXPECT_EQ(StatKey("cost").to_string(), "cost");
  EXPECT_TRUE(Stat::is_known_key(Stat::BURN_MULTIPLIER));
  EXPECT_FALSE(Stat::is_known_key(16));
  EXPECT_FALSE(Stat::is_known_key(-1));
  EXPECT_FALSE(Stat::is_known_key("damage"));
}

TEST(StatMaps, KeepInsertionOrderAndFindNumberedKeysAfterErase) {
  StatMap m;
  m.add("cost", 1);
  m.add(Stat::SHIELD, 2);
  m.add("1", 3);  // a text key, not DAMAGE
  m.add(Stat::DAMAGE, 4);
  m.add(Stat::SHIELD, 0.5);
  // Five adds give four entries: the second SHIELD is summed into the first, 2 + 0.5 = 2.5, and
  // keeps its place.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m.entries()[0].first, StatKey("cost"));
  EXPECT_EQ(m.entries()[3].first, StatKey(Stat::DAMAGE));
  EXPECT_EQ(m.get(Stat::SHIELD), 2.5);
  EXPECT_EQ(m.get("1"), 3);
  EXPECT_TRUE(m.erase(Stat::SHIELD));
  EXPECT_FALSE(m.erase(Stat::SHIELD));
  // DAMAGE stood behind the erased entry, so this fails if lookup by number still uses the
  // position from before the erase.
  EXPECT_EQ(m.get(Stat::DAMAGE), 4);
  EXPECT_EQ(m.get(Stat::SHIELD, -1), -1);
  m.clear();
  EXPECT_FALSE(m.contains(Stat::DAMAGE));
}

}  // namespace
}  // namespace kelvari
