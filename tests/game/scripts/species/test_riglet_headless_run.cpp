// riglet through a whole round of the run manager, headless: it fights, eats
// its neighbour when the next shop opens, and a restart of the game reads it
// back from the save as rigalord with its meal.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"

namespace kelvari {
namespace {

TEST(RigletHeadlessRun, FightsDevoursAtTheNextShopAndReloadsAsRigalord) {
  LogCapture quiet;
  HeadlessGame game;
  ASSERT_TRUE(game.content_loaded());
  game.set_opponent_team_cap(1);
  auto driver = std::make_unique<RoundDriver>(game.manager());
  ASSERT_TRUE(driver->start_run({}).ok());
  if (driver->step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver->choose_trainer(0).ok());
  }
  ASSERT_TRUE(driver->open_shop().ok());

  RunManager& rm = game.manager();
  RunData& run = *rm.data();
  const GameDatabase& db = GameDatabase::get();
  for (MonsterRef& m : run.team) m = nullptr;
  for (MonsterRef& m : run.bench) m = nullptr;
  const MonsterRef riglet = MonsterInstance::create(db.get_species_by_id("riglet"));
  const MonsterRef meal = MonsterInstance::create(db.get_species_by_id("pylong"));
  run.team[1] = riglet;
  run.team[0] = meal;
  rm._update_monster_indices();

  ASSERT_TRUE(driver->begin_battle().ok());
  ASSERT_TRUE(driver->finish_battle().ok());
  for (int guard = 0; guard < 10 && driver->step() != DriverStep::SHOP; ++guard) {
    if (driver->step() == DriverStep::TRINKET_SELECT) driver->choose_trinket(0);
    if (driver->step() == DriverStep::EVENT) driver->choose_event(0);
    if (driver->step() == DriverStep::MASK_SELECT) driver->choose_mask(0);
  }
  ASSERT_EQ(driver->step(), DriverStep::SHOP);
  const RunRef after = driver->run();
  ASSERT_TRUE(after);
  // The committed battle's copy is the live run now; find riglet's creature in it.
  ASSERT_TRUE(after->team[1]);
  EXPECT_TRUE(dict_bool(after->team[1]->blackboard, "devour_pending", false));
  ASSERT_TRUE(driver->open_shop().ok());
  driver->settle();
  ASSERT_TRUE(after->team[1]);
  EXPECT_EQ(after->team[1]->data->id, "rigalord");
  EXPECT_FALSE(after->team[0]);

  driver.reset();
  ASSERT_TRUE(game.restart());
  RoundDriver again(game.manager());
  again.resume();
  const RunRef loaded = again.run();
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->team[1]);
  EXPECT_EQ(loaded->team[1]->data->id, "rigalord");
  EXPECT_EQ(dict_str(loaded->team[1]->blackboard, "devoured_species_id"), "pylong");
  EXPECT_FALSE(dict_has(loaded->team[1]->blackboard, "devour_pending"));
}

}  // namespace
}  // namespace kelvari
