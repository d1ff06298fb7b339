/*
 * Checks how a creature's stats come out of its level block, its permanent buffs and its ongoing
 * buffs kept per source. A change goes in through add_permanent_buff or add_ongoing_buff, is
 * summed into the table behind current_stats, and is read back through get_stat, which can apply
 * speed, multipliers and rounding on top. Between begin_batch_update and end_batch_update the
 * stats_changed signal is held back, while reads still see fresh values. Species are registered in
 * the fixture's catalog before make builds a creature from them, and tests that count signals
 * attach a SignalLog only once their setup changes are done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "monster_fixture.h"

namespace kelvari {
namespace {

using testkit::MonsterTest;

// Records every stats_changed and buff_applied of one creature.
struct SignalLog {
  // The callbacks capture this, so a log must stay where it was built: a copied or moved one would
  // leave them writing to the old object.
  explicit SignalLog(MonsterInstance& m) {
    connections += m.stats_changed.connect([this](double d) { stats_changed.push_back(d); });
    connections += m.buff_applied.connect([this](const StatKey& s, double d) { buffs.emplace_back(s, d); });
  }
  std::vector<double> stats_changed;
  // The second value is the delay given with the gain, not its amount: a cooldown change of -1
  // with delay 0.5 is logged as 0.5.
  std::vector<std::pair<StatKey, double>> buffs;
  // Declared last, so it is destroyed first, before the vectors that the callbacks write to.
  ConnectionSet connections;
};

TEST_F(MonsterTest, FreshCreatureReadsItsLevelBlock) {
  catalog.add_species("blob");
  auto m = make("blob");
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 3);
  EXPECT_EQ(m->get_stat(Stat::COOLDOWN), 5.0);
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 1);
  // The multipliers exercised in later tests act as a bonus on top of 1, so 0.0 is their neutral
  // value. Their keys must be in the table from the start, which is why presence is tested apart
  // from the value; COST has no entry on a fresh creature.
  for (int s : {Stat::DAMAGE_MULTIPLIER, Stat::SHOCK_MULTIPLIER, Stat::COOLDOWN_SPEED, Stat::STAT_GAIN_MULTIPLIER,
                Stat::SHIELD_MULTIPLIER, Stat::HEAL_MULTIPLIER, Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER}) {
    EXPECT_TRUE(m->current_stats().contains(s)) << s;
    EXPECT_EQ(m->get_stat(s), 0.0) << s;
  }
  EXPECT_EQ(m->get_stat(Stat::BONUS_SELL_VALUE), 0.0);
  EXPECT_FALSE(m->current_stats().contains(Stat::COST));
  EXPECT_EQ(m->level, 1);
  EXPECT_EQ(m->ability_instance, nullptr);
}

TEST_F(MonsterTest, StatGainMultiplierScalesOnlyImprovingGains) {
  catalog.add_species("blob");
  struct Case {
    StatKey stat;
    double amount;
    // What must land in the permanent buffs after scaling by 1 + 0.8: a gain of 10 becomes 18, and
    // a cooldown change of -1, being an improvement, becomes -1.8. Losses keep their size, and so
    // do cast count, the multipliers, cooldown speed and sell value even when they rise.
    double added;
  };
  const std::vector<Case> cases = {
      {Stat::DAMAGE, 10, 18},
      {Stat::DAMAGE, -10, -10},
      {Stat::COOLDOWN, -1, -1.8},
      {Stat::COOLDOWN, 1, 1},
      {Stat::CAST_CT, 1, 1},
      {Stat::DAMAGE_MULTIPLIER, 0.5, 0.5},
      {Stat::COOLDOWN_SPEED, 0.5, 0.5},
      {Stat::BONUS_SELL_VALUE, 2, 2},
      {Stat::STAT_GAIN_MULTIPLIER, 0.5, 0.5},
      {Stat::SHIELD, 5, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stat.to_string() + " " + std::to_string(c.amount));
    auto m = make("blob");
    // The multiplier has to be in place first, because the amount is scaled when the gain is added
    // and stored in that form.
    m->add_ongoing_buff("trainer", Stat::STAT_GAIN_MULTIPLIER, 0.8);
    m->add_permanent_buff(c.stat, c.amount);
    EXPECT_DOUBLE_EQ(m->_permanent_buffs.get(c.stat), c.added);
  }
}

TEST_F(MonsterTest, CooldownOutsideBattle) {
  catalog.add_species("blob");
  struct Case {
    const char* name;
    // Here table is the number kept in current_stats and value is what get_stat returns. The
    // latter divides the base by 1 + speed and adds flat increases undivided: 5 / 2 + 2 = 4.5, not
    // 7 / 2.
    double perm_cooldown, ongoing_cooldown, speed, table, value;
  };
  // The base cooldown is 5.0. A permanent -10 stops at 1.0 in the table, yet get_stat still gives
  // 5.0, since reductions do not count outside battle. With speed -2 the divisor 1 - 2 = -1 is
  // raised to 0.1, giving 5 / 0.1 = 50.
  const std::vector<Case> cases = {
      {"reductions never go below the base", -10, 0, 0, 1.0, 5.0},
      {"speed shortens", 0, 0, 1.0, 5.0, 2.5},
      {"flat increase", 0, 2, 0, 7.0, 7.0},
      {"flat increase with speed", 0, 2, 1.0, 7.0, 4.5},
      {"negative speed divides by a tenth", 0, 0, -2, 5.0, 50.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = make("blob");
    // A zero field leaves that buff out of the case altogether instead of adding one of size zero.
    if (c.perm_cooldown) m->add_permanent_buff(Stat::COOLDOWN, c.perm_cooldown);
    if (c.ongoing_cooldown) m->add_ongoing_buff("aura", Stat::COOLDOWN, c.ongoing_cooldown);
    if (c.speed) m->add_ongoing_buff("aura", Stat::COOLDOWN_SPEED, c.speed);
    EXPECT_DOUBLE_EQ(m->current_stats().get(Stat::COOLDOWN), c.table);
    EXPECT_DOUBLE_EQ(m->get_stat(Stat::COOLDOWN), c.value);
  }
}

TEST_F(MonsterTest, OutputStatsRoundWithTheirMultiplierAndClamp) {
  catalog.add_species("blob");
  auto m = make("blob");
  m->add_permanent_buff(Stat::DAMAGE, 4);  // 7
  m->add_permanent_buff(Stat::DAMAGE_MULTIPLIER, 0.5);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 11);  // 10.5 away from zero
  // Halves round away from zero on the negative side too: -2.5 * (1 + 0.0) becomes -3, where
  // rounding half up would give -2.
  m->add_permanent_buff(Stat::SHIELD, -2.5);
  m->add_permanent_buff(Stat::SHIELD_MULTIPLIER, 0.0);
  EXPECT_EQ(m->get_stat(Stat::SHIELD), -3);  // not floored outside battle
  m->add_permanent_buff(Stat::DAMAGE, 1e9);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 999999999);
  // The cap of 999999999 applies in the table as well, but get_base_permanent_stat reports the
  // uncapped, unmultiplied sum 3 + 4 + 1e9.
  EXPECT_EQ(m->current_stats().get(Stat::DAMAGE), 999999999);
  EXPECT_EQ(m->get_base_permanent_stat(Stat::DAMAGE), 1e9 + 7);
}

TEST_F(MonsterTest, LockedCastCountRefusesGainsButTakesReductions) {
  auto species = catalog.add_species("rigid", "test_locked");
  // Set before make, so the creature starts from a base of 2, which differs from the minimum of 1
  // tested at the end.
  species->stats_lv1->cast_ct = 2;
  auto m = make("rigid");
  SignalLog log(*m);
  m->add_permanent_buff(Stat::CAST_CT, 1);
  m->add_ongoing_buff("aura", Stat::CAST_CT, 1);
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 2);
  // A refused gain leaves no trace: no signal, and no entry in the permanent buffs.
  EXPECT_TRUE(log.stats_changed.empty());
  EXPECT_FALSE(m->_permanent_buffs.contains(Stat::CAST_CT));
  // A gain that reached the table directly is still capped at the base.
  m->_permanent_buffs.set(Stat::CAST_CT, 3);
  // Writing to the map bypasses add_permanent_buff, so the table has to be rebuilt by hand before
  // the read.
  m->_recalculate_all();
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 2);
  m->_permanent_buffs.erase(Stat::CAST_CT);
  m->add_permanent_buff(Stat::CAST_CT, -1);
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 1);
  // The reductions now add up to -6, and 2 - 6 = -4 is raised to the minimum of 1 cast.
  m->add_permanent_buff(Stat::CAST_CT, -5);
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 1);
}

TEST_F(MonsterTest, OverlevelBonusesAddPerLevelAboveFour) {
  catalog.add_species("tower", "test_uncapped");
  auto m = make("tower");
  EXPECT_EQ(m->get_max_level(), MonsterInstance::UNCAPPED_MAX_LEVEL);
  // Level 7 is three levels above four. Each of those adds 2 damage and 1 cast, so 3 damage
  // becomes 9 and 1 cast becomes 4.
  m->level_up(7);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 3 + 3 * 2);
  EXPECT_EQ(m->get_stat(Stat::CAST_CT), 1 + 3);
}

TEST_F(MonsterTest, BatchesEmitOnceWithTheLargestDelay) {
  catalog.add_species("blob");
  auto m = make("blob");
  SignalLog log(*m);
  m->begin_batch_update();
  // Batches nest: the signal waits until each begin has been matched by an end, so the first end
  // below must stay silent.
  m->begin_batch_update();
  for (int i = 0; i < 10; ++i) m->add_permanent_buff(Stat::DAMAGE, 1, 0.1 * i);
  // Reads inside the batch see current values without emitting.
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 13);
  m->end_batch_update();
  EXPECT_TRUE(log.stats_changed.empty());
  m->end_batch_update();
  // The ten changes share one stats_changed carrying the largest delay, 0.1 * 9 = 0.9. The
  // buff_applied signal is not merged and arrives once per gain.
  ASSERT_EQ(log.stats_changed.size(), 1u);
  EXPECT_DOUBLE_EQ(log.stats_changed[0], 0.9);
  EXPECT_EQ(log.buffs.size(), 10u);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 13);

  // Ending a batch that was never begun changes nothing.
  m->end_batch_update();
  m->end_batch_update();
  EXPECT_EQ(log.stats_changed.size(), 1u);
  // The two surplus ends must not push the nesting count below zero, or this batch would not open
  // and close as a normal one. Its delay of 0.0 also shows that the earlier 0.9 does not carry
  // over.
  m->begin_batch_update();
  m->add_permanent_buff(Stat::DAMAGE, 1, 0.0);
  m->end_batch_update();
  ASSERT_EQ(log.stats_changed.size(), 2u);
  EXPECT_EQ(log.stats_changed[1], 0.0);
}

TEST_F(MonsterTest, SilentChangesStaySilent) {
  catalog.add_species("rigid", "test_locked");
  auto m = make("rigid");
  SignalLog log(*m);
  // The locked species refuses the cast gain, so the batch ends with nothing to report. Removing
  // an unknown source and resetting an empty buff list likewise change nothing and must not
  // signal.
  m->begin_batch_update();
  m->add_permanent_buff(Stat::CAST_CT, 2);
  m->end_batch_update();
  m->remove_ongoing_buffs_from_source("nobody");
  m->reset_non_passive_ongoing_buffs();
  EXPECT_TRUE(log.stats_changed.empty());
  EXPECT_TRUE(log.buffs.empty());
}

TEST_F(MonsterTest, BuffAppliedOnlyForImprovements) {
  catalog.add_species("blob");
  auto m = make("blob");
  SignalLog log(*m);
  // What counts as an improvement depends on the stat: lowering a cooldown does, raising it does
  // not. Only the first and last of the four changes reach buff_applied, while all four raise
  // stats_changed.
  m->add_permanent_buff(Stat::COOLDOWN, -1, 0.5);
  m->add_permanent_buff(Stat::COOLDOWN, 1);
  m->add_permanent_buff(Stat::DAMAGE, -1);
  m->add_permanent_buff(Stat::HEAL, 2);
  ASSERT_EQ(log.buffs.size(), 2u);
  EXPECT_EQ(log.buffs[0], (std::pair<StatKey, double>(Stat::COOLDOWN, 0.5)));
  EXPECT_EQ(log.buffs[1].first, StatKey(Stat::HEAL));
  EXPECT_EQ(log.stats_changed.size(), 4u);
}

TEST_F(MonsterTest, VersionCounterRisesOnEveryRebuild) {
  catalog.add_species("blob");
  auto m = make("blob");
  const int64_t v0 = m->get_stat_cache_version();
  m->add_permanent_buff(Stat::DAMAGE, 1);
  EXPECT_EQ(m->get_stat_cache_version(), v0 + 1);
  m->begin_batch_update();
  // Both changes only mark the table stale, so together they cost one rebuild. The end of the
  // batch finds the table already rebuilt by the version read and does not raise the number again.
  m->add_ongoing_buff("aura", Stat::DAMAGE, 1);
  m->add_ongoing_buff("aura", Stat::DAMAGE, 1);
  EXPECT_EQ(m->get_stat_cache_version(), v0 + 2);  // a read rebuilds a stale table once
  m->end_batch_update();
  EXPECT_EQ(m->get_stat_cache_version(), v0 + 2);
}

// The battle removes and re-adds its aura buffs after every cast: a batch that
// leaves the totals as they were (same keys, same order, same bits) keeps the
// table and its version; anything else still rebuilds.
TEST_F(MonsterTest, BatchThatRestoresTheOngoingTotalsKeepsTheTable) {
  catalog.add_species("blob");
  auto m = make("blob");
  m->add_ongoing_buff("aura", Stat::DAMAGE, 2);
  m->add_ongoing_buff("ward", Stat::SHIELD, 0.5);
  // The reference for a kept table. DAMAGE was given before SHIELD, and the cases below depend on
  // that order.
  const StatMap before = m->current_stats();
  SignalLog log(*m);
  struct Case {
    const char* name;
    std::function<void(MonsterInstance&)> change;
    bool rebuilds;
  };
  const std::vector<Case> cases = {
      {"same buffs again",
       [](MonsterInstance& c) {
         c.reset_ongoing_modifiers();
         c.add_ongoing_buff("aura", Stat::DAMAGE, 2);
         c.add_ongoing_buff("ward", Stat::SHIELD, 0.5);
       },
       false},
      {"same sum, other order of keys",
       [](MonsterInstance& c) {
         c.reset_ongoing_modifiers();
         c.add_ongoing_buff("ward", Stat::SHIELD, 0.5);
         c.add_ongoing_buff("aura", Stat::DAMAGE, 2);
       },
       true},
      {"another value",
       [](MonsterInstance& c) {
         c.remove_ongoing_buffs_from_source("aura");
         c.add_ongoing_buff("aura", Stat::DAMAGE, 3);
       },
       true},
      {"a permanent gain", [](MonsterInstance& c) { c.add_permanent_buff(Stat::HEAL, 1, 0.0); }, true},
  };
  for (const Case& c : cases) {
    auto copy = m->duplicate_deep();
    // Giving the buffs afresh puts each copy into the same known state before its version is read,
    // so that only the batch can move the number.
    copy->reset_ongoing_modifiers();
    copy->add_ongoing_buff("aura", Stat::DAMAGE, 2);
    copy->add_ongoing_buff("ward", Stat::SHIELD, 0.5);
    const int64_t v0 = copy->get_stat_cache_version();
    copy->begin_batch_update();
    c.change(*copy);
    copy->end_batch_update();
    // Only whether the version moved is tested, not by how much. The last case shows that
    // unchanged ongoing totals are not enough when a permanent buff changes.
    EXPECT_EQ(copy->get_stat_cache_version() != v0, c.rebuilds) << c.name;
    if (!c.rebuilds) {
      EXPECT_EQ(copy->current_stats(), before) << c.name;
    }
  }
  // The creature still tells its listeners that a batch changed something.
  m->begin_batch_update();
  m->remove_ongoing_buffs_from_source("aura");
  m->add_ongoing_buff("aura", Stat::DAMAGE, 2);
  m->end_batch_update();
  EXPECT_EQ(log.stats_changed.size(), 1u);
  EXPECT_EQ(m->current_stats(), before);
}

struct FakePassive {
  // A source object with this flag is recorded as passive, which lets its buffs survive
  // reset_non_passive_ongoing_buffs.
  static constexpr bool PASSIVE_BUFF_SOURCE = true;
};

TEST_F(MonsterTest, OngoingBuffsBySource) {
  catalog.add_species("blob");
  auto m = make("blob");
  FakePassive passive;
  testkit::LockedCastAbility ability_source;
  m->add_ongoing_buff(&passive, Stat::DAMAGE, 2);
  m->add_ongoing_buff(&ability_source, Stat::DAMAGE, 3);
  m->add_ongoing_buff("dribblet", Stat::DAMAGE, 4);
  m->add_ongoing_buff(std::string("dribblet"), Stat::COST, -1);
  m->add_ongoing_buff("stat", Stat::GLOBAL_TARGETING, 1);
  // 3 from the level block plus 2 + 3 + 4 from the sources; the ongoing total leaves out the 3.
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 12);
  EXPECT_EQ(m->get_ongoing_total(Stat::DAMAGE), 9);
  EXPECT_EQ(m->get_stat(Stat::COST), -1);
  EXPECT_EQ(m->get_stat(Stat::GLOBAL_TARGETING), 1);
  // Five grants make four entries, because the literal and the std::string "dribblet" count as the
  // same source.
  ASSERT_EQ(m->ongoing_buffs().size(), 4u);
  EXPECT_TRUE(m->ongoing_buffs()[0].source.is_passive());
  EXPECT_FALSE(m->ongoing_buffs()[1].source.is_passive());

  m->remove_ongoing_buffs_from_source(&ability_source);
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 9);
  // Takes out both text sources and leaves the passive's 2, so damage falls from 9 to 3 + 2 = 5.
  m->reset_non_passive_ongoing_buffs();
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 5);
  EXPECT_EQ(m->get_ongoing_total(Stat::COST), 0);
  ASSERT_EQ(m->ongoing_buffs().size(), 1u);
  m->reset_ongoing_modifiers();
  EXPECT_EQ(m->get_stat(Stat::DAMAGE), 3);
  m->add_ongoing_buff("x", Stat::DAMAGE, 1);  // totals stay valid after a reset
  EXPECT_EQ(m->get_ongoing_total(Stat::DAMAGE), 1);
}

// Dropped ability buffs keep their storage for the next pass; none of their
// sources or amounts may leak into what the creature shows or copies.
TEST_F(MonsterTest, DroppedAbilityBuffsLeaveNothingBehind) {
  catalog.add_species("blob");
  auto m = make("blob");
  FakePassive passive;
  testkit::LockedCastAbility first;
  testkit::LockedCastAbility second;
  m->add_ongoing_buff(&first, Stat::DAMAGE, 3);
  m->add_ongoing_buff(&passive, Stat::SHIELD, 2);
  m->add_ongoing_buff(&second, Stat::HEAL, 4);
  m->reset_non_passive_ongoing_buffs();
  ASSERT_EQ(m->ongoing_buffs().size(), 1u);
  EXPECT_TRUE(m->ongoing_buffs()[0].source.is_passive());

  // A dropped source is gone until it gives again, and then starts from nothing.
  m->remove_ongoing_buffs_from_source(&first);
  EXPECT_EQ(m->ongoing_buffs().size(), 1u);
  m->add_ongoing_buff(&second, Stat::DAMAGE, 1);
  m->add_ongoing_buff("text source", Stat::COST, -2);
  ASSERT_EQ(m->ongoing_buffs().size(), 3u);
  EXPECT_TRUE(m->ongoing_buffs()[1].source == BuffSource(&second));
  // This source gave 4 HEAL before it was dropped; a single stat here shows that the old amounts
  // were gone before DAMAGE went in.
  EXPECT_EQ(m->ongoing_buffs()[1].stats.size(), 1u);
  EXPECT_EQ(m->get_ongoing_total(Stat::DAMAGE), 1);
  EXPECT_EQ(m->get_ongoing_total(Stat::HEAL), 0);
  EXPECT_EQ(m->get_ongoing_total(Stat::SHIELD), 2);
  EXPECT_EQ(m->get_gold_cost(), m->data->cost - 2);

  m->reset_non_passive_ongoing_buffs();
  // Copied right after a drop, so the copy must receive the one live entry and nothing from the
  // kept storage. With the -2 gone, its gold cost is back to the species' cost.
  const auto copy = m->duplicate_deep();
  ASSERT_EQ(copy->ongoing_buffs().size(), 1u);
  EXPECT_EQ(copy->get_ongoing_total(Stat::DAMAGE), 0);
  EXPECT_EQ(copy->get_gold_cost(), m->data->cost);
  copy->add_ongoing_buff(&first, Stat::DAMAGE, 5);
  EXPECT_EQ(copy->get_ongoing_total(Stat::DAMAGE), 5);
}

// Floating sums depend on their order. Totals follow the order in which
// sources first gave buffs, never the sources' addresses or names, so two
// battle copies of one board add up alike.
TEST_F(MonsterTest, OngoingTotalsSumInSourceInsertionOrder) {
  catalog.add_species("blob");
  testkit::LockedCastAbility objects[3];
  struct Grant {
    BuffSource source;
    double amount;
  };
  const std::vector<std::vector<Grant>> orders = {
      {{"x", 1e16}, {"z", 1.0}, {"a", -1e16}},
      {{&objects[2], 1e16}, {&objects[0], 1.0}, {&objects[1], -1e16}},
  };
  for (const auto& grants : orders) {
    auto m = make("blob");
    for (const auto& g : grants) m->add_ongoing_buff(g.source, Stat::SHIELD, g.amount);
    // 1e16 + 1.0 rounds back to 1e16, as doubles of that size lie 2 apart, and subtracting 1e16
    // leaves 0. Summed by name as a, x, z, the big amounts would cancel first and leave 1.
    EXPECT_EQ(m->get_ongoing_total(Stat::SHIELD), 0.0);
    // A copy recomputes its totals from scratch, in the same order.
    EXPECT_EQ(m->duplicate_deep()->get_ongoing_total(Stat::SHIELD), 0.0);
  }
}

TEST_F(MonsterTest, PermanentBuffQueries) {
  catalog.add_species("blob");
  auto m = make("blob");
  m->add_permanent_buff(Stat::COOLDOWN, -0.5);
  // Only values above 0 count, so a cooldown reduction alone is no buff here.
  EXPECT_FALSE(m->has_any_permanent_buffs());
  m->add_permanent_buff(Stat::BONUS_SELL_VALUE, 2.7);
  EXPECT_TRUE(m->has_any_permanent_buffs());
  // The fraction is dropped, so 2.7 yields 2 and not 3.
  EXPECT_EQ(m->get_permanent_sell_bonus(), 2);
  m->reset_permanent_buffs();
  EXPECT_FALSE(m->has_any_permanent_buffs());
  EXPECT_EQ(m->get_stat(Stat::BONUS_SELL_VALUE), 0);
}

}  // namespace
}  // namespace kelvari
