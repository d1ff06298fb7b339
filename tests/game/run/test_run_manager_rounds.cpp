// New runs, round starts and ends, the round's income and the forecast.

#include "game/database/game_database.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rmtest {
namespace {

using Rounds = RunManagerTest;

TEST(RoundIncome, GrowsByFiveUpToRoundSixteen) {
  // Income is 30 + 5 * (round - 1), so round 10 pays 30 + 45 = 75. Round 16 reaches 105, and the
  // rows for 17 and 40 pin that it stays there.
  const std::pair<int, int> table[] = {{1, 30}, {2, 35}, {10, 75}, {15, 100}, {16, 105}, {17, 105}, {40, 105}};
  for (const auto& [round, gold] : table) EXPECT_EQ(RunManager::round_base_income(round), gold) << round;
}

TEST_F(Rounds, TheScriptedFirstRunIsACasualStarterRunOfANewPlayer) {
  struct Case {
    bool ranked;
    const char* set;
    int games;
    bool has_profile;
    bool curated;
  };
  // The first case meets every condition. Each later one breaks a single condition: the set, the
  // casual mode, the zero games played, or the presence of a profile.
  for (const Case c : {Case{false, "starter", 0, true, true}, Case{false, "other", 0, true, false},
                       Case{true, "starter", 0, true, false}, Case{false, "starter", 1, true, false},
                       Case{false, "starter", 0, false, false}}) {
    // Each case needs its own services. manager() has to follow at once, because _rm still points
    // to the manager of the previous case until it is replaced.
    SetUp();
    manager();
    if (c.has_profile)
      _user->summary->games_played = c.games;
    else
      _user->summary.reset();
    _rm->start_new_run(c.ranked, c.set);
    const RunData& run = *_rm->data();
    EXPECT_EQ(run.is_curated_run, c.curated) << c.set << " ranked " << c.ranked << " games " << c.games;
    EXPECT_EQ(run.pending_curated_shelves.size(), c.curated ? 4u : 0u);
    EXPECT_EQ(run.is_ranked, c.ranked);
  }
}

TEST_F(Rounds, ANewRunStartsFreshAndSaved) {
  RunData& run = started();
  // A new run waits at round 0 with its first round due; start_round_logic() is what moves it to
  // round 1 and pays income.
  EXPECT_EQ(run.current_round, 0);
  EXPECT_EQ(run.shop_rank.get(), 0);
  EXPECT_EQ(run.vitals().lives, RunVitals::STARTING_LIVES);
  EXPECT_TRUE(run.pending_round_start);
  EXPECT_FALSE(run.offline_origin);
  EXPECT_EQ(_provider->session_claims, 1);
  EXPECT_EQ(_store->writes, 1);
  EXPECT_EQ(dict_str(_store->stored, "run_id", ""), run.run_id);
  ASSERT_EQ(_cache->refreshed.size(), 1u);
  EXPECT_EQ(_cache->refreshed[0], std::vector<std::string>{"boot:starter:1000"});
  EXPECT_EQ(_cache->warmed.size(), 1u);
}

TEST_F(Rounds, AnUnknownSetFallsBackToStarter) {
  manager();
  // The capture has to exist before the call whose message it should catch.
  LogCapture log;
  _rm->start_new_run(false, "nowhere");
  EXPECT_EQ(_rm->data()->active_set_id, "starter");
  EXPECT_TRUE(log.contains("start_new_run: unknown set 'nowhere' — falling back to starter."));
}

TEST_F(Rounds, ARunStartedOfflineIsBegunOfflineAndClaimsNothing) {
  manager();
  // The switch comes before started(), which reuses this manager, so the run is offline from its
  // very beginning and not an online run that lost its connection.
  _rm->set_session_online(false);
  RunData& run = started();
  EXPECT_TRUE(run.offline_origin);
  EXPECT_TRUE(_rm->cloud_writes_blocked());
  EXPECT_EQ(_provider->session_claims, 0);
  EXPECT_TRUE(_provider->saved_run_ids.empty());
  EXPECT_TRUE(_cache->refreshed.empty());
  _rm->start_round_logic();
  EXPECT_EQ(run.offline_trail.size(), 1u);
}

TEST_F(Rounds, RoundStartPaysIncomeOnceAndResetsTheRoundKeys) {
  RunData& run = started();
  // Leftovers of an earlier round are planted so the checks below can tell keys that are reset to
  // a value from keys that are removed.
  run.blackboard["items_bought_this_round"] = 4;
  run.blackboard["bonus_start_of_battle_repeats"] = 2;
  run.blackboard["last_shop_item_ids"] = Dict::array({"cake"});
  std::vector<int> golds;
  _rm->gold_updated.connect([&](int g) { golds.push_back(g); });
  _rm->start_round_logic();
  // The first call clears pending_round_start, so this second one must change nothing: the round
  // stays 1 and gold_updated fires a single time.
  _rm->start_round_logic();
  EXPECT_EQ(run.current_round, 1);
  EXPECT_EQ(run.shop_rank.get(), 1);
  EXPECT_EQ(run.gold, 30);
  EXPECT_EQ(golds, std::vector<int>{30});
  EXPECT_FALSE(run.pending_round_start);
  const Dict& bb = run.blackboard;
  EXPECT_EQ(dict_int(bb, "items_bought_this_round", -1), 0);
  EXPECT_EQ(dict_int(bb, "max_items_per_round", -1), 1);
  EXPECT_EQ(dict_int(bb, "round_action_seq", -1), 0);
  EXPECT_TRUE(bb.at("spawned_unique_items").empty());
  EXPECT_FALSE(bb.contains("bonus_start_of_battle_repeats"));
  EXPECT_FALSE(bb.contains("last_shop_item_ids"));
  EXPECT_FALSE(dict_bool(bb, "refill_frozen_shop", true));

  // Marking a round as due again lets the next call through. Round 2 pays 35 on top of the 30
  // still held, which gives 65.
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(run.gold, 65);
}

TEST_F(Rounds, AnUnsaltedRoundIsLogged) {
  RunData& run = started();
  // The salt held belongs to another key than the one round 1 asks for, so the round is seeded
  // without it and the message names the held key.
  run.seeds().round_salt_for = "held_key";
  LogCapture log;
  _rm->start_round_logic();
  EXPECT_TRUE(log.contains("RoundSalt: round 1 seeded without a salt (held 'held_key')"));
}

// Builds a one-creature shelf for every key, so tests can see which key served.
class ShelfRules : public CuratedRunRules {
 public:
  ShelfContents build_shelf(const std::string&, const std::string& key) const override {
    if (key == "r3") return {};
    return {ShelfContent{MonsterInstance::create(GameDatabase::get().get_species_by_id("pebbler"))},
            ShelfContent{std::monostate{}}};
  }
};

// Four shelves are queued. Rounds 1 to 3 take one each, the last waits through rounds 4 to 6 and
// is served in round 7. Round 3 uses up its entry although r3 builds nothing. The item budget is 0
// in rounds 1 and 2 only, so the shelf of round 7 does not hide items.
TEST_F(Rounds, TheScriptedRunServesItsShelvesOnScheduleAndHidesItems) {
  manager(std::make_shared<ShelfRules>());
  RunData& run = started(0);
  ASSERT_TRUE(run.is_curated_run);
  std::vector<size_t> queue_left;
  std::vector<size_t> shelf_sizes;
  std::vector<int64_t> budgets;
  for (int round = 1; round <= 7; ++round) {
    if (round == 5) run.is_shop_frozen_next_round = true;
    // No battle is played between the rounds, so the loop itself marks each next round as due;
    // otherwise start_round_logic() would do nothing after the first pass.
    run.pending_round_start = true;
    _rm->start_round_logic();
    queue_left.push_back(run.pending_curated_shelves.size());
    shelf_sizes.push_back(run.shop_content.size());
    budgets.push_back(dict_int(run.blackboard, "max_items_per_round", -1));
    if (round != 4) run.shop_content.clear();
  }
  EXPECT_EQ(queue_left, (std::vector<size_t>{3, 2, 1, 1, 1, 1, 0}));
  // r3 builds nothing, so round 3 rolls a normal shelf; round 5 keeps round 4's.
  EXPECT_EQ(shelf_sizes, (std::vector<size_t>{2, 2, 0, 0, 0, 0, 2}));
  EXPECT_EQ(budgets, (std::vector<int64_t>{0, 0, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(dict_bool(run.blackboard, "refill_frozen_shop", false) == false);
}

TEST_F(Rounds, AFrozenShelfSurvivesAndIsRefilled) {
  RunData& run = started();
  _rm->start_round_logic();
  run.shop_content = {ShelfContent{monster("joltail")}};
  run.is_shop_frozen_next_round = true;
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(run.shop_content.size(), 1u);
  // The freeze is used up by the round start that honours it, so it covers one round.
  // refill_frozen_shop is then true, while an ordinary round start leaves it false.
  EXPECT_FALSE(run.is_shop_frozen_next_round);
  EXPECT_TRUE(dict_bool(run.blackboard, "refill_frozen_shop", false));
}

TEST_F(Rounds, ForecastReadsTheNextRoundAndThePassives) {
  manager();
  // Without a run there is nothing to forecast, and the answer is 0.
  EXPECT_EQ(_rm->predicted_round_income(), 0);
  RunData& run = started();
  run.equip_trainer("tr_piggy");
  _rm->start_round_logic();
  _rm->set_gold(50);
  // Ending the round records the 50 gold as the interest base. The round is still 1, so the
  // forecast takes round 2's income of 35, and the passive adds 50 / 10 = 5, for 40 in total.
  _rm->end_round_logic();
  EXPECT_EQ(run.get_round_end_interest_base(), 50);
  EXPECT_EQ(_rm->predicted_base_income(), 35);
  EXPECT_EQ(_rm->predicted_bonus_income(), 5);
  EXPECT_EQ(_rm->predicted_round_income(), 40);
}

}  // namespace
}  // namespace kelvari::rmtest
