// Cast sequences and the cast queue: hook order inside a cast, same-tick
// ordering, cooldown refunds, silence, forced casts and delayed actions.

#include <gtest/gtest.h>

#include <algorithm>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

// Builds small boards, steps the battle tick by tick and compares what it recorded. A tick is a
// thirtieth of a second, so a cooldown of 1.0 comes due in tick 30. A completed cooldown or an
// explicit trigger puts an entry into multicast_queue, which then yields its casts one at a time,
// four ticks apart. Probe hooks of both sides write to one log, Probe::events, in the order they
// run, and several tests compare that log line by line.
class BattleCastsTest : public BattleTest {
 protected:
  // Matches at position 0 only and keeps the log's order, so "cast:" lets through neither
  // "casted:" nor "passive_cast:".
  std::vector<std::string> only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : Probe::events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
};

TEST_F(BattleCastsTest, HookOrderInsideOneCast) {
  auto caster = creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 5, .shield = 4, .burn = 2});
  auto enemy = creature(idle_stats());
  auto side0 = board({caster});
  auto side1 = board({enemy});
  passive(*side0, "battle_probe_cast_passive", "trinket", "bell");
  passive(*side1, "battle_probe_cast_passive", "trinket", "bell");
  auto sim = battle(side0, side1);
  EffectsSummary seen;
  ActionUnitData who;
  sim->data->action_triggered.connect([&](const ActionUnitData& u, const EffectsSummary& s) {
    who = u;
    seen = s;
    Probe::log("action");
  });
  // Drops whatever was logged before the first tick, so the exact comparison below covers the cast
  // alone.
  Probe::events.clear();
  tick(*sim, 30);
  // Units of both sides hear the trigger and the finished cast, the caster's side first. The
  // shield is granted and the action signal sent before the caster's own cast hook, and the
  // passives of the two sides come last.
  const std::vector<std::string> expected = {
      "triggered:t0s0<t0s0", "triggered:t1s0<t0s0", "shielded:t0s0:0:4", "shielded:t1s0:0:4",   "action",
      "cast:t0s0",           "casted:t0s0<t0s0",    "casted:t1s0<t0s0",  "passive_cast:0<t0s0", "passive_cast:1<t0s0"};
  EXPECT_EQ(Probe::events, expected);
  EXPECT_EQ(seen, (EffectsSummary{{"damage", 5}, {"shield", 4}, {"burn", 2}}));
  EXPECT_EQ(who.cooldown, 1.0);
  EXPECT_EQ(who.cast_count, 1.0);
  const BattleUnit& u = *sim->data->battle_units[0];
  EXPECT_EQ(u.damage_dealt, 5.0);
  EXPECT_EQ(u.shield_granted, 4.0);
  EXPECT_EQ(u.burn_inflicted, 2);
  EXPECT_EQ(u.trigger_count, 1);
  EXPECT_EQ(sim->data->team_burn[1], 2);
  EXPECT_EQ(sim->data->team_shield[0], 4.0);
}

TEST_F(BattleCastsTest, SameTickOrderHonoursResolveBeforeAndAfter) {
  // One shared cooldown makes all four units due in tick 30, so only the flags and the board order
  // separate them: slot 1 first, then the unflagged units by side, then slot 2.
  const MonsterStats stats{.cooldown = 1.0, .cast_ct = 1};
  auto plain = creature(stats);
  auto before = creature(stats, "battle_probe", Dict{{"before", true}});
  auto after = creature(stats, "battle_probe", Dict{{"after", true}});
  auto enemy = creature(stats);
  auto sim = battle(board({plain, before, after}), board({enemy}));
  // The enemy's cast knocks out the late unit after its entry came due: its
  // late cast still runs.
  Probe::on_cast = [](BattleSimulation& s, BattleUnit& u) {
    if (tag(u) == "t1s0") s.handle_unit_death(*s.get_unit(0, 2));
  };
  tick(*sim, 30);
  EXPECT_EQ(only("cast:"), (std::vector<std::string>{"cast:t0s1", "cast:t0s0", "cast:t1s0", "cast:t0s2"}));
  EXPECT_EQ(sim->get_unit(0, 2)->cast_count, 1);
}

TEST_F(BattleCastsTest, KnockedOutCasterGetsItsCooldownBackAndCastsOnRevive) {
  auto u0 = creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 1});
  auto sim = battle(board({u0}), board({creature(idle_stats())}));
  BattleUnit& u = *sim->data->battle_units[0];
  tick(*sim, 29);
  u.last_cast_time = sim->data->time_elapsed;  // cast a moment ago: the new entry waits
  tick(*sim);
  ASSERT_EQ(sim->data->multicast_queue.size(), 1u);
  // Copied before the knockout, because the entry leaves the queue while its exact amount is still
  // needed below.
  const double spent = *sim->data->multicast_queue[0]->cooldown_refund;
  // A cooldown may complete a hair short of 1.0, since thirty steps of a thirtieth need not add up
  // exactly.
  EXPECT_GE(spent, 1.0 - BattleSimulation::COOLDOWN_EPSILON);
  EXPECT_EQ(u.cooldown_progress, 0.0);

  EXPECT_TRUE(sim->handle_unit_death(u));
  tick(*sim, 3);
  EXPECT_TRUE(sim->data->multicast_queue.empty());
  // Exact equality also shows that the cooldown stands still while the unit is knocked out: any
  // tick counted after the refund would have raised it.
  EXPECT_EQ(u.cooldown_progress, spent);
  EXPECT_EQ(u.cast_count, 0);

  sim->revive_unit(u);
  tick(*sim);
  EXPECT_EQ(u.cast_count, 1) << "the refunded cooldown completes at once";
}

TEST_F(BattleCastsTest, AKnockoutAfterTheFirstCastDropsTheRestWithoutRefund) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 3, .damage = 1})}), board({}));
  BattleUnit& u = *sim->data->battle_units[0];
  tick(*sim, 30);
  EXPECT_EQ(u.cast_count, 1);
  // Two casts are still owed, due in ticks 34 and 38, so the ten ticks below would show both if
  // the entry survived.
  sim->handle_unit_death(u);
  tick(*sim, 10);
  EXPECT_EQ(u.cast_count, 1);
  EXPECT_TRUE(sim->data->multicast_queue.empty());
  // A refund would show here as about 1.0.
  EXPECT_EQ(u.cooldown_progress, 0.0);
}

TEST_F(BattleCastsTest, ANewSequenceJoinsThePendingEntry) {
  // The long cooldown cannot complete within 30 ticks, so the only sequences are the two triggered
  // by hand.
  auto sim = battle(board({creature(MonsterStats{.cooldown = 100.0, .cast_ct = 3})}), board({}));
  BattleUnit& u = *sim->data->battle_units[0];
  std::vector<int> cast_ticks;
  for (int t = 1; t <= 30; ++t) {
    // The second call comes while two casts of the first sequence are still owed. It raises the
    // same entry to 2 + 3 = 5, and the four-tick rhythm carries on from tick 1 instead of
    // restarting in tick 3.
    if (t == 1 || t == 3) sim->trigger_cast_sequence(u);
    const int before = u.cast_count;
    tick(*sim);
    if (u.cast_count != before) cast_ticks.push_back(t);
  }
  EXPECT_EQ(cast_ticks, (std::vector<int>{1, 5, 9, 13, 17, 21}));
  EXPECT_EQ(u.trigger_count, 2);
}

// Finished entries are reused for later sequences: one that content still
// holds must keep what it showed, and a reused one must start clean.
TEST_F(BattleCastsTest, FinishedEntriesKeepTheirStateForHoldersAndLaterOnesStartClean) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 100.0, .cast_ct = 2})}), board({}));
  BattleUnit& u = *sim->data->battle_units[0];
  sim->trigger_cast_sequence(u);
  ASSERT_EQ(sim->data->multicast_queue.size(), 1u);
  // Holding this reference keeps the entry out of reuse, which the address check in the loop below
  // relies on.
  const CastEntryRef held = sim->data->multicast_queue[0];
  held->cooldown_refund = 0.5;
  tick(*sim, 10);
  ASSERT_TRUE(sim->data->multicast_queue.empty());
  EXPECT_EQ(held->unit.get(), &u);
  EXPECT_EQ(held->count, 0);
  EXPECT_FALSE(held->cooldown_refund.has_value()) << "the living caster's refund was cleared when it cast";

  // A sequence run to its end with nobody holding its entry, then a new one.
  for (int round = 0; round < 2; ++round) {
    sim->trigger_cast_sequence(u);
    ASSERT_EQ(sim->data->multicast_queue.size(), 1u);
    // A plain reference, not a CastEntryRef: another owner would keep the entry from being reused
    // in the second round. Read it only before the ticks below, which finish the entry.
    const CastEntry& entry = *sim->data->multicast_queue[0];
    EXPECT_NE(&entry, held.get());
    EXPECT_EQ(entry.unit.get(), &u);
    EXPECT_EQ(entry.count, 2);
    EXPECT_FALSE(entry.cooldown_refund.has_value());
    EXPECT_FALSE(entry.resolved_early);
    tick(*sim, 10);
    ASSERT_TRUE(sim->data->multicast_queue.empty());
  }
  // Three sequences of two casts each, the held one included.
  EXPECT_EQ(u.cast_count, 6);
}

TEST_F(BattleCastsTest, ADroppedBattleLeavesNoUnitAliveInItsFinishedEntries) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 2, .damage = 1})}),
                    board({creature(MonsterStats{.cooldown = 1.5, .cast_ct = 1, .damage = 1})}));
  // Weak pointers, since shared ones would themselves keep the units alive.
  const std::weak_ptr<BattleUnit> units[2] = {sim->data->battle_units[0], sim->data->battle_units[1]};
  tick(*sim, 100);
  // More than two casts means the first sequence of two has ended, so the battle has had a
  // finished entry by the time it is dropped.
  ASSERT_GT(sim->get_unit(0, 0)->cast_count, 2);
  sim.reset();
  for (const auto& unit : units) EXPECT_TRUE(unit.expired());
}

TEST_F(BattleCastsTest, SilencedUnitsCastButNeitherActNorHear) {
  const MonsterStats stats{.cooldown = 1.0, .cast_ct = 1, .damage = 7};
  auto sim = battle(board({creature(stats)}), board({creature(stats)}));
  sim->silence_unit(*sim->get_unit(0, 0));
  EXPECT_TRUE(sim->full_refresh_owed());
  Probe::events.clear();
  tick(*sim, 30);
  EXPECT_EQ(sim->data->player_health[1], 300.0 - 7.0);
  // The silenced unit appears as the one heard about, not as a hearer, and has no cast line of its
  // own, though its 7 damage landed. Both trigger lines precede the first cast because both
  // sequences are queued before either cast resolves.
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"triggered:t1s0<t0s0", "triggered:t1s0<t1s0", "casted:t1s0<t0s0",
                                                     "cast:t1s0", "casted:t1s0<t1s0"}));
  EXPECT_FALSE(sim->full_refresh_owed());
}

TEST_F(BattleCastsTest, LockedCooldownsCastOnlyWhenForced) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 1})}), board({}));
  BattleUnit& u = *sim->data->battle_units[0];
  u.cooldown_locked = true;
  // Unlocked, the cooldown would complete twice in sixty ticks.
  tick(*sim, 60);
  EXPECT_EQ(u.cast_count, 0);
  sim->schedule_forced_cast(u, 0.5);
  const int fired = tick_until(
      *sim, [&] { return u.cast_count > 0; }, 30);
  EXPECT_EQ(fired, 16) << "0.5 lowered 15 times is still a hair above 0";
  sim->schedule_forced_cast(u, 0.0);
  EXPECT_EQ(sim->data->multicast_queue.size(), 1u) << "no delay starts the sequence at once";
  sim->handle_unit_death(u);
  sim->schedule_forced_cast(u, 0.2);
  EXPECT_TRUE(sim->pending_triggers().empty()) << "a knocked-out unit gets no forced cast";
}

TEST_F(BattleCastsTest, DelayedActionsRunInTheTickTheirTimeRunsOut) {
  auto sim = battle(board({}), board({}));
  std::vector<int> ran;
  int now = 0;
  // Without a delay the callback runs inside the call, so -1 is recorded before the first tick.
  sim->schedule_callback([&] { ran.push_back(-1); }, 0.0);
  sim->schedule_callback(
      [&] {
        ran.push_back(now);
        // Added while the step runs: waits for the next tick at least.
        sim->schedule_callback([&] { ran.push_back(now); }, 0.01);
      },
      1.0);
  // The callbacks hold this variable by reference, so each records the tick it ran in. A delay of
  // 1.0 lasts until tick 31, as thirty steps leave a tiny rest; 0.01 is shorter than a tick and
  // still waits for tick 32.
  for (now = 1; now <= 40; ++now) tick(*sim);
  EXPECT_EQ(ran, (std::vector<int>{-1, 31, 32}));
}

}  // namespace
}  // namespace kelvari::testkit
