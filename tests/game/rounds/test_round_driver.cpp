// Whole runs with the shipped content through the round driver: both ways a
// run ends, endless mode, the scripted first run, a restart at every step,
// and refusals that leave the run exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/endless_mode.h"
#include "game/run/run_invariants.h"
#include "game/run/run_manager.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/temp_dir.h"

namespace kelvari {
namespace {

// A headless game and a driver whose every action is checked against the
// run's invariants.
class DriverTest : public ::testing::Test {
 protected:
  // A test may call this again to start over. The old driver is dropped before the old game
  // because it was built on that game's run manager, and the new driver is made only once the
  // content has loaded.
  void make(HeadlessGameOptions options = {}) {
    driver_.reset();
    game_.reset();
    game_ = std::make_unique<HeadlessGame>(std::move(options));
    ASSERT_TRUE(game_->content_loaded());
    make_driver();
  }
  void make_driver() {
    // The hook looks up driver_ at each call instead of holding a pointer, so it does nothing
    // while no driver is set or no run is there. Broken rules are collected with the action's name
    // instead of failing on the spot, and the tests compare the whole list with an empty one at
    // their end.
    RoundDriverOptions options;
    options.after_action = [this](std::string_view action, const DriverResult&) {
      const RunRef run = driver_ ? driver_->run() : nullptr;
      if (!run) return;
      for (const std::string& broken : check_run_invariants(*run))
        violations_.push_back(std::string(action) + ": " + broken);
    };
    // Copied into the options here, so a test that wants its own clock must set clock_ before it
    // calls make().
    options.clock = clock_;
    driver_ = std::make_unique<RoundDriver>(game_->manager(), options);
  }
  // Ends the driver while violations_ and clock_ still exist. Left to the destructor, members go
  // in reverse order of declaration, so both would be gone before the driver whose hook refers to
  // this fixture.
  void TearDown() override {
    driver_.reset();
    game_.reset();
  }
  // One seed goes to both the shared generator and the policy, so a run does not depend on what
  // earlier runs or tests have drawn.
  RunTally play(const std::string& policy_name, uint64_t seed, PlayRunOptions options = {}) {
    unseeded_rng().seed(seed);
    const auto policy = make_play_policy(policy_name, seed);
    return play_whole_run(*driver_, *policy, options);
  }

  // Declared first and therefore destroyed last, after the game and the driver.
  LogCapture quiet_;
  std::unique_ptr<HeadlessGame> game_;
  std::unique_ptr<RoundDriver> driver_;
  // make() does not clear this, so a test that builds several games can check once at the end for
  // all of them.
  std::vector<std::string> violations_;
  // Read by the hook of the pool test alone: true while the run that fills the pool is played,
  // false while the second run draws from it.
  bool recording_ = false;
  std::function<double()> clock_;  // unset: the wall clock
};

// Plays fixed pairs of policy and seed against full or empty opponent teams, then checks the
// tally, the finished run and the state left behind against each other.
TEST_F(DriverTest, WholeRunsEndBothWays) {
  make();
  // EITHER leaves the outcome open: such a case still has to satisfy the relation between lives
  // and wins below, but does not pin which way it goes.
  enum class End { LIVES, WINS, EITHER };
  struct Case {
    const char* policy;
    uint64_t seed;
    int team_cap;  // of the opponents
    End end;
  };
  const std::vector<Case> cases = {
      {"random", 8, OfflineOpponents::MAX_TEAM, End::LIVES},
      {"random", 2, 0, End::WINS},  // walkovers: the run reaches its win target
      {"greedy", 3, OfflineOpponents::MAX_TEAM, End::EITHER},
      {"greedy", 4, 0, End::WINS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.policy) + " seed " + std::to_string(c.seed));
    // All cases share one game, so each sets its own cap; otherwise the cap of the case before
    // would still apply.
    game_->set_opponent_team_cap(c.team_cap);
    RunRef finished;
    PlayRunOptions options;
    // The manager has no run left once play() returns, as the end of this loop checks, so the
    // reference is taken while the summary step is up. Returning true lets the run go on.
    options.before_step = [&](RoundDriver& d, int) {
      if (d.step() == DriverStep::RUN_SUMMARY) finished = d.run();
      return true;
    };
    const RunTally t = play(c.policy, c.seed, options);
    EXPECT_TRUE(t.reached_summary);
    ASSERT_TRUE(finished);
    // A round is either won or lost; a third outcome would break this sum.
    EXPECT_EQ(t.wins + t.losses, t.rounds);
    EXPECT_EQ(finished->current_wins, t.wins);
    // Lives left at the summary are what tells a won run from a lost one.
    const bool won = finished->vitals().lives > 0;
    if (c.end != End::EITHER) {
      EXPECT_EQ(won, c.end == End::WINS);
    }
    // A won run stops exactly at the target, never past it, and a lost run must have stayed below
    // it.
    if (won) {
      EXPECT_EQ(t.wins, RunManager::WIN_TARGET);
    } else {
      EXPECT_LT(t.wins, RunManager::WIN_TARGET);
    }
    EXPECT_EQ(driver_->step(), DriverStep::NO_RUN);
    EXPECT_EQ(game_->manager().data(), nullptr);
  }
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// An empty place gives an empty string instead of being skipped, so two lists are equal only if
// the same species stand in the same places.
std::vector<std::string> team_ids(const RunData& run) {
  std::vector<std::string> ids;
  for (const MonsterRef& m : run.team) ids.push_back(m && m->data ? m->data->id : "");
  return ids;
}

// The draw is a task that has to be finished as soon as the call returns. If it is not, the
// expectation fails and null comes back, since there would be no result to read.
RunRef drawn(OfflineOpponents& opponents, int round, const RunRef& run) {
  Task<RunRef> draw = opponents.get_enemy_run_data(round, run);
  EXPECT_TRUE(draw.done());
  return draw.done() ? draw.result() : nullptr;
}

// Fills one set and round of the pool, then draws for that pair, for another round of the same set
// and for another set at the same round. Only the first may be served from the pool.
TEST_F(DriverTest, APooledRoundServesBoardsOfPlayedRunsAndOtherRoundsABuiltOne) {
  make();
  OfflineOpponents& opponents = game_->opponents();
  // Two boards of round 4 in the starter set, told apart by their size.
  for (const int cap : {1, 3}) {
    RunRef board = OfflineOpponents::build_board(4, "starter", 100 + cap, cap);
    // A marker that must not come back: a served board has to carry another name than the one it
    // was stored with.
    board->display_name = "the player who fielded it";
    opponents.add_pool_board(*board);
  }
  ASSERT_EQ(opponents.pool_boards("starter", 4), 2u);
  EXPECT_EQ(opponents.pool_boards("starter", 5), 0u);
  EXPECT_EQ(opponents.pool_boards("harune", 4), 0u);

  // Team places can be null, so the size of a board is the number of places that are set, not the
  // length of the vector.
  const auto filled = [](const RunData& run) {
    return std::count_if(run.team.begin(), run.team.end(), [](const MonsterRef& m) { return m != nullptr; });
  };
  struct Case {
    const char* set;
    int round;
    bool pooled;
  };
  for (const Case c : {Case{"starter", 4, true}, Case{"starter", 5, false}, Case{"harune", 4, false}}) {
    SCOPED_TRACE(std::string(c.set) + " round " + std::to_string(c.round));
    RunRef run = RunData::create_new();
    run->active_set_id = c.set;
    // The same seed is passed to build_board below, which lets a draw outside the pool be compared
    // with a board built directly.
    run->seeds().current_seed = 77;
    // The counter runs on over all cases, so only its change during this draw is checked.
    const int served_before = opponents.pool_draws;
    const RunRef first = drawn(opponents, c.round, run);
    ASSERT_TRUE(first);
    EXPECT_EQ(opponents.pool_draws - served_before, c.pooled ? 1 : 0);
    EXPECT_NE(first->display_name, "the player who fielded it") << "an opponent is named for the player who meets it";
    if (c.pooled) {
      // Either board may come first; which one the seed picks is not fixed here.
      EXPECT_TRUE(filled(*first) == 1 || filled(*first) == 3);
      // A redraw of the same round (the mythical reroll) takes the other board.
      const RunRef again = drawn(opponents, c.round, run);
      // The boards hold 1 and 3 creatures, so two different ones add up to 4, while the same one
      // twice would give 2 or 6.
      EXPECT_EQ(filled(*first) + filled(*again), 4);
    } else {
      EXPECT_EQ(team_ids(*first), team_ids(*OfflineOpponents::build_board(c.round, c.set, 77)));
    }
  }
  // A run of another seed draws as its seed says, the same board every time.
  RunRef other = RunData::create_new();
  // Two separate runs share seed 78. The round 5 draw made between their round 4 draws shows that
  // the result follows the run's seed and round, not the number of draws made before.
  other->seeds().current_seed = 78;
  RunRef other_again = RunData::create_new();
  other_again->seeds().current_seed = 78;
  const RunRef a = drawn(opponents, 4, other);
  drawn(opponents, 5, other);
  EXPECT_EQ(team_ids(*a), team_ids(*drawn(opponents, 4, other_again)));
}

// A greedy run first stores its own board at each battle it begins; a random run then plays with
// that pool in place.
TEST_F(DriverTest, RunsAgainstAPoolOfPlayedBoardsMeetThoseBoards) {
  make();
  // The driver from make() has the plain hook, so it is replaced by one whose hook also records
  // boards.
  driver_.reset();
  RoundDriverOptions options;
  options.after_action = [this](std::string_view action, const DriverResult& result) {
    if (const RunRef run = driver_ ? driver_->run() : nullptr) {
      for (const std::string& broken : check_run_invariants(*run))
        violations_.push_back(std::string(action) + ": " + broken);
      // A refused begin_battle is no played board, so it is not recorded. The invariants are
      // checked in both runs, recording or not.
      if (action == "begin_battle" && result.ok() && recording_) game_->opponents().add_pool_board(*run);
    }
  };
  driver_ = std::make_unique<RoundDriver>(game_->manager(), options);
  recording_ = true;
  const RunTally pool = play("greedy", 11);
  // Switched off before the second run, so that run cannot add its own boards to the pool it draws
  // from.
  recording_ = false;
  // The pool must cover several rounds, or the second run could pass without ever meeting a stored
  // board.
  ASSERT_GT(pool.rounds, 3);
  const RunTally t = play("random", 12);
  EXPECT_TRUE(t.reached_summary);
  EXPECT_GT(game_->opponents().pool_draws, 0);
  // Draws and misses are counted over both runs while t.rounds covers the second alone, so the sum
  // may be larger but not smaller.
  EXPECT_GE(game_->opponents().pool_draws + game_->opponents().pool_misses, t.rounds)
      << "every round draws, from the pool where it holds the round";
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// With the opponents' cap at 0, as in the winning cases above, the run is not cut short by defeats
// and can reach the last endless round.
TEST_F(DriverTest, EndlessModeRunsToItsLastRound) {
  make();
  game_->set_opponent_team_cap(0);
  PlayRunOptions options;
  options.continue_endless = true;
  RunRef finished;
  options.before_step = [&](RoundDriver& d, int) {
    // Overwritten whenever the summary step comes up, so the run seen last is the one checked.
    if (d.step() == DriverStep::RUN_SUMMARY) finished = d.run();
    return true;
  };
  const RunTally t = play("greedy", 7, options);
  EXPECT_TRUE(t.endless);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->is_endless_mode);
  EXPECT_EQ(finished->current_round, EndlessMode::END_ROUND);
  // The rounds before endless mode count too: the tally has to match the run's own round number.
  EXPECT_EQ(t.rounds, EndlessMode::END_ROUND);
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

TEST_F(DriverTest, TheScriptedFirstRunPlaysThrough) {
  HeadlessGameOptions options;
  // Starts from a profile without a played game; the check after the run expects this to have
  // become 1.
  options.games_played = 0;
  make(options);
  bool curated = false;
  PlayRunOptions run_options;
  run_options.start.trainer_id = "";
  run_options.before_step = [&](RoundDriver& d, int) {
    // The flag is latched while the run is alive, because the run can no longer be asked once
    // play() has returned.
    if (const RunRef run = d.run(); run && run->is_curated_run) curated = true;
    return true;
  };
  const RunTally t = play("greedy", 11, run_options);
  EXPECT_TRUE(curated);
  EXPECT_TRUE(t.reached_summary);
  EXPECT_GT(t.purchases, 0);
  EXPECT_EQ(game_->profile().summary.games_played, 1);
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// A restart between any two steps (the process gone, a new run manager
// reading the save from disk) lands on the same step with the same run, and
// the run still plays to its end.
TEST_F(DriverTest, ARestartAtEveryStepChangesNothing) {
  // The save needs a real folder here, since each restart reads the run back from disk.
  testkit::TempDir dir;
  HeadlessGameOptions options;
  options.save_folder = dir.path();
  make(options);
  for (const char* policy_name : {"random", "greedy"}) {
    SCOPED_TRACE(policy_name);
    // The test takes the steps itself instead of going through play(), so it has to seed the
    // generator and the policy as play() does.
    unseeded_rng().seed(21);
    const auto policy = make_play_policy(policy_name, 21);
    RunTally tally;
    ASSERT_TRUE(driver_->start_run({}).ok());
    int restarts = 0;
    // Notes the step and the save, drops driver and game state, resumes from disk and compares.
    // The failed checks inside leave only this lambda, which is why its callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto restart = [&](int step_no) {
      const DriverStep before = driver_->step();
      // Has to be taken before the restart: it is the live run's state, and the old manager's run
      // cannot be read afterwards.
      const Dict saved = comparable_save(*game_->manager().data());
      driver_.reset();
      ASSERT_TRUE(game_->restart()) << "step " << step_no;
      // The driver must be built anew because it has to be tied to the manager that the restart
      // put in place.
      make_driver();
      const DriverStep after = driver_->resume();
      ++restarts;
      ASSERT_EQ(driver_step_name(after), driver_step_name(before)) << "step " << step_no;
      ASSERT_EQ(comparable_save(*game_->manager().data()).dump(), saved.dump())
          << "step " << step_no << " at " << driver_step_name(before);
    };
    // The bound keeps a run that never ends from hanging the test; reached_summary then stays
    // false and the check after the loop fails.
    for (int step_no = 0; step_no < 5000; ++step_no) {
      const DriverStep before = driver_->step();
      // Watching a battle and the summary live only on screen.
      if (before != DriverStep::BATTLE_OVER && before != DriverStep::RUN_SUMMARY && before != DriverStep::NO_RUN) {
        ASSERT_NO_FATAL_FAILURE(restart(step_no));
      }
      // Quitting with the shop open: the round has begun, and the shelf and
      // the round's income come back as they were.
      if (before == DriverStep::SHOP && driver_->open_shop().ok() && driver_->step() == DriverStep::SHOP) {
        // A second restart in the same pass, now with the shop open. The step is asked again after
        // open_shop() because only a run still at the shop belongs to this case.
        ASSERT_NO_FATAL_FAILURE(restart(step_no));
      }
      // The policy and the tally live outside the driver, so they carry on across the restarts.
      // False means there is nothing more to play.
      if (!play_one_step(*driver_, *policy, tally, false)) break;
    }
    EXPECT_TRUE(tally.reached_summary);
    // Guards against a loop that passes because it hardly ever restarted.
    EXPECT_GT(restarts, 10);
  }
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// Every refusal answers at once and leaves the run as it was.
TEST_F(DriverTest, RefusalsChangeNothing) {
  make();
  RoundDriver& d = *driver_;
  using Action = std::function<DriverResult()>;
  struct Case {
    const char* name;
    Action action;
    std::string_view reason;
  };
  // Takes the run as a dictionary and the step before each action and compares both afterwards, so
  // a refusal that spends gold or moves a creature is caught even if its reason is right. Without
  // a run, only the reason and the step can be compared.
  auto expect_refusals = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const RunRef run = d.run();
      const Dict before = run ? run->to_dictionary() : Dict();
      const DriverStep step = d.step();
      const DriverResult r = c.action();
      EXPECT_EQ(r.reason, c.reason) << c.name;
      EXPECT_EQ(d.step(), step) << c.name;
      if (run) {
        EXPECT_EQ(run->to_dictionary(), before) << c.name;
      }
    }
  };
  const std::string_view WRONG = RoundDriver::WRONG_STEP;
  const std::string_view BAD = RoundDriver::BAD_INDEX;
  expect_refusals({
      {"buy without a run", [&] { return d.buy(0); }, WRONG},
      {"battle without a run", [&] { return d.begin_battle(); }, WRONG},
      {"close a summary that is not shown", [&] { return d.close_summary(); }, WRONG},
  });

  ASSERT_TRUE(d.start_run({}).ok());
  // Content without trainers goes straight to the shop.
  if (d.step() == DriverStep::TRAINER_SELECT) {
    // The offer must have something in it, or choose_trainer(0) further down would have no valid
    // index.
    ASSERT_FALSE(d.trainer_options().empty());
    expect_refusals({
        {"a second start", [&] { return d.start_run({}); }, WRONG},
        {"trainer -1", [&] { return d.choose_trainer(-1); }, BAD},
        {"trainer past the offer", [&] { return d.choose_trainer(RoundDriver::TRAINER_CHOICES); }, BAD},
        {"shop before the trainer", [&] { return d.open_shop(); }, WRONG},
        {"event in the trainer pick", [&] { return d.choose_event(0); }, WRONG},
        {"trinket in the trainer pick", [&] { return d.choose_trinket(0); }, WRONG},
        {"finish a battle never fought", [&] { return d.finish_battle(); }, WRONG},
    });
    ASSERT_TRUE(d.choose_trainer(0).ok());
  } else {
    expect_refusals({
        {"a second start", [&] { return d.start_run({}); }, WRONG},
        {"a trainer nobody offered", [&] { return d.choose_trainer(0); }, WRONG},
    });
  }
  ASSERT_EQ(d.step(), DriverStep::SHOP);
  expect_refusals({
      {"buy before the shop opens", [&] { return d.buy(0); }, WRONG},
      {"battle before the shop opens", [&] { return d.begin_battle(); }, WRONG},
  });
  ASSERT_TRUE(d.open_shop().ok());
  ASSERT_TRUE(d.shop_open());
  // Some trainers start the run with a creature on the team.
  int empty = -1;
  // Finds the first empty team place; the refusals below need one that is sure to hold nothing.
  for (int i = 0; i < RunData::TEAM_SIZE && empty < 0; ++i)
    if (!d.run()->team[static_cast<size_t>(i)]) empty = i;
  ASSERT_GE(empty, 0);
  // Sizes used as an index are the first value past the end. The order of checks shows too: a swap
  // from an empty place into the overflow is refused for its zone, not for the empty place, so
  // zones are looked at first.
  expect_refusals({
      {"slot -1", [&] { return d.buy(-1); }, BAD},
      {"slot 5", [&] { return d.buy(ShopManager::TOTAL_SLOTS); }, BAD},
      {"team place 6", [&] { return d.buy_to(0, "team", RunData::TEAM_SIZE); }, BAD},
      {"bench place -1", [&] { return d.buy_to(0, "bench", -1); }, BAD},
      {"a zone that is none", [&] { return d.buy_to(0, "attic", 0); }, RoundDriver::BAD_ZONE},
      {"buy into the overflow", [&] { return d.buy_to(0, "overflow", 0); }, RoundDriver::BAD_ZONE},
      {"sell an empty place", [&] { return d.sell("team", empty); }, RoundDriver::EMPTY_PLACE},
      {"sell bench 4", [&] { return d.sell("bench", RunData::BENCH_SIZE); }, BAD},
      {"swap from an empty place", [&] { return d.swap("team", empty, "bench", 0); }, RoundDriver::EMPTY_PLACE},
      {"swap into the overflow", [&] { return d.swap("team", empty, "overflow", 0); }, RoundDriver::BAD_ZONE},
      {"place from an empty overflow", [&] { return d.place(0, "team", 0); }, BAD},
      {"event in the shop", [&] { return d.choose_event(0); }, WRONG},
      {"trinket in the shop", [&] { return d.choose_trinket(0); }, WRONG},
      {"mask in the shop", [&] { return d.choose_mask(0); }, WRONG},
      {"endless from the shop", [&] { return d.continue_endless(); }, WRONG},
      {"finish a battle never fought", [&] { return d.finish_battle(); }, WRONG},
      {"slices of no battle", [&] { return d.advance_battle(10); }, WRONG},
  });

  // Gold runs out: the shop's own refusal comes back as the reason.
  game_->manager().set_gold(0);
  // Some trainers make the first purchase free: it needs no gold, so spend it first.
  auto paid_slot = [&] {
    // The price is the species' cost plus the ongoing changes to it. A creature that comes to 0 or
    // less cannot be refused for lack of gold, so its slot is passed over.
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
      if (const auto* m = std::get_if<MonsterRef>(&d.shop()->current_shop_items[static_cast<size_t>(i)]);
          m && *m && (*m)->data->cost + (*m)->get_ongoing_total(std::string(Stat::COST)) > 0)
        return i;
    return -1;
  };
  int slot = paid_slot();
  // With no gold, a purchase here succeeds only because it is free. The search is repeated after
  // each one, since using up a free purchase can give the other slots a price again.
  for (int i = 0; i < ShopManager::MONSTER_SLOTS && slot < 0; ++i)
    if (std::holds_alternative<MonsterRef>(d.shop()->current_shop_items[static_cast<size_t>(i)])) {
      ASSERT_TRUE(d.buy(i).ok());
      slot = paid_slot();
    }
  ASSERT_GE(slot, 0);
  expect_refusals({{"buy without gold", [&] { return d.buy(slot); }, ShopManager::NOT_ENOUGH_GOLD_KEY}});
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// A reward the screen or a bot answers: one trinket or, where the run offers
// it, all of them, by the player's choice; ids the content dropped get no
// card; and a reward with nothing known on it is cleared instead of holding
// the run at the pick.
TEST_F(DriverTest, TrinketRewardsTakeOneOrAllAndClearOneWithNothingKnown) {
  make();
  // The ids are taken from the loaded content instead of being written out, so the cases need only
  // three tier 1 trinkets, whichever they are.
  const std::vector<TrinketRef> tier = GameDatabase::get().get_all_valid_trinkets_by_tier(1);
  ASSERT_GE(tier.size(), 3u);
  const std::string a = tier[0]->id, b = tier[1]->id, c = tier[2]->id;
  const std::string gone = "a_trinket_no_longer_shipped";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool flag;          // the reward's take-all
    std::string event;  // pending behind the reward
    // The options that get a card, in the order offered; ids the content does not know are left
    // out.
    std::vector<std::string> known;
    // Needs the reward's flag and more than one known card: two options of which one is unknown
    // leave a single card, and then there is no take-all.
    bool take_all_offered;
    // Counts the known cards, not the raw options: with an unknown id followed by c, index 0 is c
    // and index 1 is already out of range. With take_all, -1 keeps the offered order, while 1 of a
    // and b grants b and then a.
    int index;
    bool take_all;
    std::string_view refusal;  // empty: done
    // In the order they are gained; empty where the choice is refused.
    std::vector<std::string> granted;
    DriverStep after;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"take one of three", {a, b, c}, false, "", {a, b, c}, false, 1, false, "", {b}, DriverStep::SHOP},
      {"take one although all is offered", {a, b}, true, "", {a, b}, true, 0, false, "", {a}, DriverStep::SHOP},
      {"take all", {a, b}, true, "", {a, b}, true, -1, true, "", {a, b}, DriverStep::SHOP},
      {"take all, the pick first", {a, b}, true, "", {a, b}, true, 1, true, "", {b, a}, DriverStep::SHOP},
      {"take all of one is no take-all", {a}, true, "", {a}, false, 0, true, RoundDriver::NO_TAKE_ALL, {},
       DriverStep::TRINKET_SELECT},
      {"take all not offered", {a, b}, false, "", {a, b}, false, 0, true, RoundDriver::NO_TAKE_ALL, {},
       DriverStep::TRINKET_SELECT},
      {"an unknown id gets no card", {gone, c}, false, "", {c}, false, 0, false, "", {c}, DriverStep::SHOP},
      {"an unknown id leaves one: no take-all", {gone, c}, true, "", {c}, false, 0, true, RoundDriver::NO_TAKE_ALL,
       {}, DriverStep::TRINKET_SELECT},
      {"past the known cards", {gone, c}, false, "", {c}, false, 1, false, RoundDriver::BAD_INDEX, {},
       DriverStep::TRINKET_SELECT},
      {"then the event", {a, b}, false, "pond_fairy", {a, b}, false, 0, false, "", {a}, DriverStep::EVENT},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new game for each case, so neither trinkets nor pending rewards carry over from the one
    // before.
    make();
    RoundDriver& d = *driver_;
    ASSERT_TRUE(d.start_run({}).ok());
    if (d.step() == DriverStep::TRAINER_SELECT) {
      ASSERT_TRUE(d.choose_trainer(0).ok());
    }
    RunData& run = *game_->manager().data();
    // A copy of what the run already holds, so that the trinkets gained can be told from those
    // that were there before the choice.
    const std::vector<std::string> held = run.held_trinkets();
    // Written straight into the run. The driver works out its step from what is pending there, so
    // the next line sees the trinket pick without any action in between.
    run.pending_reward =
        Dict{{"reward_type", "item"}, {"options", k.options}, {"monster_id", ""}, {"take_all", k.flag}};
    run.pending_event_id = k.event;
    ASSERT_EQ(d.step(), DriverStep::TRINKET_SELECT);
    EXPECT_EQ(d.trinket_options(), k.known);
    EXPECT_EQ(d.trinket_take_all_offered(), k.take_all_offered);
    EXPECT_EQ(d.choose_trinket(k.index, k.take_all).reason, k.refusal);
    // New trinkets are added at the end, so everything past the old length was granted by this
    // choice.
    std::vector<std::string> gained(run.held_trinkets().begin() + static_cast<long>(held.size()),
                                    run.held_trinkets().end());
    EXPECT_EQ(gained, k.granted);
    EXPECT_EQ(d.step(), k.after);
    // After a refusal the reward is still up with a known card on it, so it may not be dropped.
    // After a choice that worked, the run has left the pick and dropping is the wrong step.
    EXPECT_EQ(d.drop_unknown_reward().reason,
              k.after == DriverStep::TRINKET_SELECT ? RoundDriver::REWARD_KNOWN : RoundDriver::WRONG_STEP);
  }

  // Nothing known on it: no card to choose, so the reward is cleared, the
  // clearing saved, and the run goes on to what waits behind it.
  for (const std::string event : {"", "pond_fairy"}) {
    SCOPED_TRACE("cleared, then '" + event + "'");
    make();
    RoundDriver& d = *driver_;
    ASSERT_TRUE(d.start_run({}).ok());
    if (d.step() == DriverStep::TRAINER_SELECT) {
      ASSERT_TRUE(d.choose_trainer(0).ok());
    }
    RunData& run = *game_->manager().data();
    // Two options with the take-all flag set would normally offer a take-all, but it is the known
    // cards that count, and here there are none.
    run.pending_reward = Dict{{"reward_type", "level_up"},
                              {"options", std::vector<std::string>{gone, gone + "_2"}},
                              {"monster_id", ""},
                              {"take_all", true}};
    run.pending_event_id = event;
    // Puts the reward on disk first. The restart below could otherwise find it missing simply
    // because it had never been saved, and would prove nothing about the drop.
    game_->manager().save_game();
    EXPECT_TRUE(d.trinket_options().empty());
    EXPECT_FALSE(d.trinket_take_all_offered());
    // Both choices must be refused and leave the reward in place, because the drop that follows
    // has to find it.
    EXPECT_EQ(d.choose_trinket(0).reason, RoundDriver::BAD_INDEX);
    EXPECT_EQ(d.choose_trinket(-1, true).reason, RoundDriver::NO_TAKE_ALL);
    const DriverStep next = event.empty() ? DriverStep::SHOP : DriverStep::EVENT;
    ASSERT_TRUE(d.drop_unknown_reward().ok());
    EXPECT_EQ(d.step(), next);
    // A restart finds the reward gone as well.
    driver_.reset();
    ASSERT_TRUE(game_->restart());
    make_driver();
    // The next step now comes from the save alone, so the drop must have been written without
    // another save_game() by the test.
    EXPECT_EQ(driver_->resume(), next);
  }

  // A reward queued behind the unknown one takes its place.
  make();
  ASSERT_TRUE(driver_->start_run({}).ok());
  if (driver_->step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver_->choose_trainer(0).ok());
  }
  RunData& run = *game_->manager().data();
  // This reward carries neither a type nor a take-all entry; the driver has to cope with both
  // missing.
  run.pending_reward = Dict{{"options", std::vector<std::string>{gone}}, {"monster_id", ""}};
  // A reward is already pending, so this one waits behind it until the drop moves it up.
  RunManager::queue_reward(run, Dict{{"options", std::vector<std::string>{a, b}}, {"monster_id", ""}});
  ASSERT_TRUE(driver_->drop_unknown_reward().ok());
  EXPECT_EQ(driver_->step(), DriverStep::TRINKET_SELECT);
  EXPECT_EQ(driver_->trinket_options(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(violations_, std::vector<std::string>{});
}

// A creature bought onto a full board says so with that purchase, and the
// battle stays off until it has found a place.
TEST_F(DriverTest, APurchaseOntoAFullBoardSaysSoAtOnce) {
  make();
  RoundDriver& d = *driver_;
  ASSERT_TRUE(d.start_run({}).ok());
  if (d.step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(d.choose_trainer(0).ok());
  }
  ASSERT_TRUE(d.open_shop().ok());
  RunManager& rm = game_->manager();
  RunData& run = *rm.data();
  // Distinct species on every place, none of which the shelf can merge with.
  const GameDatabase& db = GameDatabase::get();
  // A bought creature that merges would need no place of its own, so the species on the shelf are
  // noted here and kept off the board.
  std::vector<std::string> on_shelf;
  for (const ShelfContent& c : d.shop()->current_shop_items)
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) on_shelf.push_back((*m)->data->id);
  size_t next = 0;
  const auto& all = db.get_all_species();
  // The index into the species list runs on from the team to the bench, so no species is used
  // twice and the board itself holds nothing to merge.
  for (MonsterList* list : {&run.team, &run.bench})
    for (MonsterRef& place : *list) {
      // Passes over species that are on the shelf and those whose base species is another one; the
      // second rule keeps two forms of one family off the board.
      while (next < all.size() && (std::find(on_shelf.begin(), on_shelf.end(), all[next]->id) != on_shelf.end() ||
                                   db.get_base_species_id(all[next]->id) != all[next]->id))
        ++next;
      // Checked before the access below: the content may hold too few species that fit.
      ASSERT_LT(next, all.size());
      place = MonsterInstance::create(all[next++]);
    }
  // The places were filled behind the manager's back, so its indices are brought up to date by
  // hand before it is used again.
  rm._update_monster_indices();
  // Enough gold that a refusal further down can only come from the full board.
  rm.set_gold(100);
  int slot = -1;
  for (int i = 0; i < ShopManager::MONSTER_SLOTS && slot < 0; ++i)
    if (std::holds_alternative<MonsterRef>(d.shop()->current_shop_items[static_cast<size_t>(i)])) slot = i;
  ASSERT_GE(slot, 0);
  const DriverResult bought = d.buy(slot);
  EXPECT_TRUE(bought.ok());
  // The same key has two roles: a warning on this purchase, which succeeds and puts the creature
  // into the overflow, and the reason for refusing the next one while that creature still waits.
  EXPECT_EQ(bought.warning, ShopManager::BOARD_FULL_KEY);
  ASSERT_EQ(run.overflow.size(), 1u);
  EXPECT_EQ(d.begin_battle().reason, RoundDriver::OVERFLOW_WAITING);
  // The modulo wraps from the last creature slot to the first, so the index stays valid and
  // differs from the slot just bought.
  EXPECT_EQ(d.buy((slot + 1) % ShopManager::MONSTER_SLOTS).reason, ShopManager::BOARD_FULL_KEY);
  // Selling the waiting creature frees the battle.
  ASSERT_TRUE(d.sell("overflow", 0).ok());
  EXPECT_TRUE(run.overflow.empty());
  EXPECT_TRUE(d.begin_battle().ok());
  // begin_battle() without an argument runs the battle to its end, so the step in between is not
  // seen here.
  EXPECT_EQ(d.step(), DriverStep::BATTLE_OVER);
}

// The battle in frame-sized slices ends where the one in a single call does.
TEST_F(DriverTest, ABattleInSlicesMatchesOneInOneCall) {
  // One call, slices of 7 ticks, and slices by wall-time budget (none: the fewest ticks a call runs).
  enum class Mode { AT_ONCE, TICKS, BUDGET };
  // Copies, because the next pass through the loop builds a new driver.
  std::vector<BattleReport> reports;
  for (Mode mode : {Mode::AT_ONCE, Mode::TICKS, Mode::BUDGET}) {
    const bool all_at_once = mode == Mode::AT_ONCE;
    make();
    // Seeded after make(), so whatever building the game draws cannot shift the run. Each mode
    // then makes the same choices and must reach the same battle.
    unseeded_rng().seed(5);
    ASSERT_TRUE(driver_->start_run({}).ok());
    if (driver_->step() == DriverStep::TRAINER_SELECT) {
      ASSERT_TRUE(driver_->choose_trainer(0).ok());
    }
    ASSERT_TRUE(driver_->open_shop().ok());
    // The results are left unchecked: a slot that is refused is refused alike in every mode.
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) driver_->buy(i);
    ASSERT_TRUE(driver_->begin_battle(all_at_once).ok());
    int slices = 0;
    // The bound ends the loop if slices stop making progress; the step check below then fails.
    while (driver_->step() == DriverStep::BATTLE && slices < 100000) {
      ASSERT_TRUE((mode == Mode::TICKS ? driver_->advance_battle(7) : driver_->advance_battle_for(0.0)).ok());
      ++slices;
    }
    // A battle run in one call is over before the loop is reached, so it takes no slices, and the
    // other modes need at least one.
    EXPECT_EQ(slices > 0, !all_at_once);
    ASSERT_EQ(driver_->step(), DriverStep::BATTLE_OVER);
    reports.push_back(driver_->battle_result());
    if (mode == Mode::BUDGET) {
      // Rounds up, since the last slice may be short. If the clock were read every 4 ticks, a
      // battle of 10 ticks would take (10 + 3) / 4 = 3 slices.
      const int most =
          (reports.back().ticks + RoundDriver::TICKS_PER_CLOCK_READ - 1) / RoundDriver::TICKS_PER_CLOCK_READ;
      EXPECT_EQ(slices, most) << "a spent budget still moves the battle on by a few ticks";
    }
  }
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[0].won, reports[i].won);
    EXPECT_EQ(reports[0].ticks, reports[i].ticks);
    EXPECT_EQ(reports[0].health[0], reports[i].health[0]);
    EXPECT_EQ(reports[0].health[1], reports[i].health[1]);
  }
}

TEST_F(DriverTest, AGenerousBudgetRunsTheBattleToItsEndInOneCall) {
  make();
  ASSERT_TRUE(driver_->start_run({}).ok());
  if (driver_->step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver_->choose_trainer(0).ok());
  }
  ASSERT_TRUE(driver_->open_shop().ok());
  driver_->buy(0);
  ASSERT_TRUE(driver_->begin_battle(false).ok());
  // A budget of 0 still runs the fewest ticks, and the next check relies on the battle being
  // longer than that.
  EXPECT_EQ(driver_->advance_battle_for(0.0).ok(), true);
  ASSERT_EQ(driver_->step(), DriverStep::BATTLE) << "one short slice does not end a battle";
  // No clock is injected here, so this is an hour of wall time, far more than the battle needs;
  // the call returns when the battle ends.
  ASSERT_TRUE(driver_->advance_battle_for(3600.0).ok());
  EXPECT_EQ(driver_->step(), DriverStep::BATTLE_OVER);
  EXPECT_FALSE(driver_->advance_battle_for(1.0).ok()) << "nothing left to run";
}

// The budget is kept on the driver's clock, read every few ticks: a clock
// that creeps lets a slice run several reads, one that jumps stops it at the
// fewest ticks, and the battle still ends as it does in one call.
TEST_F(DriverTest, SlicesKeepToAnInjectedClock) {
  struct Case {
    const char* name;
    double per_read;  // seconds the clock moves on at each read
    double budget;
    int ticks;  // of every slice but the last
  };
  // The expected ticks are written as multiples of this, so the table holds if the constant
  // changes.
  const int reads = RoundDriver::TICKS_PER_CLOCK_READ;
  // One read starts the slice and one follows each group of ticks. At 0.001 a read, a budget of
  // 0.003 is used up at the third read after the start and gives 3 groups; 0.0035 is not yet spent
  // there and gives 4. A jump of 10 seconds ends the slice at the first read, and so does a budget
  // of 0 on a clock that stands still.
  const std::vector<Case> cases = {
      {"creeping", 0.001, 0.003, 3 * reads},
      {"still within", 0.001, 0.0035, 4 * reads},
      {"jumping", 10.0, 0.003, reads},
      {"no budget", 0.0, 0.0, reads},
  };
  int ticks_at_once = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double now = 100.0;
    // Set before make(), which hands it to the driver. It refers to now and c, so it is valid only
    // during this pass. A read returns the time and then moves it on: the first gives 100.0, the
    // second 100.0 plus per_read.
    clock_ = [&now, &c] {
      const double t = now;
      now += c.per_read;
      return t;
    };
    make();
    unseeded_rng().seed(5);
    ASSERT_TRUE(driver_->start_run({}).ok());
    if (driver_->step() == DriverStep::TRAINER_SELECT) {
      ASSERT_TRUE(driver_->choose_trainer(0).ok());
    }
    ASSERT_TRUE(driver_->open_shop().ok());
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) driver_->buy(i);
    ASSERT_TRUE(driver_->begin_battle(false).ok());
    int slices = 0;
    int before = 0;
    while (driver_->step() == DriverStep::BATTLE) {
      ASSERT_NE(driver_->committed_battle(), nullptr);
      ASSERT_TRUE(driver_->advance_battle_for(c.budget).ok());
      ++slices;
      // The slice that ends the battle may stop early, so it is counted but left out of the exact
      // tick check.
      if (driver_->step() != DriverStep::BATTLE) break;
      // During the battle the report holds the ticks run so far, so one slice is the difference
      // from the total before it.
      const int ran = driver_->battle_result().ticks - before;
      ASSERT_EQ(ran, c.ticks) << "slice " << slices;
      before += ran;
    }
    ASSERT_EQ(driver_->step(), DriverStep::BATTLE_OVER);
    const int ticks = driver_->battle_result().ticks;
    // Rounded up for the short last slice: 100 ticks in slices of 30 would be (100 + 29) / 30 = 4.
    EXPECT_EQ(slices, (ticks + c.ticks - 1) / c.ticks);
    // The first case sets the length and the others must match it, as the clock may change how a
    // battle is cut up but not how it goes.
    if (ticks_at_once < 0) ticks_at_once = ticks;
    EXPECT_EQ(ticks, ticks_at_once);
  }
  // The last clock refers to variables of the loop that are gone by now, so it must not reach
  // another driver.
  clock_ = nullptr;
}

// Who won is read off the pools once the battle stops: the opponent's first,
// so a double knockout is the player's win; a battle the tick cap stops has
// no winner and costs the round's lives like a defeat.
TEST_F(DriverTest, ADoubleKnockoutIsAWinAndTheTickCapADefeat) {
  enum class End { DOUBLE_KNOCKOUT, PLAYER_DOWN, TICK_CAP };
  struct Case {
    const char* name;
    End end;
    bool won;
  };
  const Case cases[] = {
      {"double knockout", End::DOUBLE_KNOCKOUT, true},
      {"player down", End::PLAYER_DOWN, false},
      {"tick cap", End::TICK_CAP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    unseeded_rng().seed(5);
    ASSERT_TRUE(driver_->start_run({}).ok());
    if (driver_->step() == DriverStep::TRAINER_SELECT) {
      ASSERT_TRUE(driver_->choose_trainer(0).ok());
    }
    ASSERT_TRUE(driver_->open_shop().ok());
    driver_->buy(0);
    ASSERT_TRUE(driver_->begin_battle(false).ok());
    // Wins, lives and round are noted before the battle ends, because the result is booked on the
    // same run. The round is needed to work out how many lives a defeat costs.
    const int wins = game_->manager().data()->current_wins;
    const int lives = game_->manager().data()->vitals().lives;
    const int round = game_->manager().data()->current_round;
    // The driver shows its battle as const. The test writes to the state behind it to bring about
    // an outcome directly instead of looking for a seed that produces one.
    BattleData& d = *const_cast<BattleSimulation*>(driver_->committed_battle())->data;
    if (c.end == End::TICK_CAP) {
      // Pools no fight can empty, however long sudden death goes on.
      for (int team = 0; team < 2; ++team) {
        // Infinity less any finite damage is still infinity, so neither pool can reach 0 before
        // the tick cap.
        d.max_health[static_cast<size_t>(team)] = std::numeric_limits<double>::infinity();
        d.player_health[static_cast<size_t>(team)] = std::numeric_limits<double>::infinity();
      }
    } else {
      // Index 0 is the player, 1 the opponent. In the double knockout both are at or below 0 and
      // the player is even lower, at -5 against 0, yet it counts as a win: the order of the checks
      // decides, not the size of the pools.
      d.player_health[0] = c.end == End::DOUBLE_KNOCKOUT ? -5.0 : 0.0;
      d.player_health[1] = c.end == End::DOUBLE_KNOCKOUT ? 0.0 : 40.0;
      d.end_battle(c.end == End::DOUBLE_KNOCKOUT ? 0 : 1);
    }
    while (driver_->step() == DriverStep::BATTLE) driver_->advance_battle(BattleSimulation::MAX_TICKS);
    const BattleReport& r = driver_->battle_result();
    EXPECT_EQ(r.won, c.won);
    // Only a battle that was really ended counts as over; one stopped by the cap does not,
    // although the driver has moved on to BATTLE_OVER in both cases.
    EXPECT_EQ(r.over, c.end != End::TICK_CAP);
    if (c.end == End::TICK_CAP) {
      EXPECT_EQ(r.ticks, BattleSimulation::MAX_TICKS);
    }
    // Read without calling finish_battle(): wins and lives are already booked when the step
    // reaches BATTLE_OVER.
    const RunRef after = driver_->run();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->current_wins, wins + (c.won ? 1 : 0));
    EXPECT_EQ(after->vitals().lives, c.won ? lives : lives - RunData::lives_loss_for_round(round));
  }
}

}  // namespace
}  // namespace kelvari
