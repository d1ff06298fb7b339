// The weakening of a drawn opponent before the battle: its strength by run
// kind, rank and scripted-run wins; buff trims with the damage floor; the
// banned species and trinkets; the level pass that never builds a merge set;
// and the same board for the same run and round.

#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/model/stat.h"
#include "game/rounds/opponent_nerf.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"

namespace kelvari {
namespace {

class OpponentNerfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _db = &services().create<GameDatabase>();
    _live = RunData::create_new();
    _live->seeds().current_seed = 4242;
    _live->current_round = 5;
    _live->current_wins = 3;
  }

  MonsterRef creature(const char* species, int level) {
    SpeciesRef data = _db->get_species_by_id(species);
    EXPECT_TRUE(data) << species;
    MonsterRef m = MonsterInstance::create(data);
    m->level = level;
    return m;
  }

  // An opponent whose team holds `levels` copies of `species`, slot by slot.
  RunRef opponent_of(const char* species, std::vector<int> levels) {
    RunRef run = RunData::create_new();
    run->team.assign(RunData::TEAM_SIZE, nullptr);
    for (size_t i = 0; i < levels.size(); ++i) run->team[i] = creature(species, levels[i]);
    return run;
  }

  static std::vector<int> levels_of(const RunData& run) {
    std::vector<int> out;
    for (const MonsterRef& m : run.team)
      if (m) out.push_back(m->level);
    return out;
  }

  GameDatabase* _db = nullptr;
  RunRef _live;
};

TEST_F(OpponentNerfTest, TheStrengthFollowsTheRunKindTheRankAndTheScriptedRunsWins) {
  EXPECT_DOUBLE_EQ(OpponentNerf::scale_for(nullptr, "diamond"), 1.0) << "no live run";
  EXPECT_DOUBLE_EQ(OpponentNerf::scale_for(_live.get(), "diamond"), 1.0) << "casual runs ignore the rank";

  struct TierCase {
    const char* tier;
    double t;
  };
  _live->is_ranked = true;
  for (const TierCase c :
       {TierCase{"bronze", 1.0}, TierCase{"silver", 0.75}, TierCase{"gold", 0.5}, TierCase{"platinum", 0.25},
        TierCase{"diamond", 0.0}, TierCase{"master", 0.0}, TierCase{"", 1.0}, TierCase{"obsidian", 1.0}})
    EXPECT_DOUBLE_EQ(OpponentNerf::scale_for(_live.get(), c.tier), c.t) << c.tier;

  struct WinsCase {
    int wins;
    double t;
  };
  for (const WinsCase c : {WinsCase{0, 1.0}, WinsCase{4, 1.0}, WinsCase{5, 0.8}, WinsCase{7, 0.4}, WinsCase{8, 0.2},
                           WinsCase{9, 0.0}, WinsCase{12, 0.0}})
    EXPECT_NEAR(OpponentNerf::curated_nerf_scale(c.wins), c.t, 1e-12) << c.wins << " wins";

  RunRef curated = RunData::create_new();
  curated->is_curated_run = true;
  curated->current_wins = 7;
  curated->current_round = 6;
  EXPECT_NEAR(OpponentNerf::scale_for(curated.get(), "bronze"), 0.4, 1e-12) << "a round with a drawn opponent";
  curated->current_round = 2;
  EXPECT_DOUBLE_EQ(OpponentNerf::scale_for(curated.get(), "bronze"), 0.0) << "a round with an authored opponent";
}

TEST_F(OpponentNerfTest, BuffsKeepSevenTenthsRoundingWholeStatsUpAndSparingFiveDamage) {
  struct Case {
    StatKey stat;
    double before;
    double after;
  };
  const Case cases[] = {
      {Stat::DAMAGE, 6, 5},                                  // ceil(4.2), and the floor of 5
      {Stat::DAMAGE, 5, 5},                                  // ceil(3.5) is 4: the floor holds
      {Stat::DAMAGE, 4, 3},                                  // below the floor: ceil(2.8)
      {Stat::SHIELD, 5, 4},                                  // the floor is for damage only
      {Stat::DAMAGE_MULTIPLIER, 0.5, 0.35},                  // a percentage is scaled exactly
      {Stat::COOLDOWN_SPEED, 0.2, 0.14},                     // so is the cooldown speed
      {Stat::STAT_GAIN_MULTIPLIER, 1.0, 0.7},                // and the stat-gain multiplier
      {StatKey(std::string(Stat::BONUS_SELL_VALUE)), 3, 3},  // a named stat rounds up like a whole one
      {Stat::DAMAGE, -10, -10},                              // a harmful entry is not eased
      {Stat::DAMAGE_MULTIPLIER, -0.2, -0.2},
      {Stat::COOLDOWN, 0.3, 0.3},                            // a slower cooldown is not rounded up
      {Stat::COOLDOWN, -0.5, -0.5},
  };
  for (const Case& c : cases) {
    RunRef opponent = opponent_of("pebbler", {1});
    opponent->team[0]->_permanent_buffs.set(c.stat, c.before);
    OpponentNerf::apply(*opponent, _live.get(), 1.0);
    EXPECT_NEAR(opponent->team[0]->_permanent_buffs.get(c.stat), c.after, 1e-9)
        << c.stat.to_string() << " " << c.before;
  }

  RunRef opponent = opponent_of("pebbler", {1});
  MonsterInstance& fielded = *opponent->team[0];
  fielded._permanent_buffs.set(Stat::DAMAGE, 10);
  fielded._recalculate_all();
  opponent->bench = {creature("pebbler", 1)};
  opponent->bench[0]->_permanent_buffs.set(Stat::DAMAGE, 10);
  const double damage_before = fielded.get_stat(Stat::DAMAGE);
  OpponentNerf::apply(*opponent, _live.get(), 1.0);
  EXPECT_DOUBLE_EQ(fielded.get_stat(Stat::DAMAGE), damage_before - 3) << "the stats follow the trimmed buffs";
  EXPECT_EQ(opponent->bench[0]->_permanent_buffs.get(Stat::DAMAGE), 10) << "the bench does not fight";
}

TEST_F(OpponentNerfTest, AtStrengthZeroNothingChanges) {
  RunRef opponent = opponent_of("pebbler", {4, 2, 2});
  opponent->team[0]->_permanent_buffs.set(Stat::DAMAGE, 40);
  opponent->trinkets().held = {std::string(OpponentNerf::BANNED_TRINKET), std::string(OpponentNerf::IMMUNE_TRINKET)};
  opponent->trinkets().used = {std::string(OpponentNerf::BANNED_TRINKET)};
  OpponentNerf::apply(*opponent, _live.get(), 0.0);
  EXPECT_EQ(levels_of(*opponent), (std::vector<int>{4, 2, 2}));
  EXPECT_EQ(opponent->team[0]->_permanent_buffs.get(Stat::DAMAGE), 40);
  EXPECT_EQ(opponent->trinkets().held.size(), 2u);
  EXPECT_EQ(opponent->trinkets().used.size(), 1u);
}

// A diamond player's opponent keeps everything, yet every draw is taken, so
// the generator stands where it would after a nerf of any strength.
TEST_F(OpponentNerfTest, AtStrengthZeroEveryDrawIsStillTaken) {
  RunRef opponent = opponent_of("pebbler", {4, 2});
  opponent->team[4] = creature("basilord", 1);
  opponent->team[5] = creature("basilord", 1);
  opponent->trinkets().held = {std::string(OpponentNerf::BANNED_TRINKET), std::string(OpponentNerf::IMMUNE_TRINKET),
                               "pocket_watch"};
  opponent->trinkets().used = {std::string(OpponentNerf::BANNED_TRINKET)};
  const Dict before = opponent->to_opponent_dictionary();
  Pcg32 rng = _live->pick_rng(_live->current_round, "nerf");
  Pcg32 expected = rng;
  OpponentNerf::apply(*opponent, rng, 0.0);
  // Two basilords, the level-4 draw, the level-step draw, two held trinkets
  // (the immune one draws nothing) and one used.
  const int draws = 2 + 1 + 1 + 2 + 1;
  for (int i = 0; i < draws; ++i) expected.randf();
  EXPECT_EQ(rng.state(), expected.state());
  EXPECT_EQ(opponent->to_opponent_dictionary(), before);
}

// At full strength every draw succeeds, so the level pass is exact.
TEST_F(OpponentNerfTest, TheLevelPassLowersWithoutEverFormingAMergeSet) {
  struct Case {
    const char* name;
    std::vector<int> before;
    std::vector<int> after;
    bool twins = false;
  };
  const Case cases[] = {
      {"level 4s each lose one, so no second step", {4, 4}, {3, 3}},
      {"a level 4 lowered spares the level 2", {4, 2}, {3, 2}},
      {"one level 2 is lowered", {2, 1}, {1, 1}},
      {"a level 2 that would make three level 1s stays", {2, 1, 1}, {2, 1, 1}},
      {"the level 3 would pair with the level 2: the level 2 goes", {3, 2}, {3, 1}},
      {"a lone level 3 goes down", {3}, {2}},
      {"twins keep their level 3", {3}, {3}, true},
      {"level 1s have nothing to lose", {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    RunRef opponent = opponent_of("pebbler", c.before);
    if (c.twins) opponent->trainer_id = std::string(OpponentNerf::TWINS_TRAINER_ID);
    OpponentNerf::apply(*opponent, _live.get(), 1.0);
    EXPECT_EQ(levels_of(*opponent), c.after) << c.name;
  }
  RunRef masked = opponent_of("pebbler", {3});
  masked->trinkets().mask_choices = {std::string(OpponentNerf::TWINS_TRAINER_ID)};
  OpponentNerf::apply(*masked, _live.get(), 1.0);
  EXPECT_EQ(levels_of(*masked), (std::vector<int>{3})) << "twins chosen through the mask count too";
}

TEST_F(OpponentNerfTest, TheBannedTrinketGoesTheImmuneOneStaysAndTheSameRunRoundAndBoardNerfAlike) {
  auto build = [&] {
    RunRef opponent = opponent_of("pebbler", {4, 3, 2, 2, 1});
    opponent->seeds().current_seed = 77;
    opponent->team[5] = creature("basilord", 2);
    opponent->team[1]->_permanent_buffs.set(Stat::DAMAGE, 12);
    opponent->trinkets().held = {std::string(OpponentNerf::IMMUNE_TRINKET), std::string(OpponentNerf::BANNED_TRINKET),
                                 std::string(OpponentNerf::IMMUNE_TRINKET), std::string(OpponentNerf::BANNED_TRINKET)};
    opponent->trinkets().used = {std::string(OpponentNerf::BANNED_TRINKET)};
    return opponent;
  };
  RunRef first = build();
  OpponentNerf::apply(*first, _live.get(), 1.0);
  EXPECT_EQ(first->trinkets().held, (std::vector<std::string>{std::string(OpponentNerf::IMMUNE_TRINKET),
                                                              std::string(OpponentNerf::IMMUNE_TRINKET)}));
  EXPECT_TRUE(first->trinkets().used.empty());

  // A pick generator is fresh per call: nerfing again from the same run and round repeats every draw.
  RunRef second = build();
  OpponentNerf::apply(*second, _live.get(), 0.7);
  RunRef third = build();
  OpponentNerf::apply(*third, _live.get(), 0.7);
  EXPECT_EQ(second->to_opponent_dictionary(), third->to_opponent_dictionary());

  // Another round draws anew: over a few rounds the basilord is both kept and removed.
  bool kept = false, removed = false;
  for (int round = 1; round <= 40 && !(kept && removed); ++round) {
    _live->current_round = round;
    RunRef board = build();
    OpponentNerf::apply(*board, _live.get(), 1.0);
    (board->team[5] ? kept : removed) = true;
  }
  EXPECT_TRUE(kept && removed) << "a 60% chance per copy at full strength";
}

// Boards drawn at random over many rounds nerf to the very same bytes twice:
// nothing of the nerf depends on anything but the run, the round and the board.
TEST_F(OpponentNerfTest, AThousandRandomBoardsNerfToTheSameBytesTwice) {
  const auto& species = _db->get_all_species();
  ASSERT_FALSE(species.empty());
  const std::vector<std::string> trinkets = {std::string(OpponentNerf::BANNED_TRINKET),
                                             std::string(OpponentNerf::IMMUNE_TRINKET), "pocket_watch", "lucky_coin"};
  Pcg32 boards(2027);
  int changed = 0;
  for (int i = 0; i < 1000; ++i) {
    RunRef board = RunData::create_new();
    board->team.assign(RunData::TEAM_SIZE, nullptr);
    for (MonsterRef& place : board->team) {
      if (boards.randf() < 0.2) continue;
      place = MonsterInstance::create(species[boards.next_u32() % species.size()]);
      place->level = 1 + static_cast<int>(boards.next_u32() % 4);
      if (boards.randf() < 0.5) place->_permanent_buffs.set(Stat::DAMAGE, boards.randf_range(-10.0, 30.0));
      if (boards.randf() < 0.3) place->_permanent_buffs.set(Stat::DAMAGE_MULTIPLIER, boards.randf_range(-0.5, 1.0));
    }
    for (int k = static_cast<int>(boards.next_u32() % 5); k > 0; --k)
      board->trinkets().held.push_back(trinkets[boards.next_u32() % trinkets.size()]);
    if (boards.randf() < 0.5) board->trainer_id = std::string(OpponentNerf::TWINS_TRAINER_ID);
    _live->current_round = 1 + i % 12;
    const double t = (i % 5) / 4.0;
    const std::string before = to_json(board->to_opponent_dictionary());
    RunRef first = RunData::from_dictionary(board->to_opponent_dictionary());
    RunRef second = RunData::from_dictionary(board->to_opponent_dictionary());
    ASSERT_TRUE(first && second);
    OpponentNerf::apply(*first, _live.get(), t);
    OpponentNerf::apply(*second, _live.get(), t);
    const std::string once = to_json(first->to_opponent_dictionary());
    ASSERT_EQ(once, to_json(second->to_opponent_dictionary())) << "board " << i;
    changed += once != before;
  }
  EXPECT_GT(changed, 500) << "most boards were weakened";
}

}  // namespace
}  // namespace kelvari
