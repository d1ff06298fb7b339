// Boards that hold the battle trinkets fight the same battle committed in one
// go and watched step by step, and the battle-start trinkets leave their
// permanent buffs with the creatures.

#include <gtest/gtest.h>

#include "game/battle/battle_replay.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/species/species_fixture.h"

namespace kelvari::testkit {
namespace {

class TrinketBattles : public SpeciesTest {
 protected:
  // A starter board with two creatures without an ability (for the meteorite),
  // a slow one (for the small club) and a flyer, holding the trinkets.
  RunRef trinket_board(const std::vector<std::string>& trinket_ids, int64_t seed) {
    MonsterList team;
    for (const char* id : {"magmite", "joltail", "scorchimp", "gildshell", "craghorn", "cicadence"})
      team.push_back(make_species(id));
    RunRef run = board(team, seed);
    run->trinkets().held = trinket_ids;
    // Filed the way the run files a held copy's passive.
    for (const std::string& id : trinket_ids) {
      const TrinketRef trinket = database().get_trinket_by_id(id);
      EXPECT_TRUE(trinket) << id;
      if (trinket) passive(*run, trinket->passive_script, "trinket", id);
    }
    return run;
  }
};

TEST_F(TrinketBattles, CommittedAndWatchedRunsAgreeOnBoardsHoldingEachBattleTrinket) {
  const std::vector<std::vector<std::string>> holdings = {
      {"meteorite"},
      {"tempo_charm", "tempo_charm"},
      {"earth_crest", "sea_crest", "rally_flag"},
      {"kaleidoscope", "mysterious_gem"},
      {"rainbow_berry", "winged_fossil", "small_club"},
      {"heros_sword", "power_crown", "quick_flag", "fire_orb", "wood_sword"},
  };
  for (size_t i = 0; i < holdings.size(); ++i) {
    const int64_t seed = 700 + static_cast<int64_t>(i);
    auto committed = battle(trinket_board(holdings[i], seed), idle_board());
    long seen = 0;
    auto watched = watched_battle(trinket_board(holdings[i], seed), idle_board(), seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "holding " + std::to_string(i)));
  }
}

TEST_F(TrinketBattles, BattleStartTrinketsBuffTheirSlotsPermanently) {
  struct Case {
    std::string trinket;
    int slot;
    int stat;
    double gain;
  };
  const std::vector<Case> cases = {
      {"meteorite", 0, Stat::DAMAGE, 20.0},  // magmite has no ability
      {"meteorite", 2, Stat::DAMAGE, 0.0},   // scorchimp has one
      {"rally_flag", 2, Stat::DAMAGE, 12.0},
      {"rally_flag", 5, Stat::DAMAGE, 12.0},
      {"rally_flag", 0, Stat::DAMAGE, 0.0},
      {"earth_crest", 0, Stat::SHIELD_MULTIPLIER, 0.1},
      {"earth_crest", 3, Stat::SHIELD_MULTIPLIER, 0.1},
      {"sea_crest", 3, Stat::HEAL_MULTIPLIER, 0.1},
      {"sea_crest", 1, Stat::HEAL_MULTIPLIER, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket + " slot " + std::to_string(c.slot));
    RunRef held = trinket_board({c.trinket}, 11);
    const MonsterRef creature = held->team[static_cast<size_t>(c.slot)];
    const double before = creature->get_base_permanent_stat(c.stat);
    for (int battles = 1; battles <= 3; ++battles) {
      auto sim = battle(held, idle_board());
      finish(*sim);
      EXPECT_NEAR(creature->get_base_permanent_stat(c.stat) - before, c.gain * battles, 1e-6) << battles;
    }
  }
}

TEST_F(TrinketBattles, TheTempoCharmPicksByTheBattleSeed) {
  auto pick = [&](int64_t seed) {
    RunRef held = trinket_board({"tempo_charm"}, seed);
    auto sim = battle(held, idle_board());
    for (size_t i = 0; i < held->team.size(); ++i)
      if (held->team[i]->get_base_permanent_stat(Stat::COOLDOWN_SPEED) > 0.0) return static_cast<int>(i);
    return -1;
  };
  for (int64_t seed : {3, 4, 5}) {
    const int first = pick(seed);
    EXPECT_GE(first, 0);
    EXPECT_EQ(pick(seed), first);
  }
}

}  // namespace
}  // namespace kelvari::testkit
