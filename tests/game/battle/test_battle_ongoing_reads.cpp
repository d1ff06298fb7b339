// The tick skips the ongoing rerun after a cast only when every pass reads the
// board's shape alone and neither that shape nor the ongoing buffs moved since
// the last refresh; whole battles on a worker pool give the outcomes of one
// battle after another, in job order.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "chaos_content.h"
#include "game/battle/battle_batch.h"
#include "game/model/ongoing_reads.h"

namespace kelvari::testkit {
namespace {

// +1 damage to the allies beside it; declared to read the board's shape only.
class ShapeAuraAbility : public Ability {
 public:
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all) override {
    for (OngoingUnit* u : all)
      if (u && u != &me && u->get_team_id() == me.get_team_id() &&
          std::abs(u->get_slot_index() - me.get_slot_index()) == 1)
        u->add_ongoing_buff(this, Stat::DAMAGE, 1);
  }
};

// Each cast grants itself an ongoing +5 damage outside the ongoing pass, which
// the refresh after the cast must drop again.
class SelfOngoingAbility : public Ability {
 public:
  void on_cast(BattleAccess&, BattleUnit& unit) override { unit.add_ongoing_buff(this, Stat::DAMAGE, 5); }
};

// Shields itself by the damage of the allies beside it and by the foe's
// poison stacks; declared to read statistics and statuses.
class StatAuraAbility : public Ability {
 public:
  void on_battle_initialized(BattleAccess& sim, BattleUnit&) override { _sim = sim.weak_from_this(); }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all) override {
    double sum = 0;
    for (OngoingUnit* u : all)
      if (u && u != &me && u->get_team_id() == me.get_team_id() &&
          std::abs(u->get_slot_index() - me.get_slot_index()) == 1)
        sum += u->get_stat(Stat::DAMAGE);
    if (const auto sim = _sim.lock()) sum += 100 * sim->get_status(1 - me.get_team_id(), StatusType::POISON);
    me.add_ongoing_buff(this, Stat::SHIELD, sum);
  }

 private:
  std::weak_ptr<BattleAccess> _sim;
};

KELVARI_REGISTER_ABILITY(ShapeAuraAbility, "battle_shape_aura");
KELVARI_REGISTER_ABILITY(SelfOngoingAbility, "battle_self_ongoing");
KELVARI_REGISTER_ABILITY(StatAuraAbility, "battle_stat_aura");
KELVARI_ONGOING_READS_BOARD_SHAPE(ShapeAuraAbility);
KELVARI_ONGOING_READS_STATISTICS(StatAuraAbility);

class OngoingReadsTest : public BattleTest {
 protected:
  // Side 0: the aura in slot 0 and a caster beside it; side 1 idles.
  BattleSimulationRef aura_battle(const std::string& caster_script) {
    auto sim = battle(board({creature(idle_stats(), "battle_shape_aura"),
                             creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 1}, caster_script)}),
                      board({creature(idle_stats(), "")}));
    return sim;
  }
  static BattleUnit& caster(BattleSimulation& sim) { return *sim.get_unit(0, 1); }
};

TEST_F(OngoingReadsTest, BuffsGrantedOutsideThePassAreDroppedAfterTheCast) {
  auto sim = aura_battle("battle_self_ongoing");
  EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 2.0);
  for (int cast = 1; cast <= 3; ++cast) {
    ASSERT_GT(tick_until(*sim, [&] { return caster(*sim).cast_count == cast; }), 0);
    EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 2.0) << "cast " << cast;
  }
}

TEST_F(OngoingReadsTest, ShapeChangesReachTheNextRefresh) {
  auto sim = aura_battle("");
  BattleUnit& aura = *sim->get_unit(0, 0);
  ASSERT_GT(tick_until(*sim, [&] { return caster(*sim).cast_count == 1; }), 0);
  EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 2.0);

  // Content may move a unit by hand; no flag tells the battle.
  aura.slot_index = 4;
  ASSERT_GT(tick_until(*sim, [&] { return caster(*sim).cast_count == 2; }), 0);
  EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 1.0);
  aura.slot_index = 2;
  ASSERT_GT(tick_until(*sim, [&] { return caster(*sim).cast_count == 3; }), 0);
  EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 2.0);
  aura.set_silenced(true);
  ASSERT_GT(tick_until(*sim, [&] { return caster(*sim).cast_count == 4; }), 0);
  EXPECT_EQ(caster(*sim).get_stat(Stat::DAMAGE), 1.0);
}

// After each change made by hand, the gain after the next cast must be what a
// fresh pass gives: the sum of the neighbours' final damage and 100 a poison
// stack on the foe. A change to a unit the pass does not read changes nothing.
TEST_F(OngoingReadsTest, PassesThatReadStatisticsRerunWhenWhatTheyReadChanged) {
  const MonsterStats caster{.cooldown = 1.0, .cast_ct = 1, .damage = 1};
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .damage = 2}, ""),
                           creature(idle_stats(), "battle_stat_aura"), creature(caster, ""),
                           creature(MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .damage = 7}, "")}),
                    board({creature(idle_stats(), "")}));
  BattleUnit& left = *sim->get_unit(0, 0);
  BattleUnit& aura = *sim->get_unit(0, 1);
  BattleUnit& right = *sim->get_unit(0, 2);
  BattleUnit& apart = *sim->get_unit(0, 3);
  auto expected = [&] {
    return left.get_stat(Stat::DAMAGE) + right.get_stat(Stat::DAMAGE) + 100.0 * sim->get_status(1, StatusType::POISON);
  };
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"nothing", [] {}},
      {"a modifier on a neighbour", [&] { left.add_modifier(Stat::DAMAGE, 3, nullptr); }},
      {"an override on a neighbour", [&] { left.set_base_stat_override(Stat::DAMAGE, 20); }},
      {"the override cleared", [&] { left.clear_base_stat_override(Stat::DAMAGE); }},
      {"the modifier removed", [&] { left.remove_modifiers_from_source(nullptr); }},
      {"a permanent buff on a neighbour's creature", [&] { left.source_monster->add_permanent_buff(Stat::DAMAGE, 4); }},
      {"a neighbour's creature levelled",
       [&] {
         left.source_monster->level = 2;
         left.source_monster->_recalculate_all();
       }},
      {"poison on the foe", [&] { sim->add_status(1, StatusType::POISON, 2); }},
      {"a modifier on a unit nobody reads", [&] { apart.add_modifier(Stat::DAMAGE, 5, nullptr); }},
  };
  for (const Change& c : changes) {
    const int casts = right.cast_count;
    c.make();
    ASSERT_GT(tick_until(*sim, [&] { return right.cast_count > casts; }), 0) << c.what;
    EXPECT_EQ(aura.get_stat(Stat::SHIELD), expected()) << c.what;
  }
}

TEST_F(OngoingReadsTest, UndeclaredClassesReadEverything) {
  EXPECT_EQ(declared_ongoing_reads(ShapeAuraAbility{}), OngoingReads::BOARD_SHAPE);
  EXPECT_EQ(declared_ongoing_reads(StatAuraAbility{}), OngoingReads::STATISTICS);
  EXPECT_EQ(declared_ongoing_reads(SelfOngoingAbility{}), OngoingReads::EVERYTHING);
  EXPECT_EQ(declared_ongoing_reads(Ability{}), OngoingReads::EVERYTHING);
}

class BattleBatchTest : public BattleTest {
 protected:
  std::vector<BattleJob> chaos_jobs(int count) {
    std::vector<BattleJob> jobs;
    for (int i = 0; i < count; ++i) {
      auto [a, b] = chaos_boards(catalog, 0xba7c0000u + static_cast<uint64_t>(i));
      jobs.push_back({a, b});
    }
    return jobs;
  }
};

TEST_F(BattleBatchTest, WorkersGiveTheOutcomesOfOneBattleAfterAnotherInJobOrder) {
  constexpr int kJobs = 24;
  std::vector<BattleOutcome> expected;
  for (const BattleJob& job : chaos_jobs(kJobs)) {
    auto sim = battle(job.side0, job.side1);
    BattleOutcome o;
    o.ticks = sim->run_to_end();
    o.winner = sim->winner();
    o.health = sim->data->player_health;
    expected.push_back(o);
  }
  for (int threads : {0, 1, 3, 8, 100}) {
    const std::vector<BattleOutcome> got = run_battle_batch(chaos_jobs(kJobs), threads);
    ASSERT_EQ(got.size(), expected.size()) << threads;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].winner, expected[i].winner) << threads << " threads, job " << i;
      EXPECT_EQ(got[i].ticks, expected[i].ticks) << threads << " threads, job " << i;
      EXPECT_EQ(got[i].health, expected[i].health) << threads << " threads, job " << i;
    }
  }
  EXPECT_TRUE(run_battle_batch({}, 4).empty());
}

TEST_F(BattleBatchTest, BoardsBuiltByTheWorkersGiveTheSameOutcomes) {
  constexpr int kJobs = 24;
  const std::vector<BattleOutcome> expected = run_battle_batch(chaos_jobs(kJobs), 1);
  for (int threads : {1, 4}) {
    // Each job's boards are handed over by its builder, once, on whichever
    // worker takes the job; the job keeps no boards of its own.
    std::vector<BattleJob> jobs;
    auto calls = std::make_shared<std::atomic<int>>(0);
    for (BattleJob& prebuilt : chaos_jobs(kJobs)) {
      BattleJob job;
      job.make_sides = [calls, sides = BattleSides{prebuilt.side0, prebuilt.side1}] {
        ++*calls;
        return sides;
      };
      jobs.push_back(std::move(job));
    }
    const std::vector<BattleOutcome> got = run_battle_batch(jobs, threads);
    EXPECT_EQ(calls->load(), kJobs) << threads;
    ASSERT_EQ(got.size(), expected.size()) << threads;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].winner, expected[i].winner) << threads << " threads, job " << i;
      EXPECT_EQ(got[i].ticks, expected[i].ticks) << threads << " threads, job " << i;
      EXPECT_EQ(got[i].health, expected[i].health) << threads << " threads, job " << i;
    }
  }
}

TEST_F(BattleBatchTest, BatchesFromSeveralThreadsAndFromInsideABattleEachGetTheirOwnOutcomes) {
  constexpr int kJobs = 12;
  const std::vector<BattleOutcome> expected = run_battle_batch(chaos_jobs(kJobs), 1);
  auto same = [&](const std::vector<BattleOutcome>& got) {
    if (got.size() != expected.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].winner != expected[i].winner || got[i].ticks != expected[i].ticks ||
          got[i].health != expected[i].health)
        return false;
    return true;
  };
  // Two callers at once: the workers serve one batch, then the other.
  std::vector<std::vector<BattleJob>> sets;
  for (int caller = 0; caller < 2; ++caller) sets.push_back(chaos_jobs(kJobs));
  std::vector<BattleOutcome> got[2];
  {
    std::jthread first([&] { got[0] = run_battle_batch(sets[0], 4); });
    std::jthread second([&] { got[1] = run_battle_batch(sets[1], 3); });
  }
  EXPECT_TRUE(same(got[0]));
  EXPECT_TRUE(same(got[1]));

  // A job whose builder runs a batch of its own (a tool that picks boards by
  // battling them) finishes on the thread that took it.
  std::vector<BattleJob> inner = chaos_jobs(kJobs);
  std::vector<BattleJob> outer = chaos_jobs(kJobs);
  std::vector<BattleOutcome> nested;
  BattleSides first_sides{outer[0].side0, outer[0].side1};
  outer[0] = BattleJob{};
  outer[0].make_sides = [&] {
    nested = run_battle_batch(inner, 4);
    return first_sides;
  };
  EXPECT_TRUE(same(run_battle_batch(outer, 4)));
  EXPECT_TRUE(same(nested));
}

TEST_F(BattleBatchTest, AJobWithoutBoardsFailsTheBatchWithAClearError) {
  auto with_hole = [&](std::function<BattleSides()> make_sides) {
    std::vector<BattleJob> jobs = chaos_jobs(6);
    jobs[3] = BattleJob{};
    jobs[3].make_sides = std::move(make_sides);
    return jobs;
  };
  for (int threads : {1, 3})
    EXPECT_THROW(run_battle_batch(with_hole(nullptr), threads), std::invalid_argument) << threads;
  EXPECT_THROW(run_battle_batch(with_hole([] { return BattleSides{}; }), 2), std::invalid_argument);
}

}  // namespace
}  // namespace kelvari::testkit
