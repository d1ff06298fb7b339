// Boards shaped by event options and potions (granted types, permanent buffs,
// event creatures, shiny forms, exclusive trinkets) fight the same battle
// committed in one go and watched step by step.

#include <gtest/gtest.h>

#include "engine/core/services.h"
#include "game/battle/battle_replay.h"
#include "game/database/game_database.h"
#include "game/model/event_option.h"
#include "game/model/item_effect.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"
#include "game/scripts/species/species_fixture.h"

namespace kelvari::testkit {
namespace {

class EventBattles : public SpeciesTest {
 protected:
  // Options and potions look records up in the game database of the services.
  void SetUp() override {
    SpeciesTest::SetUp();
    if (!services().has<GameDatabase>()) {
      services().create<GameDatabase>();
      _own_database = true;
    }
  }
  void TearDown() override {
    if (_own_database) services().destroy<GameDatabase>();
    SpeciesTest::TearDown();
  }
  bool _own_database = false;

  // Applies the shipped option `index` of event `event_id` to `run` (not the
  // live run), aimed at team slot `target` when it wants one.
  void choose(RunData& run, const std::string& event_id, size_t index, int target = 0) {
    const EventRef e = database().get_event_by_id(event_id);
    ASSERT_TRUE(e && index < e->options.size()) << event_id;
    auto option = EventOption::make(e->options[index].option_script, e->options[index].settings);
    ASSERT_TRUE(option);
    MonsterRef aimed = option->requires_target() ? run.team[static_cast<size_t>(target)] : nullptr;
    option->apply(run, aimed);
  }
  void drink(RunData& run, const std::string& item_id) {
    const ItemRef item = database().get_item_by_id(item_id);
    ASSERT_TRUE(item) << item_id;
    auto effect = make_behaviour<ItemEffect>(item->effect_script);
    ItemContext context;
    context.run_data = &run;
    ASSERT_TRUE(effect->execute(context)) << item_id;
  }
  RunRef shaped_board(int shape, int64_t seed) {
    MonsterList team;
    for (const char* id : {"magmite", "joltail", "scorchimp"}) team.push_back(make_species(id, 2));
    team.resize(6);
    RunRef run = board(team, seed);
    run->seeds().current_seed = seed;
    switch (shape) {
      case 0:
        choose(*run, "berry_grove", 0, 0);      // grass type and damage
        choose(*run, "painters_studio", 1, 1);  // water type
        choose(*run, "dragon_tamer", 0);        // a buffed dracana
        choose(*run, "ancient_ruins", 1);       // a level-2 talonite
        break;
      case 1:
        choose(*run, "pond_fairy", 1);       // wishwash
        choose(*run, "hatchery", 0);         // ignit
        choose(*run, "dragons_nest", 0);     // the dragon egg
        choose(*run, "falling_star", 1, 0);  // shiny magmite
        break;
      default:
        drink(*run, "growth_potion");
        drink(*run, "rainbow_potion");
        drink(*run, "glamour_potion");
        drink(*run, "shiny_potion");
        break;
    }
    return run;
  }
  static int creatures(const RunData& run) {
    int n = 0;
    for (const MonsterList* list : {&run.team, &run.bench})
      for (const MonsterRef& m : *list) n += m ? 1 : 0;
    return n;
  }
};

TEST_F(EventBattles, CommittedAndWatchedRunsAgreeOnBoardsShapedByOptionsAndPotions) {
  // The options handed out their creatures (three start on the board).
  EXPECT_EQ(creatures(*shaped_board(0, 1)), 5);
  EXPECT_EQ(creatures(*shaped_board(1, 1)), 6);
  for (int shape = 0; shape < 3; ++shape) {
    for (int64_t seed : {11, 12}) {
      auto committed = battle(shaped_board(shape, seed), shaped_board((shape + 1) % 3, seed + 100));
      long seen = 0;
      auto watched = watched_battle(shaped_board(shape, seed), shaped_board((shape + 1) % 3, seed + 100), seen);
      ASSERT_TRUE(runs_agree(*committed, *watched, "shape " + std::to_string(shape)));
    }
  }
}

}  // namespace
}  // namespace kelvari::testkit
