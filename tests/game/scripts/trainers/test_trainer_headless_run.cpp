// A headless run for every trainer through the run manager: chosen at the
// start, played over several rounds of buys, merges, battles and events, and
// restarted from its save again and again. A restart must bring the run back
// exactly as it was, so no trainer gift is given twice or lost.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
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

int count_species(const RunData& run, const std::string& id) {
  int n = 0;
  for (const MonsterList* list : {&run.team, &run.bench, &run.overflow})
    for (const MonsterRef& m : *list)
      if (m && m->data && m->data->id == id) ++n;
  return n;
}

// Each broken invariant names the trainer whose run broke it. The trainers are
// played in slices, one case each, so test runs spread them over processes; a
// trainer's seed follows its place in the whole list whatever the slicing.
constexpr int SLICES = 6;
class TrainerHeadlessRun : public testkit::HeadlessRunTest, public ::testing::WithParamInterface<int> {
 public:
  std::string violation_prefix(const RunData& run) const override { return run.trainer_id + " "; }
};

TEST_P(TrainerHeadlessRun, EveryTrainerPlaysSeveralRoundsThroughRestartsWithEachGiftOnce) {
  std::vector<std::string> trainer_ids;
  for (const TrainerRef& t : GameDatabase::get().get_all_trainers()) trainer_ids.push_back(t->id);
  ASSERT_GE(trainer_ids.size(), 27u);
  constexpr int LAST_ROUND = 8;
  for (size_t index = static_cast<size_t>(GetParam()); index < trainer_ids.size(); index += SLICES) {
    const std::string& trainer_id = trainer_ids[index];
    const uint64_t seed = 5201 + index;
    SCOPED_TRACE(trainer_id + ", seed " + std::to_string(seed));
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(seed % 2 ? "greedy" : "random", seed);
    RunTally tally;
    RunStart start;
    start.trainer_id = trainer_id;
    ASSERT_TRUE(driver->start_run(start).ok());
    int last_round = -1, rounds_seen = 0;
    for (int step_no = 0; step_no < 3000; ++step_no) {
      const DriverStep before = driver->step();
      if (step_no % 4 == 0 && before != DriverStep::BATTLE_OVER && before != DriverStep::RUN_SUMMARY &&
          before != DriverStep::NO_RUN) {
        ASSERT_NO_FATAL_FAILURE(restart_and_compare(before, step_no));
      }
      const RunRef run = driver->run();
      if (run) {
        if (run->current_round != last_round) {
          last_round = run->current_round;
          ++rounds_seen;
        }
        EXPECT_EQ(run->trainer_id, trainer_id);
        // What a trainer gives once never shows twice.
        const int once =
            trainer_id == "mysterious_trainer" ? count_species(*run, "missing_no")
            : trainer_id == "egg_breeder"      ? count_species(*run, "purple_egg")
            : trainer_id == "gentleman"
                ? static_cast<int>(std::count(run->trinkets().held.begin(), run->trinkets().held.end(), "vip_pass"))
                : 0;
        EXPECT_LE(once, 1) << "step " << step_no;
        if (run->current_round > LAST_ROUND) break;
      }
      if (!play_one_step(*driver, *policy, tally, false)) break;
    }
    EXPECT_GE(rounds_seen, 3);
    EXPECT_GE(tally.wins + tally.losses, 2);
    if (game->manager().data()) game->manager().end_run();
    driver.reset();
    make_driver();
  }
  EXPECT_EQ(violations, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Slices, TrainerHeadlessRun, ::testing::Range(0, SLICES));

}  // namespace
}  // namespace kelvari
