// What follows a battle: wins and lives, the second chance, the coming round's
// event and the next screen, up to the end of a run and of endless mode.

#include "game/database/game_database.h"
#include "game/run/endless_mode.h"
#include "game/run/run_keys.h"
#include "game/run/run_vitals.h"
#include "game/run/saving_fixture.h"
#include "game/run/test_rewards_fixture.h"

namespace kelvari::rwtest {
namespace {

using ProgressTest = RewardsTest;

// One row of the table below. Wins and lives are the values before the battle; the test applies
// the outcome itself, so a row with 9 wins that is won reaches the progression with 10.
struct BattleCase {
  std::string name;
  int round;
  int wins;
  int lives;
  bool won;
  bool second_chance_used = false;
  bool endless = false;
  // Expected afterwards.
  int lives_after = 0;
  std::string pending;  // an event id, "tier:N" for a drawn event of tier N, or ""
  // Zero means that nothing may be queued; any higher number is the tier the queued event must
  // have.
  int queued_tier = 0;
  std::string screen;
};

// Compares an event id with an exact id or, for a drawn event whose id is not fixed, with its
// tier: "tier:3" looks the id up and expects tier 3. The ASSERT leaves this helper alone, so the
// calling test goes on to its next check.
void expect_event(const GameDatabase& db, const std::string& id, const std::string& expected, const std::string& name) {
  if (expected.rfind("tier:", 0) == 0) {
    const EventRef event = db.get_event_by_id(id);
    ASSERT_TRUE(event) << name << ": '" << id << "'";
    EXPECT_EQ(event->tier, std::stoi(expected.substr(5))) << name;
  } else {
    EXPECT_EQ(id, expected) << name;
  }
}

TEST_F(ProgressTest, EachBattleOutcomeLeadsToItsNextScreen) {
  // Rows about the end of endless mode are written relative to this constant, so they still hold
  // if the last round moves.
  const int last = EndlessMode::END_ROUND;
  // Rows are best read in pairs. A win in round 5 makes round 6's tier 2 event pending; a loss
  // there that spends the lives puts the second chance in that place and moves the tier 2 event to
  // the queue. After round 7 there is no event to move, so the queue stays empty.
  const std::vector<BattleCase> cases = {
      {"loss in round 5 with 3 lives, second chance left", 5, 2, 3, false, false, false, 1, "second_chance", 2,
       "event"},
      {"loss in round 5 with 3 lives, second chance used", 5, 2, 3, false, true, false, 0, "", 0, "run_summary"},
      {"loss in round 2 with 1 life queues round 3's event", 2, 0, 1, false, false, false, 1, "second_chance", 1,
       "event"},
      {"loss in round 7 queues nothing behind the second chance", 7, 3, 2, false, false, false, 1, "second_chance", 0,
       "event"},
      {"a loss that leaves lives goes on to the shop", 4, 1, 5, false, false, false, 3, "", 0, "shop"},
      {"the tenth win ends the run without an event", 5, 9, 4, true, false, false, 4, "", 0, "run_summary"},
      {"a win in round 5 leads to round 6's event", 5, 3, 10, true, false, false, 10, "tier:2", 0, "event"},
      {"a win in round 8 leads to round 9's event", 8, 3, 10, true, false, false, 10, "tier:3", 0, "event"},
      {"a win in round 3 leads to the shop", 3, 1, 10, true, false, false, 10, "", 0, "shop"},
      {"endless: the battle of the last round ends the run even when won", last, 25, 4, true, true, true, 4, "", 0,
       "run_summary"},
      {"endless: the round before the last leads to the shop", last - 1, 24, 4, true, true, true, 4, "", 0, "shop"},
      {"endless: wins beyond the target do not end the run", 12, 11, 6, true, false, true, 6, "", 0, "shop"},
      {"endless: spent lives meet the second chance", 12, 10, 2, false, false, true, 1, "second_chance", 0, "event"},
      {"endless: spent lives end the run after the second chance", 12, 10, 2, false, true, true, 0, "", 0,
       "run_summary"},
  };
  for (const BattleCase& c : cases) {
    RunData& live = run();
    live.current_round = c.round;
    live.current_wins = c.wins;
    live.vitals().lives = c.lives;
    live.vitals().has_used_second_chance = c.second_chance_used;
    live.is_endless_mode = c.endless;
    // The progression expects counters that already include the battle, so the outcome is applied
    // first. In the round 4 row the loss costs 2, taking 5 lives to 3, which is enough to go on to
    // the shop.
    if (c.won)
      live.current_wins += 1;
    else
      live.lose_lives(RunData::lives_loss_for_round(c.round));

    _rm->process_post_battle_progression(live);
    // A loss may cost more lives than are left and take the counter below zero; the table writes
    // that as 0.
    EXPECT_EQ(std::max(live.vitals().lives, 0), c.lives_after) << c.name;
    expect_event(*_db, live.pending_event_id, c.pending, c.name);
    if (c.queued_tier > 0)
      expect_event(*_db, live.queued_event_id, "tier:" + std::to_string(c.queued_tier), c.name);
    else
      EXPECT_EQ(live.queued_event_id, "") << c.name;
    // Whenever the second chance is pending, its flag must already be set, or a later loss could
    // grant it again.
    EXPECT_TRUE(live.vitals().has_used_second_chance || c.pending != "second_chance") << c.name;
    // Asked last, because the answer comes from the live run's state, which the progression has
    // just changed.
    EXPECT_EQ(_rm->determine_post_battle_state(), c.screen) << c.name;
  }
}

// Two losses in a row that both spend the last life. The first is lifted back to 1 life and uses
// up the chance; the second finds it used and ends the run.
TEST_F(ProgressTest, TheSecondChanceIsGrantedOncePerRun) {
  RunData& live = run();
  live.current_round = 6;
  live.vitals().lives = 1;
  live.lose_lives(RunData::lives_loss_for_round(6));
  _rm->process_post_battle_progression(live);
  ASSERT_EQ(live.vitals().lives, 1);
  // Stands in for the player finishing the event. Left in place, the first "second_chance" would
  // still be there when the last checks expect no pending event.
  live.pending_event_id.clear();

  live.current_round = 7;
  live.lose_lives(RunData::lives_loss_for_round(7));
  _rm->process_post_battle_progression(live);
  EXPECT_LE(live.vitals().lives, 0);
  EXPECT_EQ(live.pending_event_id, "");
  EXPECT_EQ(_rm->determine_post_battle_state(), "run_summary");
}

TEST_F(ProgressTest, TheProgressionWorksOnTheCommittedCopyUntilItIsPromoted) {
  RunData& live = run();
  live.current_round = 5;
  // A deep copy, so the progression can write its event to the copy while the live run keeps its
  // old state.
  RunRef committed = live.duplicate_deep(RunData::CopyMode::BATTLE);
  committed->current_wins += 1;
  _rm->process_post_battle_progression(*committed);
  EXPECT_EQ(live.pending_event_id, "") << "the live run is untouched";
  // The next screen is read from the manager's live run and not from the copy, so the event drawn
  // for round 6 does not show yet.
  EXPECT_EQ(_rm->determine_post_battle_state(), "shop");

  _rm->promote_ghost_run(committed);
  EXPECT_FALSE(_rm->data()->pending_event_id.empty());
  EXPECT_EQ(_rm->determine_post_battle_state(), "event");
}

TEST_F(ProgressTest, ThePromotedCopysCreaturesHoldTheirPlaces) {
  RunData& live = run();
  live.team[1] = monster("pebble");
  live.team[4] = monster("crag");
  live.bench[2] = monster("pebble");
  // The slots above are written directly, so the indices are brought up to date before the copy is
  // taken.
  _rm->_update_monster_indices();
  RunRef committed = live.duplicate_deep(RunData::CopyMode::BATTLE);
  _rm->promote_ghost_run(committed);
  // Promotion adopts this very object and makes no further copy, so the pointers gathered below
  // belong to the live run.
  ASSERT_EQ(_rm->data(), committed);
  // Team creatures are numbered by their plain index, bench creatures from BENCH_SLOT_OFFSET up,
  // so one number tells both the row and the place.
  const std::pair<MonsterRef, int> places[] = {
      {committed->team[1], 1}, {committed->team[4], 4}, {committed->bench[2], RunData::BENCH_SLOT_OFFSET + 2}};
  for (const auto& [m, slot] : places) {
    ASSERT_TRUE(m);
    EXPECT_EQ(m->slot_index, slot);
    EXPECT_EQ(m->team_id, 0) << slot;
  }
}

// Tests here follow one order: before_battle prepares the live run, committed_copy duplicates it,
// and commit_battle settles the outcome on the duplicate. Anything the copy should carry has to be
// set before it is taken, or written to the copy itself.
class BattleCommitTest : public RewardsTest {
 protected:
  // A live run after the shop of `round`, holding the outcome medal and a
  // pebble on the team, with a win bonus waiting and an opponent stored.
  RunData& before_battle(int round, int wins = 2, int lives = 10) {
    RunData& live = run();
    hold("medal");
    live.team[0] = monster("pebble");
    _rm->_update_monster_indices();
    live.current_round = round;
    live.current_wins = wins;
    live.vitals().lives = lives;
    live.gold = 10;
    live.blackboard[std::string(run_keys::PENDING_WIN_BONUS)] = 7;
    live.pending_battle_opponent = Dict{{"display_name", "Rival"}};
    // Cleared after the set-up, so the log checks see just what the commit and the later finish
    // trigger.
    option_log().clear();
    // The three signals write into one list, which lets a test check their order as well as their
    // values.
    _rm->gold_updated.connect([this](int v) { counters.push_back("gold=" + std::to_string(v)); });
    _rm->lives_updated.connect([this](int v) { counters.push_back("lives=" + std::to_string(v)); });
    _rm->wins_updated.connect([this](int v) { counters.push_back("wins=" + std::to_string(v)); });
    return live;
  }
  // Duplicates whatever run is live at the moment of the call, so it belongs after before_battle.
  RunRef committed_copy() { return _rm->data()->duplicate_deep(RunData::CopyMode::BATTLE); }

  Ids counters;
};

TEST_F(BattleCommitTest, AWonBattleIsCommittedOnTheCopyWhichBecomesTheLiveRun) {
  before_battle(5);
  const RunRef copy = committed_copy();
  // A count taken beforehand, since the set-up may have saved already; the check below asks for
  // growth, not for an exact number.
  const size_t cloud_saves = _provider->saved_run_ids.size();

  EXPECT_EQ(_rm->commit_battle(copy, {.won = true, .team_damage = 120.0, .earned_gold = 3}), "event");
  ASSERT_EQ(_rm->data(), copy);
  EXPECT_EQ(copy->current_wins, 3);
  EXPECT_EQ(copy->vitals().lives, 10);
  // The starting 10, the 3 earned in battle and the waiting win bonus of 7 make 20.
  EXPECT_EQ(copy->gold, 10 + 3 + 7);
  // The bonus is removed once paid, so the next win does not pay it again.
  EXPECT_FALSE(copy->blackboard.contains(std::string(run_keys::PENDING_WIN_BONUS)));
  EXPECT_EQ(copy->damage_dealt_total, 120);
  EXPECT_TRUE(copy->pending_round_start);
  EXPECT_EQ(copy->pending_battle_opponent, Dict::object());
  EXPECT_EQ(_db->get_event_by_id(copy->pending_event_id)->tier, 2);
  // The creature reacts before the medal, and "post_battle" is absent: that reaction waits for
  // finish_watched_battle.
  EXPECT_EQ(option_log(), (Ids{"pebble:victory", "medal:battle_win"}));
  // Lives are announced although a win leaves them at 10, so listeners get all three values after
  // a commit.
  EXPECT_EQ(counters, (Ids{"gold=20", "lives=10", "wins=3"}));
  EXPECT_GT(_provider->saved_run_ids.size(), cloud_saves);
  // The local save holds the win before the player has watched the battle, so quitting during the
  // replay does not undo it.
  EXPECT_EQ(dict_int(_store->stored, "wins"), 3);

  EXPECT_EQ(_rm->finish_watched_battle(), "event");
  EXPECT_EQ(option_log().back(), "pebble:post_battle");
}

TEST_F(BattleCommitTest, ALostBattleCostsTheRoundsLivesAndForfeitsTheWinBonus) {
  before_battle(3, 2, 6);
  const RunRef copy = committed_copy();
  const MonsterRef caught = monster("crag");

  // Round 3 costs 2 of the 6 lives. Gold goes from 10 to 12 through the 2 earned, and the bonus of
  // 7 is dropped, not kept for a later win.
  EXPECT_EQ(_rm->commit_battle(copy, {.won = false, .earned_gold = 2, .lasso_copy = caught}), "shop");
  EXPECT_EQ(copy->vitals().lives, 6 - RunData::lives_loss_for_round(3));
  EXPECT_EQ(copy->current_wins, 2);
  EXPECT_EQ(copy->gold, 12);
  EXPECT_FALSE(copy->blackboard.contains(std::string(run_keys::PENDING_WIN_BONUS)));
  EXPECT_EQ(option_log(), (Ids{"pebble:defeat", "medal:battle_loss"}));
  // Looked up by pointer: the creature handed in is itself placed in the run, not a duplicate of
  // it.
  EXPECT_TRUE(copy->has_monster_on_board(caught.get()));
  EXPECT_EQ(counters, (Ids{"gold=12", "lives=4", "wins=2"}));
}

TEST_F(BattleCommitTest, AGiftWaitingAfterTheBattleSendsThePlayerToTheTrinketSelection) {
  before_battle(3);
  const RunRef copy = committed_copy();
  // Written to the copy, because that is the run the commit makes live.
  copy->pending_reward = Dict{{"reward_type", "item"}, {"options", Dict::array({"t1a"})}, {"monster_id", ""}};
  // The commit still answers "shop"; the waiting gift changes the destination only when the
  // watched battle is finished.
  EXPECT_EQ(_rm->commit_battle(copy, {.won = true}), "shop");
  EXPECT_EQ(_rm->finish_watched_battle(), "trinket_select");
}

TEST_F(BattleCommitTest, TheTenthWinSettlesTheRunInsteadOfSavingItForTheNextRound) {
  before_battle(12, 9);
  const RunRef copy = committed_copy();
  const size_t cloud_saves = _provider->saved_run_ids.size();
  EXPECT_EQ(_rm->commit_battle(copy, {.won = true}), "run_summary");
  // The final count of 10 reaches the user at the commit, without waiting for
  // finish_watched_battle.
  EXPECT_EQ(_user->applied_wins, std::vector<int>{10});
  // An unchanged count shows that the ended run was not uploaded as one to be resumed.
  EXPECT_EQ(_provider->saved_run_ids.size(), cloud_saves);
  EXPECT_EQ(copy->pending_event_id, "");
  EXPECT_EQ(_rm->finish_watched_battle(), "run_summary");
}

TEST_F(BattleCommitTest, AFinishedRunPlaysOnInEndlessModeUntilTheLastRound) {
  before_battle(12, 9);
  const RunRef copy = committed_copy();
  copy->blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
  // The catch is kept in serialized form on the blackboard. The commit ends the run here, so it
  // stays there until the run is continued.
  copy->blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = monster("crag")->serialize();
  ASSERT_EQ(_rm->commit_battle(copy, {.won = true}), "run_summary");
  ASSERT_EQ(_rm->finish_watched_battle(), "run_summary");  // the run is ended once the summary shows
  // The manager has let go of the run, but the test's own reference keeps it alive, which is what
  // lets it be handed back for endless mode.
  ASSERT_EQ(_rm->data(), nullptr);

  const size_t cloud_saves = _provider->saved_run_ids.size();
  const size_t warmed = _cache->warmed.size();
  EXPECT_EQ(_rm->continue_in_endless_mode(copy), "shop");
  ASSERT_EQ(_rm->data(), copy);
  EXPECT_TRUE(copy->is_endless_mode);
  EXPECT_GT(_cache->warmed.size(), warmed);
  // The pebble holds slot 0, so the claimed catch lands in slot 1.
  EXPECT_EQ(copy->team[1]->data->id, "crag");
  EXPECT_GT(_provider->saved_run_ids.size(), cloud_saves);
  EXPECT_TRUE(dict_bool(_store->stored, "is_endless_mode"));

  copy->current_round = EndlessMode::END_ROUND - 1;
  // With 10 wins behind it this win makes 11, yet the run goes on: in endless mode the round
  // decides the end, not the win target.
  EXPECT_EQ(_rm->commit_battle(copy, {.won = true}), "shop");
  copy->current_round = EndlessMode::END_ROUND;
  EXPECT_EQ(_rm->commit_battle(copy, {.won = true}), "run_summary");
}

TEST_F(BattleCommitTest, TheLassosCatchIsGrantedOnceWhenTheRunGoesOn) {
  RunData& live = before_battle(3, 2, 6);
  const MonsterRef caught = monster("crag");
  live.blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
  // The same catch is offered twice, as the deferred entry here and as `lasso_copy` in the commit,
  // and must be granted once.
  live.blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = caught->serialize();
  const RunRef copy = committed_copy();

  ASSERT_EQ(_rm->commit_battle(copy, {.won = true, .lasso_copy = caught}), "shop");
  EXPECT_TRUE(copy->has_monster_on_board(caught.get()));
  // Both keys must be gone from the saved run as well as from the copy, or a resumed run could
  // claim the catch again.
  for (std::string_view key : {RunData::MAGIC_LASSO_ARMED_KEY, RunData::DEFERRED_LASSO_KEY}) {
    EXPECT_FALSE(copy->blackboard.contains(std::string(key))) << key;
    EXPECT_FALSE(_store->stored.at("blackboard").contains(std::string(key))) << key;
  }
  // Snapshots of both rows, so an extra creature would show wherever it was placed.
  const MonsterList team_before = copy->team;
  const MonsterList bench_before = copy->bench;
  _rm->claim_deferred_lasso_copy();
  EXPECT_EQ(copy->team, team_before) << "nothing left to claim a second time";
  EXPECT_EQ(copy->bench, bench_before);
}

// The battle commit against a provider that logs run results and clears the
// cloud save and the ledger row, as the release build's does.
class RunEndTest : public BattleCommitTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because it provides the services and doubles; the manager made
    // below then takes the place of the one the tests use.
    BattleCommitTest::SetUp();
    RunManagerOptions options;
    options.build_kind = BuildKind::RELEASE;
    options.make_provider = [this](BuildKind) {
      auto p = std::make_unique<rmtest::CloudFake>();
      _cloud = p.get();
      // The inherited pointer is moved to the new provider too, so checks that go through either
      // name see the same object.
      _provider = p.get();
      return p;
    };
    _rm = &services().create<RunManager>(std::move(options));
  }

  rmtest::CloudFake* _cloud = nullptr;
};

TEST_F(RunEndTest, ARunThatEndsAtItsBattleIsSettledAtOnceAndEndedOnceWatched) {
  struct Case {
    std::string name;
    int round;
    int wins;
    int lives;
    bool won;
    bool endless;
    bool logged;  // endless runs are not logged again
  };
  const std::vector<Case> cases = {
      {"the tenth win", 8, 9, 4, true, false, true},
      {"lives spent after the second chance", 6, 3, 2, false, false, true},
      {"endless: the battle of the last round", EndlessMode::END_ROUND, 18, 3, true, true, false},
  };
  for (const Case& c : cases) {
    RunData& live = before_battle(c.round, c.wins, c.lives);
    // A lost row needs the chance used up, or the loss would lead to the second chance event and
    // not to the summary.
    live.vitals().has_used_second_chance = !c.won;
    live.is_endless_mode = c.endless;
    const MonsterRef caught = monster("crag");
    live.blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
    live.blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = caught->serialize();
    const RunRef copy = committed_copy();
    // The provider's logs grow from row to row, so each row measures from the counts it starts
    // with.
    const size_t results = _cloud->run_results.size();
    const size_t cloud_saves = _cloud->saved_run_ids.size();
    const size_t calls = _cloud->calls.size();

    ASSERT_EQ(_rm->commit_battle(copy, {.won = c.won, .lasso_copy = caught}), "run_summary") << c.name;
    ASSERT_EQ(_rm->data(), copy) << c.name;
    const int final_wins = c.wins + (c.won ? 1 : 0);
    EXPECT_EQ(_user->applied_wins.back(), final_wins) << c.name;
    // Endless rows expect no new result, since the run was logged when its normal part ended.
    ASSERT_EQ(_cloud->run_results.size(), results + (c.logged ? 1 : 0)) << c.name;
    if (c.logged) {
      EXPECT_EQ(dict_int(_cloud->run_results.back(), "wins"), final_wins) << c.name;
    }
    // Concluded before the player has watched the battle: a quit now resumes nothing.
    EXPECT_TRUE(_rm->saving_locked()) << c.name;
    EXPECT_TRUE(_store->stored.empty()) << c.name;
    EXPECT_EQ(_cloud->saved_run_ids.size(), cloud_saves) << c.name;
    // Takes just the calls made since the row began. The commit must make exactly one, clearing
    // the save; the ledger is cleared later.
    EXPECT_EQ(Ids(_cloud->calls.begin() + static_cast<std::ptrdiff_t>(calls), _cloud->calls.end()),
              Ids{"clear_save:" + copy->run_id})
        << c.name;
    // The catch waits in the finished run for an endless continuation.
    EXPECT_FALSE(copy->has_monster_on_board(caught.get())) << c.name;
    EXPECT_TRUE(copy->blackboard.contains(std::string(RunData::DEFERRED_LASSO_KEY))) << c.name;

    EXPECT_EQ(_rm->finish_watched_battle(), "run_summary") << c.name;
    EXPECT_EQ(option_log().back(), "pebble:post_battle") << c.name;
    // Finishing releases the run and lifts the saving lock, which also leaves the manager ready
    // for the next row.
    EXPECT_EQ(_rm->data(), nullptr) << c.name;
    EXPECT_FALSE(_rm->saving_locked()) << c.name;
    EXPECT_EQ(_cloud->calls.back(), "clear_ledger") << c.name;
    // Read through the test's own reference, since the manager no longer holds the run.
    EXPECT_EQ(copy->current_wins, final_wins) << c.name << ": the summary's run is kept whole";
  }
}

TEST_F(BattleCommitTest, AnEndlessRunWithAGiftWaitingResumesInTheTrinketSelection) {
  RunData& live = before_battle(12, 10);
  live.pending_reward = Dict{{"reward_type", "level_up"}, {"options", Dict::array({"t1a"})}, {"monster_id", "crag"}};
  // Here the live run itself is continued without a commit before it. The waiting reward takes
  // precedence over the shop, which is where a continued run goes otherwise.
  EXPECT_EQ(_rm->continue_in_endless_mode(_rm->data()), "trinket_select");
}

}  // namespace
}  // namespace kelvari::rwtest
