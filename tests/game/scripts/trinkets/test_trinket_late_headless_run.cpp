// Whole headless runs through the run manager holding the shop-side trinkets
// of tiers 3 to 6 from the start: a restart at every step brings the run back
// exactly as it was, so no reroll bank, rigged roll, incense block, queued
// mythical, disc or mask choice is granted twice or lost.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_invariants.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/headless_run_fixture.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// Gives each seeded run its trinkets, saves it, and then alternates restarts with single steps of
// play until the game stops or the step limit is met. The current run is fetched anew from the
// driver at each step and checked for counts that a double grant would push too high, using held()
// to count copies by id. The tally is judged after each run, and the fixture's collected
// violations once at the end.
int held(const RunData& run, const std::string& id) {
  return static_cast<int>(std::count(run.trinkets().held.begin(), run.trinkets().held.end(), id));
}

class LateTrinketHeadlessRun : public testkit::HeadlessRunTest {};

TEST_F(LateTrinketHeadlessRun, ShopTrinketsSurviveARestartAtEveryStepAndActOnce) {
  struct Holding {
    std::vector<std::string> trinkets;
  };
  const std::vector<Holding> holdings = {
      {{"arcade_coins", "arcade_coins", "rigged_dice", "blue_incense", "upgrade_disc", "mega_upgrade_disc", "grow_lamp",
        "mystic_incense", "vip_pass"}},
      {{"fools_gold", "purple_incense", "rocket_boots", "rainbow_pearl", "mysterious_mask"}},
      {{"echo_bell", "gold_incense", "upgrade_disc", "upgrade_disc", "mystic_incense", "power_bell"}},
  };
  uint64_t seed = 51;
  for (const Holding& h : holdings) {
    ++seed;
    SCOPED_TRACE("seed " + std::to_string(seed));
    unseeded_rng().seed(seed);
    // The seeds used are 52, 53 and 54, so the holdings are played by the random, the greedy and
    // again the random policy.
    const auto policy = make_play_policy(seed % 2 ? "greedy" : "random", seed);
    RunTally tally;
    ASSERT_TRUE(driver->start_run({}).ok());
    {
      const RunRef run = game->manager().data();
      for (const std::string& id : h.trinkets) run->add_trinket(id);
      // The trinkets are added behind the driver's back, so they must be saved before the first
      // step. The first restart reads the run from storage and would otherwise bring it back
      // without them.
      ASSERT_TRUE(game->manager().save_full());
    }
    int rounds_seen = 0, last_round = -1;
    bool mythical_placed = false;
    for (int step_no = 0; step_no < 5000; ++step_no) {
      const DriverStep before = driver->step();
      if (before != DriverStep::BATTLE_OVER && before != DriverStep::RUN_SUMMARY && before != DriverStep::NO_RUN) {
        ASSERT_NO_FATAL_FAILURE(restart_and_compare(before, step_no));
      }
      if (const RunRef run = driver->run()) {
        if (run->current_round != last_round) {
          last_round = run->current_round;
          ++rounds_seen;
        }
        // Queued mythicals never outnumber the incenses held, whatever restarts came between.
        const size_t queued = dict_array(run->blackboard, run_keys::MYSTIC_INCENSE_SPECIES_QUEUE).size();
        EXPECT_LE(static_cast<int>(queued), held(*run, "mystic_incense")) << "step " << step_no;
        // Placement is inferred: the run began with the incense, and it is gone from the held list
        // only once it has been spent.
        mythical_placed = mythical_placed || (held(*run, "mystic_incense") == 0 &&
                                              std::count(h.trinkets.begin(), h.trinkets.end(), "mystic_incense") > 0);
        EXPECT_LE(held(*run, "arcade_coins"), 2);
        if (held(*run, "fools_gold") > 0) {
          EXPECT_EQ(run->get_shop_item_budget(), 0);
        }
      }
      if (!play_one_step(*driver, *policy, tally, false)) break;
    }
    // This also catches a run that used up all 5000 steps without ending.
    EXPECT_TRUE(tally.reached_summary);
    EXPECT_GE(rounds_seen, 3);
    if (std::count(h.trinkets.begin(), h.trinkets.end(), "mystic_incense") > 0) {
      EXPECT_TRUE(mythical_placed);
    }
  }
  EXPECT_EQ(violations, std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvari
