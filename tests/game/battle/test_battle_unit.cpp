// The in-battle stat formula of a unit: cooldowns, output stats with their
// multipliers, cast counts, stat-gain scaling, overrides with baselines and
// floors, and the per-stat cache.

#include <gtest/gtest.h>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

// Shortens the making of a unit for these tests, which each build their own units and share no
// state through the fixture.
class BattleUnitTest : public BattleTest {
 protected:
  // Leaves out the last argument of create, the one that decides forwarding, so units made here
  // hear their creature's signals. SignalsTellImprovementsOnly depends on that default.
  BattleUnitRef unit(const MonsterStats& stats, const std::string& script = "battle_probe") {
    return BattleUnit::create(creature(stats, script), 0, 0);
  }
};

// One row of the cooldown table. Speed divides the base by 1 + speed and the flat part is added
// afterwards, so base 5, flat 2 and speed 0.25 give 5 / 1.25 + 2 = 6, not 7 / 1.25 = 5.6.
struct CooldownCase {
  const char* name;
  double base;
  double flat;   // temporary COOLDOWN modifier (0 for none)
  double speed;  // temporary COOLDOWN_SPEED modifier (0 for none)
  double expected;
};

// The last steps are limits and rounding: 5 - 1 = 4 is lifted back to the base of 5, 1 / 21 is
// lifted to the minimum of 0.1, and 4.5 / 2 = 2.25 becomes 2.3.
TEST_F(BattleUnitTest, CooldownFormula) {
  const CooldownCase cases[] = {
      {"flat increase", 5.0, 2.0, 0.0, 7.0},
      {"speed shortens only the base", 5.0, 2.0, 0.25, 6.0},
      {"reduction cannot go below base", 5.0, -1.0, 0.0, 5.0},
      {"huge speed hits the minimum", 1.0, 0.0, 20.0, 0.1},
      {"speed 0.5", 3.0, 0.0, 0.5, 2.0},
      {"2.25 snaps up to 2.3", 4.5, 0.0, 1.0, 2.3},
  };
  for (const CooldownCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = unit(MonsterStats{.cooldown = c.base, .cast_ct = 1});
    if (c.flat != 0.0) u->add_modifier(Stat::COOLDOWN, c.flat, nullptr);
    if (c.speed != 0.0) u->add_modifier(Stat::COOLDOWN_SPEED, c.speed, nullptr);
    EXPECT_DOUBLE_EQ(u->get_stat(Stat::COOLDOWN), c.expected);
  }
}

// Damage is 10 * 1.25 = 12.5, rounded to 13. A flat -30 then makes the sum negative, and the stat
// stops at 0.
TEST_F(BattleUnitTest, OutputStatsAndCastCount) {
  auto u = unit(MonsterStats{.cast_ct = 1, .damage = 10});
  u->add_modifier(Stat::DAMAGE_MULTIPLIER, 0.25, nullptr);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 13.0) << "12.5 rounds away from zero";
  u->add_modifier(Stat::DAMAGE, -30.0, nullptr);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 0.0);

  // Cast counts drop the fraction instead of rounding: 1 + 1.9 = 2.9 counts as 2. Taking 5 away
  // leaves -2.1, and the stat stops at 1.
  auto v = unit(MonsterStats{.cast_ct = 1});
  v->add_modifier(Stat::CAST_CT, 1.9, nullptr);
  EXPECT_EQ(v->get_stat(Stat::CAST_CT), 2.0);
  v->add_modifier(Stat::CAST_CT, -5.0, nullptr);
  EXPECT_EQ(v->get_stat(Stat::CAST_CT), 1.0);

  // The total is read as well as the stat, which shows that the gain is never recorded rather than
  // hidden when the stat is worked out.
  auto locked = unit(MonsterStats{.cast_ct = 1}, "test_locked");
  locked->add_modifier(Stat::CAST_CT, 2.0, nullptr);
  EXPECT_EQ(locked->get_modifier_total(Stat::CAST_CT), 0.0) << "a locked cast count refuses gains";
  locked->add_modifier(Stat::CAST_CT, -1.0, nullptr);
  EXPECT_EQ(locked->get_stat(Stat::CAST_CT), 1.0);
}

TEST_F(BattleUnitTest, StatGainScalesOnlyImprovementsOfPlainStats) {
  // Here added is the amount the unit records once a gain multiplier of 0.5 is in force.
  struct Case {
    StatKey stat;
    double amount;
    double added;
  };
  // An improvement is scaled by 1.5, so damage 10 becomes 15. For a cooldown lower is better, so
  // -2 becomes -3 while +2 stays 2. Multipliers, cast counts and cooldown speed are taken as
  // given.
  const Case cases[] = {
      {Stat::DAMAGE, 10, 15},
      {Stat::DAMAGE, -10, -10},
      {Stat::COOLDOWN, 2, 2},
      {Stat::COOLDOWN, -2, -3},
      {Stat::DAMAGE_MULTIPLIER, 0.2, 0.2},
      {Stat::CAST_CT, 1, 1},
      {Stat::COOLDOWN_SPEED, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    auto u = unit(MonsterStats{.cooldown = 10.0, .cast_ct = 1});
    u->add_modifier(Stat::STAT_GAIN_MULTIPLIER, 0.5, nullptr);
    u->add_modifier(c.stat, c.amount, nullptr);
    EXPECT_DOUBLE_EQ(u->get_modifier_total(c.stat), c.added) << c.stat.to_string() << " " << c.amount;
  }
}

// An override replaces the base of 3 but not the aura: 50 + 5 = 55. The permanent 10 gained later
// counts on top, and clearing the override brings back 3 + 5 + 10 = 18, with that gain kept.
TEST_F(BattleUnitTest, OverrideKeepsLaterPermanentGainsAndOngoingBuffs) {
  auto u = unit(MonsterStats{.cast_ct = 1, .damage = 3});
  MonsterInstance& m = *u->source_monster;
  m.add_ongoing_buff("aura", Stat::DAMAGE, 5);
  u->set_base_stat_override(Stat::DAMAGE, 50);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 55.0);
  m.add_permanent_buff(Stat::DAMAGE, 10, 0.0);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 65.0) << "the cache follows the creature's version";
  u->clear_base_stat_override(Stat::DAMAGE);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 18.0);
}

// The override takes the multiplier of that moment, 0.5, as a floor: 10 * 1.5 = 15. The weaker
// aura of 0.2 would give 12 without it.
TEST_F(BattleUnitTest, DamageOverrideFloorsTheNonTemporaryMultiplier) {
  auto u = unit(MonsterStats{.cast_ct = 1, .damage = 3});
  MonsterInstance& m = *u->source_monster;
  m.add_ongoing_buff("aura", Stat::DAMAGE_MULTIPLIER, 0.5);
  u->set_base_stat_override(Stat::DAMAGE, 10);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 15.0);
  m.remove_ongoing_buffs_from_source("aura");
  m.add_ongoing_buff("aura", Stat::DAMAGE_MULTIPLIER, 0.2);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 15.0) << "the multiplier may not fall below its value at the override";
  // The temporary 0.1 joins the floor, not the aura's 0.2: 10 * 1.6 = 16.
  u->add_modifier(Stat::DAMAGE_MULTIPLIER, 0.1, nullptr);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 16.0) << "temporary multipliers add on top of the floor";
}

TEST_F(BattleUnitTest, SignalsTellImprovementsOnly) {
  auto u = unit(MonsterStats{.cooldown = 5.0, .cast_ct = 1, .damage = 10});
  std::vector<std::string> heard;
  u->buff_applied.connect([&](const StatKey& s, double) { heard.push_back(s.to_string()); });
  int changes = 0;
  u->stats_changed.connect([&](double) { ++changes; });
  u->add_modifier(Stat::DAMAGE, -2, nullptr);
  u->add_modifier(Stat::COOLDOWN, -1, nullptr);
  u->set_base_stat_override(Stat::DAMAGE, 5);   // worse: no buff signal
  u->set_base_stat_override(Stat::DAMAGE, 50);  // better
  // The names heard are those of the cooldown cut and the override to 50, in that order. All four
  // calls raise stats_changed, the two worsening ones included.
  EXPECT_EQ(heard, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(changes, 4);

  // Relayed from the creature, which also empties the unit's cache.
  u->source_monster->add_permanent_buff(Stat::HEAL, 4, 0.0);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(u->get_stat(Stat::HEAL), 4.0);
}

// A unit made without forwarding (batch battles, which nobody watches) hears
// nothing from its creature, yet its own signals and its stats still follow.
TEST_F(BattleUnitTest, CreatureSignalsReachTheUnitOnlyWhenForwarded) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    BattleUnitRef u = BattleUnit::create(creature(MonsterStats{.cast_ct = 1, .damage = 3}), 0, 0, forward);
    int changes = 0;
    int buffs = 0;
    int transforms = 0;
    u->stats_changed.connect([&](double) { ++changes; });
    u->buff_applied.connect([&](const StatKey&, double) { ++buffs; });
    u->transform_started.connect([&] { ++transforms; });
    MonsterInstance& m = *u->source_monster;
    // Emitting on the creature directly tests the relay alone, without any stat changing.
    m.stats_changed.emit(0.0);
    m.buff_applied.emit(Stat::DAMAGE, 0.0);
    m.transform_started.emit();
    const int relayed = forward ? 1 : 0;
    EXPECT_EQ(changes, relayed);
    EXPECT_EQ(buffs, relayed);
    EXPECT_EQ(transforms, relayed);

    m.add_permanent_buff(Stat::DAMAGE, 4, 0.0);
    EXPECT_EQ(u->get_stat(Stat::DAMAGE), 7.0) << "the stats follow the creature either way";
    u->add_modifier(Stat::DAMAGE, 1, nullptr);
    // With forwarding there are three: the bare emit, the permanent buff and the unit's own
    // modifier. Without it only the last is heard.
    EXPECT_EQ(buffs, relayed + (forward ? 1 : 0) + 1) << "the unit's own changes are always told";
  }
}

// Removal goes by source and covers every stat at once: 3 + 4 + 1 = 8 falls to 4, since the
// modifier with a null source stays, and the heal of 2 goes too.
TEST_F(BattleUnitTest, ModifiersBySourceAndCharges) {
  auto u = unit(MonsterStats{.cast_ct = 1, .damage = 3});
  auto source = unit(MonsterStats{.cast_ct = 1});
  u->add_modifier(Stat::DAMAGE, 4, source.get());
  u->add_modifier(Stat::HEAL, 2, source.get());
  u->add_modifier(Stat::DAMAGE, 1, nullptr);
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 8.0);
  u->remove_modifiers_from_source(source.get());
  EXPECT_EQ(u->get_stat(Stat::DAMAGE), 4.0);
  EXPECT_EQ(u->get_stat(Stat::HEAL), 0.0);

  // Charges of zero or less leave the progress untouched, so a negative charge can't set a unit
  // back.
  u->receive_charge(0);
  u->receive_charge(-1);
  EXPECT_EQ(u->cooldown_progress, 0.0);
  u->receive_charge(3);
  EXPECT_EQ(u->cooldown_progress, 3.0);
}

TEST_F(BattleUnitTest, SnapshotCoversTheCreaturesKeys) {
  auto u = unit(MonsterStats{.cooldown = 4.0, .cast_ct = 2, .damage = 6});
  u->add_modifier(Stat::DAMAGE, 1, nullptr);
  // The snapshot holds final values, temporary modifiers included: damage is 6 + 1 = 7.
  const StatMap snap = u->get_current_stats_snapshot();
  EXPECT_EQ(snap.get(Stat::DAMAGE), 7.0);
  EXPECT_EQ(snap.get(Stat::COOLDOWN), 4.0);
  EXPECT_EQ(snap.get(Stat::CAST_CT), 2.0);
}

}  // namespace
}  // namespace kelvari::testkit
