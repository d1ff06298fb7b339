// Boards shaped by the battle-bound items (coffee's extra battle-start
// triggers, type and team buffs, candies, the feather's extra cast) fight the
// same battle whether it is committed in one go or watched step by step.

#include <gtest/gtest.h>

#include "game/battle/battle_replay.h"
#include "game/scripts/species/species_fixture.h"

namespace kelvari::testkit {
namespace {

class ItemBattles : public SpeciesTest {
 protected:
  // A starter board with the items applied in order, as the shop would have.
  RunRef shaped_board(const std::vector<std::string>& item_ids, int64_t seed) {
    MonsterList team;
    for (const char* id : {"cinderfly", "scorchimp", "joltail", "frizzly", "dribblet"})
      team.push_back(make_species(id));
    RunRef run = board(team, seed);
    for (const std::string& id : item_ids) {
      const ItemRef item = database().get_item_by_id(id);
      EXPECT_TRUE(item) << id;
      ItemContext context{nullptr, run.get(), false};
      if (item) item->execute_effect(context);
    }
    return run;
  }
};

TEST_F(ItemBattles, CommittedAndWatchedRunsAgreeOnItemShapedBoards) {
  const std::vector<std::vector<std::string>> shapes = {
      {"coffee"},
      {"coffee", "coffee", "hot_pepper"},
      {"battery_pack", "feast", "basic_candy"},
      {"rare_candy", "black_feather", "focus_pill", "coffee"},
      {"pom_berry", "nana_berry", "mystic_pearl", "gold_powder"},
  };
  for (size_t i = 0; i < shapes.size(); ++i) {
    const int64_t seed = 300 + static_cast<int64_t>(i);
    auto committed = battle(shaped_board(shapes[i], seed), idle_board());
    long seen = 0;
    auto watched = watched_battle(shaped_board(shapes[i], seed), idle_board(), seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "shape " + std::to_string(i)));
  }
}

TEST_F(ItemBattles, CoffeeRepeatsTheBattleStartOfTheRoundsBattle) {
  auto damage_after_start = [&](int coffees) {
    std::vector<std::string> items(static_cast<size_t>(coffees), "coffee");
    auto sim = battle(shaped_board(items, 5), idle_board());
    double total = 0.0;
    for (int slot = 0; slot < RunData::TEAM_SIZE; ++slot)
      if (const BattleUnitRef unit = sim->get_unit(0, slot)) total += unit->get_stat(Stat::DAMAGE);
    return total;
  };
  // The cinderfly buffs itself at battle start: each coffee adds one more buff.
  const double none = damage_after_start(0);
  const double one = damage_after_start(1);
  const double two = damage_after_start(2);
  EXPECT_GT(one, none);
  EXPECT_NEAR(two - one, one - none, 1e-6);
}

}  // namespace
}  // namespace kelvari::testkit
