// Serving a round from pools in memory: the log names a row of another
// version, endless draws widen to the nearest round (lower first) and keep the
// target round, and rows this build cannot rebuild are passed over at most
// eight times before the draw gives up.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/online/pocketbase_provider.h"
#include "game/run/run_data.h"
#include "game/run/run_seeds.h"

namespace kelvari::online {
namespace {

Dict row(const std::string& user, int round, int version = 28, const char* species = "pebbler") {
  return Dict{{"user_id", user},
              {"round", round},
              {"mmr", 900},
              {"version", version},
              {"set_id", "starter"},
              {"run_id", "run_" + user},
              {"display_name", "Name " + user},
              {"team_data", Dict{{"trainer_id", "youngster_m"},
                                 {"board", Dict::array({Dict{{"species_id", species}, {"level", 1}}})}}}};
}

class ServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services().create<GameDatabase>();
    provider = std::make_unique<PocketbaseProvider>();
    run = RunData::create_new();
    run->seeds().current_seed = 5;
    run->current_wins = 8;
    run->active_set_id = "starter";
  }

  LadderContext context() const {
    LadderContext ctx;
    ctx.balance_version = OpponentLadder::BALANCE_VERSION;
    ctx.user_id = "me";
    ctx.runs_won = 2;
    return ctx;
  }

  LadderPools pools_of(const std::vector<Dict>& rows) const {
    LadderPools p;
    for (const Dict& r : rows) p.casual.push_back(&r);
    return p;
  }

  template <class T>
  static T now(Task<T> task) {
    EXPECT_TRUE(task.done()) << "a draw from memory never waits";
    return task.result();
  }

  std::unique_ptr<PocketbaseProvider> provider;
  std::shared_ptr<RunData> run;
};

TEST_F(ServingTest, CrossPatchRowIsNamedInTheLog) {
  const std::vector<Dict> rows = {row("old_patch", 4, 27)};
  run->current_round = 4;
  LogCapture log;
  const auto enemy = now(provider->_serve_from_pools(pools_of(rows), 4, 4, run, context()));
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "old_patch");
  EXPECT_TRUE(log.contains("Matchmaking (Casual): rung casual_lower_mmr at round 4 (1 candidates) [cross-patch v27]."));
  EXPECT_EQ(run->faced_user_ids, std::vector<std::string>{"old_patch"});
  EXPECT_EQ(enemy->display_name, "Name old_patch");
}

TEST_F(ServingTest, EndlessWidensToTheNearestLowerRoundFirst) {
  const std::vector<Dict> rows = {row("r27", 27), row("r23", 23), row("r30", 30)};
  run->is_endless_mode = true;
  run->current_round = 25;
  LogCapture log;
  const auto enemy = now(provider->_serve_endless_widened(pools_of(rows), 25, run, context()));
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "r23");
  EXPECT_EQ(enemy->current_round, 25);
  EXPECT_TRUE(log.contains("at round 25 (1 candidates) [board from round 23]."));
}

// Newer rows than the client meet an endless run only on the every-version pass, at the target round first.
TEST_F(ServingTest, EndlessEveryVersionPassAtTheTargetRoundComesBeforeWidening) {
  const std::vector<Dict> rows = {row("newer", 25, 31), row("r24", 24)};
  run->is_endless_mode = true;
  run->current_round = 25;
  const auto enemy = now(provider->_serve_endless_widened(pools_of(rows), 25, run, context()));
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "newer");
}

TEST_F(ServingTest, UnrebuildableRowsArePassedOverEightTimesAtMost) {
  std::vector<Dict> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(row("bad" + std::to_string(i), 3, 28, "not_in_this_build"));
  run->current_round = 3;
  LogCapture log;
  EXPECT_FALSE(now(provider->_serve_from_pools(pools_of(rows), 3, 3, run, context())));
  EXPECT_EQ(log.count("it references content this build doesn't have."), 8u);
  EXPECT_TRUE(run->faced_user_ids.empty());

  // One good row among them is found once the bad ones ahead of it are passed over.
  rows.push_back(row("good", 3));
  std::shared_ptr<RunData> enemy;
  for (int64_t seed = 1; seed < 40 && !enemy; ++seed) {
    run->seeds().current_seed = seed;
    enemy = now(provider->_serve_from_pools(pools_of(rows), 3, 3, run, context()));
  }
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->_matched_user_id, "good");
}

}  // namespace
}  // namespace kelvari::online
