// The battle's generator and the committed run's tick cap.

#include <gtest/gtest.h>

#include <limits>

#include "chaos_content.h"
#include "game/run/run_seeds.h"

namespace kelvari::testkit {
namespace {

// Pins down what decides a battle's outcome and length: the seed of team 0 feeds the generator,
// run_to_end stops at MAX_TICKS if no side falls, and a creature stays usable once its battle is
// destroyed. Whole runs are compared by state hash and winner.
class BattleSeedTest : public BattleTest {};

TEST_F(BattleSeedTest, OnlyTeamZerosSeedDrivesTheBattle) {
  auto run = [&](int64_t seed0, int64_t seed1) {
    auto [a, b] = chaos_boards(catalog, 77);
    a->seeds().current_seed = seed0;
    b->seeds().current_seed = seed1;
    auto sim = battle(a, b);
    const uint32_t first_draw = Pcg32(static_cast<uint64_t>(seed0)).next_u32();
    sim->run_to_end();
    return std::make_tuple(battle_state_hash(*sim), sim->winner(), first_draw);
  };
  EXPECT_EQ(run(5, 1), run(5, 999)) << "team 1's seed plays no part";
  // Compares the hashes alone, since the first draw comes straight from the seed and could make
  // the tuples differ by itself.
  EXPECT_NE(std::get<0>(run(5, 1)), std::get<0>(run(6, 1)));

  auto [a, b] = chaos_boards(catalog, 78);
  a->seeds().current_seed = 1234;
  auto sim = battle(a, b, false);
  EXPECT_EQ(sim->rng.state(), Pcg32(1234).state()) << "the simulation itself draws nothing";
}

TEST_F(BattleSeedTest, CommittedRunsStopAtTheTickCap) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 5})}), board({}));
  const double endless = std::numeric_limits<double>::infinity();
  // Infinity minus any finite hit is still infinity, so neither side can fall.
  sim->data->player_health = {endless, endless};
  sim->data->max_health = {endless, endless};
  EXPECT_EQ(sim->run_to_end(), BattleSimulation::MAX_TICKS);
  EXPECT_FALSE(sim->data->battle_over);
  EXPECT_EQ(sim->winner(), -1);

  auto short_one = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 500})}), board({}));
  // The first cast lands on tick 30 and its 500 damage exceeds the 300 of an empty side's pool.
  EXPECT_EQ(short_one->run_to_end(), 30);
}

TEST_F(BattleSeedTest, BattleCreaturesOutliveTheirBattle) {
  auto side0 = board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 500})});
  // Held outside the inner block, so the creature outlives the simulation.
  MonsterRef kept = side0->team[0];
  {
    auto sim = battle(side0, board({}));
    sim->run_to_end();
  }
  // The battle is gone; the creature's signals must not reach its old unit.
  EXPECT_EQ(kept->stats_changed.listener_count(), 0u);
  kept->add_permanent_buff(Stat::DAMAGE, 1, 0.0);
  EXPECT_EQ(kept->get_stat(Stat::DAMAGE), 501.0);
}

}  // namespace
}  // namespace kelvari::testkit
