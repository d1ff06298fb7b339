// The effect flush of a tick: shields first, damage in queue order (shock
// hits, the status reduction under shields), summed status changes, heals
// last, then the win rule.

#include <gtest/gtest.h>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

// Queues damage, shields, heals and status changes, then lets one flush resolve them and checks
// pools, totals and reports. Tests that call _flush_effects see the flush alone, while those that
// call tick also run the win rule. Both sides share one record, reached through d. The listener
// from SetUp writes each reported status hit as team:amount:kind, so the report order can be
// compared as well.
class BattleEffectsTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    sim = battle(board({}), board({}));
    d = sim->data.get();
    d->status_damage_taken.connect([this](int team, int amount, const std::string& kind) {
      reports.push_back(std::to_string(team) + ":" + std::to_string(amount) + ":" + kind);
    });
  }
  // Sets both sides' pools under one shared maximum; shields, statuses and damage totals keep
  // their values.
  void pools(double h0, double h1, double max = 1000.0) {
    d->player_health = {h0, h1};
    d->max_health = {max, max};
  }
  BattleSimulationRef sim;
  BattleData* d = nullptr;
  std::vector<std::string> reports;
};

TEST_F(BattleEffectsTest, WinRuleAfterTheFlush) {
  struct Case {
    double damage0, damage1;
    int winner;
  };
  // If both pools are empty, side 0 wins, however far below zero each one is: 20 against 15 leaves
  // -10 and -5, and side 0 still wins. A winner of -1 means the battle goes on.
  const Case cases[] = {{10, 10, 0}, {10, 0, 1}, {0, 10, 0}, {20, 15, 0}, {0, 0, -1}};
  for (const Case& c : cases) {
    auto s = battle(board({}), board({}));
    s->data->player_health = {10, 10};
    if (c.damage0 > 0) s->apply_damage(1, 0, c.damage0);
    if (c.damage1 > 0) s->apply_damage(0, 1, c.damage1);
    tick(*s);
    EXPECT_EQ(s->winner(), c.winner) << c.damage0 << " / " << c.damage1;
    EXPECT_EQ(s->data->battle_over, c.winner >= 0);
  }
}

TEST_F(BattleEffectsTest, HealsComeAfterTheDamageOfTheirTick) {
  pools(10, 1000, 100);
  // Queued first but applied last: the pool falls to 10 - 15 = -5 and the heal lifts it to 5. The
  // win rule looks only after that, so the dip below zero does not end the battle.
  sim->apply_heal(0, 10);
  sim->apply_damage(1, 0, 15);
  tick(*sim);
  EXPECT_EQ(d->player_health[0], 5.0);
  EXPECT_FALSE(d->battle_over);
}

TEST_F(BattleEffectsTest, ShieldGainedInATickAbsorbsThatTicksDamage) {
  pools(100, 100);
  sim->apply_damage(1, 0, 20);
  // Queued after the hit on purpose, as shields resolve first whatever their place in the queue.
  sim->apply_shield(0, 20);
  tick(*sim);
  EXPECT_EQ(d->player_health[0], 100.0);
  EXPECT_EQ(d->team_shield[0], 0.0);
  EXPECT_EQ(d->team_damage_dealt[1], 20.0) << "dealt counts before shields";
}

TEST_F(BattleEffectsTest, ShockAddsAHitToEveryDirectHit) {
  struct Case {
    double shield;
    double shield_after, pool_after;
    const char* report;
  };
  // Without a shield, five stacks add a full hit: 1000 - 20 - 5 = 975. Under a shield the shock
  // hit drops to 85%, or 4.25, while the direct 20 stays whole, so the shield loses 24.25. Reports
  // carry whole points, hence 4.
  const Case cases[] = {{0, 0, 1000 - 25, "1:5:shock"}, {100, 100 - 24.25, 1000, "1:4:shock"}};
  for (const Case& c : cases) {
    reports.clear();
    pools(1000, 1000);
    d->team_shield[1] = c.shield;
    d->team_shock[1] = 5;
    sim->apply_damage(0, 1, 20);
    sim->_flush_effects();
    EXPECT_DOUBLE_EQ(d->team_shield[1], c.shield_after);
    EXPECT_DOUBLE_EQ(d->player_health[1], c.pool_after);
    EXPECT_EQ(d->team_shock[1], 5) << "shock stacks are not used up";
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
  }
  // The total runs on over both cases, 20 + 20.
  EXPECT_EQ(d->team_damage_dealt[0], 40.0) << "shock hits are not counted as dealt";
}

TEST_F(BattleEffectsTest, StatusHitsAreReducedWhileAShieldStands) {
  pools(1000, 1000);
  d->team_shield[1] = 5;
  // The standing shield cuts the hit to 8.5, reported as 8. The shield takes 5 of it and the pool
  // the other 3.5, while the dealt total keeps the full 10.
  sim->apply_damage(0, 1, 10, DamageKind::BURN);
  sim->_flush_effects();
  EXPECT_EQ(reports, std::vector<std::string>{"1:8:burn"});
  EXPECT_EQ(d->team_shield[1], 0.0);
  EXPECT_DOUBLE_EQ(d->player_health[1], 1000 - 3.5);
  EXPECT_EQ(d->team_status_damage_dealt[0], 10.0);
}

TEST_F(BattleEffectsTest, HitsBelowOneWholePointReportNothing) {
  pools(1000, 1000);
  sim->apply_damage(0, 1, 0.5, "poison");
  // A source of -1 stands for neither side. The pool loses the fractions too, 0.5 + 1.5 = 2; only
  // the report is cut to whole points.
  sim->apply_damage(-1, 1, 1.5, "sudden_death");
  sim->_flush_effects();
  EXPECT_EQ(reports, std::vector<std::string>{"1:1:sudden_death"});
  EXPECT_DOUBLE_EQ(d->player_health[1], 998.0);
}

TEST_F(BattleEffectsTest, StatusChangesAreSummedPerSideAndType) {
  d->set_status(1, StatusType::BURN, 10);
  d->set_status(0, StatusType::POISON, 12);
  std::vector<std::string> changes;
  d->status_changed.connect(
      [&](int t, const std::string& type, int v) { changes.push_back(std::to_string(t) + type + std::to_string(v)); });
  sim->add_status(1, "burn", -6);
  sim->add_status(0, "poison", -30);
  sim->add_status(1, "burn", -6);
  sim->add_status(1, "burn", 5.9);  // whole stacks only
  // Only removals count here, 6 + 6 = 12; the stacks added in between are not set against them.
  EXPECT_EQ(sim->get_pending_cleanse(1, StatusType::BURN), 12);
  EXPECT_EQ(sim->get_pending_cleanse(1, "poison"), 0);
  EXPECT_EQ(sim->get_pending_cleanse(0, "poison"), 30);
  sim->_flush_effects();
  // Summed before the floor at zero applies: 10 - 6 - 6 + 5 = 3. Applied one by one, the burn
  // would stop at 0 after the second removal and end at 5.
  EXPECT_EQ(d->team_burn[1], 3);
  EXPECT_EQ(d->team_poison[0], 0);
  EXPECT_EQ(changes, (std::vector<std::string>{"1burn3", "0poison0"})) << "in the order each first occurs";
  EXPECT_EQ(sim->get_pending_cleanse(1, StatusType::BURN), 0);
}

TEST_F(BattleEffectsTest, SuddenDeathFlushInQueueOrder) {
  pools(1000, 1000);
  // The shield of 15 is in place before this queue runs. Side 1's sudden death hit takes 9 of it
  // without being reduced, and the direct 20 uses up the last 6 and sends 14 to the pool. That
  // leaves the burn hit no shield to be weakened by.
  sim->apply_damage(-1, 0, 9, DamageKind::SUDDEN_DEATH);
  sim->apply_damage(-1, 1, 9, DamageKind::SUDDEN_DEATH);
  sim->apply_damage(0, 1, 20);
  sim->apply_shield(1, 15);
  sim->apply_damage(0, 1, 4, DamageKind::BURN);
  sim->_flush_effects();
  EXPECT_EQ(d->player_health[0], 991.0);
  EXPECT_EQ(d->team_shield[1], 0.0);
  EXPECT_EQ(d->player_health[1], 1000.0 - 14.0 - 4.0) << "the burn hit is unreduced once the shield is gone";
  EXPECT_EQ(reports, (std::vector<std::string>{"0:9:sudden_death", "1:9:sudden_death", "1:4:burn"}));
}

TEST_F(BattleEffectsTest, PassiveMultipliersRaiseHealsAndShields) {
  passive(*sim->_p1_run_data, "battle_multiplier_passive", "trinket", "lens");
  // The raised amount is returned as soon as the effect is queued, with no flush needed. Side 1
  // has no such passive and gets its plain 10.
  EXPECT_DOUBLE_EQ(sim->apply_heal(0, 10), 15.0);
  EXPECT_DOUBLE_EQ(sim->apply_shield(0, 10), 15.0);
  EXPECT_DOUBLE_EQ(sim->apply_shield(1, 10), 10.0);
}

}  // namespace
}  // namespace kelvari::testkit
