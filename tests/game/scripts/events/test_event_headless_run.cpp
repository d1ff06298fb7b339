// Whole headless runs on the shipped content with the real events and
// potions: the events before rounds 3, 6 and 9 and the second chance are met
// and resolved, potions are brewed and bought, and a restart before every step
// brings the run back exactly as it was saved.

#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_invariants.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/scripts/headless_run_fixture.h"
#include "game/shop/shop_manager.h"
#include "game/shop/shop_potions.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

class EventHeadlessRun : public testkit::HeadlessRunTest {};

TEST_F(EventHeadlessRun, RealEventsAndPotionsSurviveARestartAtEveryStep) {
  std::set<int> event_rounds;
  std::set<std::string> events_met;
  int potions_bought = 0;
  int potions_brewed = 0;
  for (const uint64_t seed : {41u, 42u, 43u, 44u, 45u, 46u}) {
    const char* policy_name = seed % 3 == 0 ? "greedy" : "random";
    SCOPED_TRACE(std::string(policy_name) + " seed " + std::to_string(seed));
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(policy_name, seed);
    RunTally tally;
    ASSERT_TRUE(driver->start_run({}).ok());
    int last_buy_round = -1;
    for (int step_no = 0; step_no < 6000; ++step_no) {
      const DriverStep before = driver->step();
      if (before != DriverStep::BATTLE_OVER && before != DriverStep::RUN_SUMMARY && before != DriverStep::NO_RUN) {
        ASSERT_NO_FATAL_FAILURE(restart_and_compare(before, step_no));
      }
      const RunRef run = driver->run();
      if (before == DriverStep::BATTLE_OVER && run) {
        // A witch's charge for the next shop, so its item slot brews.
        run->blackboard[std::string(run_keys::WITCH_POTION_CHARGES)] = 1;
        game->manager().save_game();
      }
      if (before == DriverStep::EVENT && run) {
        const EventRef ev = driver->event();
        ASSERT_TRUE(ev) << run->pending_event_id;
        events_met.insert(ev->id);
        if (ev->id != "second_chance") event_rounds.insert(run->current_round + 1);
      }
      if (before == DriverStep::SHOP && run && run->current_round != last_buy_round) {
        // The first look at a round's shop buys the brewed potion when there is one.
        last_buy_round = run->current_round;
        if (!driver->shop()) {
          ASSERT_TRUE(driver->open_shop().ok());
        }
        const ShelfContents& shelf = driver->shop()->current_shop_items;
        if (shelf.size() > 4 && PotionPack::is_shelf_potion(shelf[4])) {
          ++potions_brewed;
          if (driver->buy(4).ok()) ++potions_bought;
          continue;
        }
      }
      if (!play_one_step(*driver, *policy, tally, false)) break;
    }
    EXPECT_TRUE(tally.reached_summary);
  }
  EXPECT_TRUE(event_rounds.count(3) && event_rounds.count(6) && event_rounds.count(9))
      << testing::PrintToString(event_rounds);
  EXPECT_TRUE(events_met.count("second_chance")) << testing::PrintToString(events_met);
  EXPECT_GE(events_met.size(), 5u) << testing::PrintToString(events_met);
  EXPECT_GE(potions_brewed, 10);
  EXPECT_GE(potions_bought, 5);
  EXPECT_EQ(violations, std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvari
