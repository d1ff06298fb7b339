// Whole headless runs through the run manager on the shipped content, now that
// merges and gift items hand out real trinkets: a restart at every step brings
// the run back exactly as it was, so no grant is lost or given twice, and each
// gift taken adds the chosen trinket once (plus the copies a copier adds).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_invariants.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/headless_run_fixture.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

size_t copies_of(const RunData& run, const std::string& id) {
  return static_cast<size_t>(std::count(run.trinkets().held.begin(), run.trinkets().held.end(), id) +
                             std::count(run.trinkets().used.begin(), run.trinkets().used.end(), id));
}

class TrinketHeadlessRun : public testkit::HeadlessRunTest {};

TEST_F(TrinketHeadlessRun, GiftsLandOnceAndSurviveARestartAtEveryStep) {
  int gifts = 0;
  std::set<std::string> ever_held;
  for (const uint64_t seed : {31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u, 40u}) {
    const char* policy_name = seed % 2 ? "greedy" : "random";
    SCOPED_TRACE(std::string(policy_name) + " seed " + std::to_string(seed));
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(policy_name, seed);
    RunTally tally;
    ASSERT_TRUE(driver->start_run({}).ok());
    for (int step_no = 0; step_no < 5000; ++step_no) {
      const DriverStep before = driver->step();
      if (before != DriverStep::BATTLE_OVER && before != DriverStep::RUN_SUMMARY && before != DriverStep::NO_RUN) {
        ASSERT_NO_FATAL_FAILURE(restart_and_compare(before, step_no));
      }
      if (before == DriverStep::TRINKET_SELECT) {
        const RunRef run = driver->run();
        const std::vector<std::string> options_offered = driver->trinket_options();
        ASSERT_FALSE(options_offered.empty());
        std::map<std::string, size_t> counts;
        for (const std::string& id : options_offered) counts[id] = copies_of(*run, id);
        const size_t held_before = run->trinkets().held.size() + run->trinkets().used.size();
        if (!play_one_step(*driver, *policy, tally, false)) break;
        const RunRef after = driver->run();
        const size_t held_after = after->trinkets().held.size() + after->trinkets().used.size();
        EXPECT_GE(held_after, held_before + 1) << "step " << step_no;
        EXPECT_LE(held_after, held_before + options_offered.size() * 3) << "step " << step_no;
        bool one_landed = false;
        for (const auto& [id, count] : counts) one_landed = one_landed || copies_of(*after, id) > count;
        EXPECT_TRUE(one_landed) << "step " << step_no;
        ++gifts;
        for (const std::string& id : after->trinkets().held) ever_held.insert(id);
        continue;
      }
      if (!play_one_step(*driver, *policy, tally, false)) break;
    }
    EXPECT_TRUE(tally.reached_summary);
  }
  EXPECT_GE(gifts, 3);
  EXPECT_GE(ever_held.size(), 3u) << testing::PrintToString(ever_held);
  EXPECT_EQ(violations, std::vector<std::string>{});
}

}  // namespace
}  // namespace kelvari
