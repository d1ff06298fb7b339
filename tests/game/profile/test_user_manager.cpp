// UserManager: settling runs against the live run, the season catch-up and the
// master standing against a fake backend, badge cases, unlocks, trainer
// memory, flags and the migrations.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/model/monster_instance.h"
#include "game/profile/profile_world.h"
#include "game/profile/user_manager.h"
#include "game/run/run_manager.h"
#include "game/services/fake_services.h"
#include "game/storage/fake_data_provider.h"
#include "game/database/game_database.h"
#include "game/services/signal_bus.h"

namespace kelvari {
namespace {

// Answers after a wait on the real clock, so a test can act meanwhile.
class FakeProfileProvider : public ProfileProvider {
 public:
  Dict season{{"ok", true}, {"number", 0}, {"ends_at_unix", 0}};
  int master_rank = 0;
  Dict view = Dict::object();
  bool has_master = true;
  int season_reads = 0;
  int rank_reads = 0;
  int view_reads = 0;
  double delay = 1.0;

  Task<Dict> get_active_season() override {
    ++season_reads;
    co_await wait_seconds(delay, {Clock::Real});
    co_return season;
  }
  bool offers_master_rank() const override { return has_master; }
  Task<int> get_master_rank(int) override {
    ++rank_reads;
    co_await wait_seconds(delay, {Clock::Real});
    co_return master_rank;
  }
  bool offers_master_leaderboard_view() const override { return has_master; }
  Task<Dict> get_master_leaderboard_view() override {
    ++view_reads;
    co_await wait_seconds(delay, {Clock::Real});
    co_return view;
  }
};

class UserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scheduler::main().reset();
    services().reset();
    {
      LogCapture quiet;
      db_ = &services().create<GameDatabase>(profiletest::profile_world().root());
    }
    services().create<SignalBus>();
    auth_ = static_cast<testkit::FakeAuthServices*>(
        &services().provide<AuthServices>(std::make_unique<testkit::FakeAuthServices>()));
    services().provide<SettingsServices>(std::make_unique<testkit::FakeSettingsServices>());
    services().provide<OpponentCache>(std::make_unique<testkit::FakeOpponentCache>());
    services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>());
    RunManagerOptions options;
    options.build_kind = BuildKind::RELEASE;
    options.make_provider = [](BuildKind) { return std::make_unique<testkit::FakeDataProvider>(); };
    rm_ = &services().create<RunManager>(std::move(options));
    um_ = &static_cast<UserManager&>(services().provide<UserServices>(std::make_unique<UserManager>()));
    UserManagerHooks hooks;
    hooks.save = [this](const UserData&) { ++saves_; };
    hooks.settle = [this](const Dict& record, const std::shared_ptr<RunData>&) { settled_.push_back(record); };
    hooks.journal_override = [this](const std::string& key, const Dict& value) { overrides_[key] = value; };
    hooks.write_snapshot = [this](const UserData&) { ++snapshots_; };
    hooks.now_unix = [] { return int64_t{1700000000}; };
    um_->set_hooks(std::move(hooks));
    um_->set_provider(&provider_);
    um_->adopt_profile(UserData::create_new(), true);
  }
  void TearDown() override {
    Scheduler::main().reset();
    services().reset();
  }

  std::shared_ptr<RunData> live_run(const std::string& id, bool ranked) {
    auto run = RunData::create();
    run->run_id = id;
    run->is_ranked = ranked;
    run->trainer_id = "lass";
    run->current_round = 14;
    run->lives = 2;
    run->team.resize(RunData::TEAM_SIZE);
    rm_->set_data(run);
    return run;
  }
  MonsterRef monster(const std::string& species_id, int level, bool shiny) {
    MonsterRef m = MonsterInstance::create(db_->get_species_by_id(species_id), false);
    m->level = level;
    m->is_shiny = shiny;
    return m;
  }
  template <class T>
  T finish(Task<T> task) {
    Scheduler::main().run_for(2.0, 20);
    EXPECT_TRUE(task.done());
    return task.result();
  }

  GameDatabase* db_ = nullptr;
  testkit::FakeAuthServices* auth_ = nullptr;
  RunManager* rm_ = nullptr;
  UserManager* um_ = nullptr;
  FakeProfileProvider provider_;
  int saves_ = 0;
  int snapshots_ = 0;
  std::vector<Dict> settled_;
  Dict overrides_ = Dict::object();
};

TEST_F(UserManagerTest, ServesTheRulesInterface) {
  EXPECT_EQ(UserManager::find(), um_);
  UserServices& rules = services().get<UserServices>();
  um_->data().ranked_mmr = 1300;
  um_->data().mmr = 900;
  auto run = live_run("a", true);
  EXPECT_EQ(rules.get_mmr_for_run(*run), 1300);
  run->is_ranked = false;
  EXPECT_EQ(rules.get_mmr_for_run(*run), 900);
  EXPECT_EQ(rules.profile()->ranked_mmr, 1300);
  SetData three;
  three.unlock_wins = 3;
  EXPECT_FALSE(rules.is_set_unlocked(three));
  um_->data().runs_won = 3;
  EXPECT_TRUE(rules.is_set_unlocked(three));
  EXPECT_TRUE(um_->is_ranked_unlocked());
}

TEST_F(UserManagerTest, PickerSetsFollowTheRealProfile) {
  testkit::ContentTree tree;
  tree.put("game/sets/a.json", testkit::ContentTree::set("open", 0, false, 0));
  tree.put("game/sets/b.json", testkit::ContentTree::set("three", 1, false, 3));
  tree.put("game/sets/c.json", testkit::ContentTree::set("ten", 2, false, 10));
  LogCapture quiet;
  const GameDatabase sets(tree.root());
  for (const auto& [runs_won, unlocked] : std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {12, 3}}) {
    um_->data().runs_won = runs_won;
    EXPECT_EQ(sets.count_unlocked_picker_sets(), unlocked) << runs_won;
  }
}

TEST_F(UserManagerTest, AWonRunBuildsItsRecordAndSettlesOnce) {
  auto run = live_run("w1", false);
  run->team[0] = monster("emperooze", 3, true);
  run->team[2] = monster("ember", 1, false);
  run->current_wins = 10;
  run->trinkets_ever_held = {"pebble"};
  run->event_history = Dict::array({Dict{{"round", 3}, {"event_id", "fair"}}});
  run->mask_trainer_choices = {"gamer"};
  um_->data().encountered_mythicals = {{"myth", true}};

  EXPECT_EQ(um_->apply_run_results(10), 100);
  ASSERT_EQ(settled_.size(), 1u);
  const Dict& record = settled_[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"run_id",
                                            "is_ranked",
                                            "set_id",
                                            "trainer_id",
                                            "total_wins",
                                            "lives",
                                            "round",
                                            "outcome",
                                            "ended_at",
                                            "faced_opponent_mmrs",
                                            "mmr_change",
                                            "star_delta",
                                            "rank_after",
                                            "season_number",
                                            "dex_marks",
                                            "mythicals_seen",
                                            "tutorial_flags",
                                            "announced_badge_cases",
                                            "trainer_stats_delta",
                                            "counters",
                                            "match_entry",
                                            "analytics",
                                            "trail",
                                            "trainer_ids"}));
  EXPECT_EQ(record["outcome"], "won");
  EXPECT_EQ(record["dex_marks"], Dict({{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", true}}},
                                       {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}}));
  EXPECT_EQ(record["mythicals_seen"], Dict::array({"myth"}));
  EXPECT_EQ(record["trainer_stats_delta"], Dict({{"lass", {{"played", 1}, {"won", 1}}}}));
  EXPECT_EQ(record["analytics"]["event_picks"], Dict::array({Dict{{"event_id", "fair"}, {"choice_index", -1}}}));
  EXPECT_EQ(record["trainer_ids"], Dict::array({"lass", "gamer"}));
  EXPECT_EQ(record["match_entry"]["team"].size(), 6u);
  EXPECT_EQ(record["match_entry"]["ended_at"], 1700000000);
  EXPECT_EQ(um_->data().mmr, 1100);
  EXPECT_EQ(um_->data().runs_won, 1);
  EXPECT_TRUE(um_->is_run_settled("w1"));
  EXPECT_TRUE(um_->last_rank_change.empty());

  const Dict before = um_->data().to_dictionary();
  EXPECT_EQ(um_->apply_run_results(10), 0);
  EXPECT_EQ(um_->data().to_dictionary(), before);
  EXPECT_EQ(settled_.size(), 1u);
}

TEST_F(UserManagerTest, LostEndlessAndRankedRuns) {
  auto lost = live_run("l9", false);
  lost->team[0] = monster("ember", 3, true);
  EXPECT_EQ(um_->apply_run_results(9), 80);
  const Dict& record = settled_.back();
  EXPECT_EQ(record["outcome"], "lost");
  EXPECT_TRUE(record["dex_marks"].empty());
  EXPECT_EQ(record["counters"], Dict({{"games_played", 1}, {"runs_won", 0}}));
  EXPECT_EQ(record["trainer_stats_delta"]["lass"]["won"], 0);
  EXPECT_EQ(um_->data().games_played, 1);

  auto endless = live_run("e1", false);
  endless->is_endless_mode = true;
  EXPECT_EQ(um_->apply_run_results(12), 0);
  EXPECT_FALSE(um_->is_run_settled("e1"));

  auto ranked = live_run("r1", true);
  EXPECT_EQ(um_->apply_run_results(10), 20);
  EXPECT_EQ(um_->last_rank_change["new_sub"], 7);
  EXPECT_EQ(um_->last_rank_change["old_mmr"], 1000);
  EXPECT_EQ(um_->last_rank_change["new_mmr"], 1020);
  EXPECT_EQ(settled_.back()["rank_after"], Dict({{"tier", "bronze"}, {"sub", 7}, {"stars", 0}}));
  EXPECT_EQ(um_->settlement_undo("r1")["old_sub"], 8);
  EXPECT_TRUE(um_->has_tutorial_flag("played_ranked_run"));
}

TEST_F(UserManagerTest, AbandonedRankedRunCountsOnlyItsRank) {
  auto run = RunData::create();
  run->run_id = "ab";
  run->is_ranked = true;
  run->current_wins = 2;
  run->team.resize(RunData::TEAM_SIZE);
  const Dict change = um_->apply_abandoned_ranked_run(run);
  EXPECT_EQ(change["delta_stars"], -3);
  EXPECT_EQ(um_->data().games_played, 0);
  EXPECT_TRUE(um_->data().trainer_run_stats.empty());
  const Dict& record = settled_.back();
  EXPECT_EQ(record["outcome"], "abandoned");
  EXPECT_TRUE(record["analytics"].empty());
  EXPECT_TRUE(um_->is_run_settled("ab"));
  EXPECT_TRUE(um_->apply_abandoned_ranked_run(run).empty());
  run->run_id = "casual";
  run->is_ranked = false;
  EXPECT_TRUE(um_->apply_abandoned_ranked_run(run).empty());
  EXPECT_TRUE(um_->apply_abandoned_ranked_run(nullptr).empty());
}

TEST_F(UserManagerTest, ARankedWinAtGoldQueuesTheSeasonReward) {
  um_->data().rank_tier = "silver";
  um_->data().rank_sub = 1;
  um_->data().rank_stars = 4;
  live_run("g1", true);
  um_->apply_run_results(10);
  EXPECT_EQ(um_->data().rank_tier, "gold");
  EXPECT_EQ(um_->last_badge_cases_granted, std::vector<std::string>{"musician"});
  EXPECT_EQ(um_->take_badge_case_announcements(), std::vector<std::string>{"musician"});
  EXPECT_TRUE(um_->take_badge_case_announcements().empty());
}

TEST_F(UserManagerTest, ApplyRunRecordReturnsTheAppliedChange) {
  um_->data().mmr = 60;
  EXPECT_EQ(um_->apply_run_record(Dict{{"run_id", "j1"}, {"mmr_change", -100}}), -60);
  EXPECT_EQ(um_->apply_run_record(Dict{{"run_id", "j1"}, {"mmr_change", -100}}), 0);
  EXPECT_EQ(um_->apply_run_record(Dict::object()), 0);
}

TEST_F(UserManagerTest, SeasonCatchUpAgainstTheBackend) {
  struct Case {
    const char* name;
    Dict season;
    int stored;
    int games;
    bool changed;
    int season_after;
    bool recap;
  };
  const std::vector<Case> cases = {
      {"brand new", {{"ok", true}, {"number", 5}}, 0, 0, true, 5, false},
      {"played", {{"ok", true}, {"number", 1}}, 0, 2, true, 1, true},
      {"no season", {{"ok", false}, {"number", 9}}, 2, 2, false, 2, false},
      {"season behind", {{"ok", true}, {"number", 1}}, 2, 2, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserData u;
    u.season_number = c.stored;
    u.games_played = c.games;
    um_->adopt_profile(u, true);
    um_->last_season_recap = Dict::object();
    provider_.season = c.season;
    EXPECT_EQ(finish(um_->_reconcile_season()), c.changed);
    EXPECT_EQ(um_->data().season_number, c.season_after);
    EXPECT_EQ(!um_->last_season_recap.empty(), c.recap);
    EXPECT_EQ(um_->data().pending_season_recap, um_->last_season_recap);
  }
  // Not authoritative: not even asked.
  const int reads = provider_.season_reads;
  um_->adopt_profile(UserData{}, false);
  EXPECT_FALSE(finish(um_->_reconcile_season()));
  EXPECT_EQ(provider_.season_reads, reads);
}

TEST_F(UserManagerTest, ANewRecapReplacesAnUnshownOne) {
  UserData u;
  u.season_number = 1;
  u.games_played = 4;
  u.pending_season_recap = {{"ended_season", 0}, {"new_season", 1}, {"granted_skins", Dict::array({"musician"})}};
  um_->adopt_profile(u, true);
  provider_.season = {{"ok", false}};
  EXPECT_TRUE(finish(um_->_reconcile_season()));
  EXPECT_EQ(um_->last_season_recap["new_season"], 1);
  EXPECT_EQ(um_->last_badge_cases_granted, std::vector<std::string>{"musician"});

  provider_.season = {{"ok", true}, {"number", 3}};
  EXPECT_TRUE(finish(um_->_reconcile_season()));
  EXPECT_EQ(um_->last_season_recap["ended_season"], 1);
  EXPECT_EQ(um_->last_season_recap["new_season"], 3);
  EXPECT_EQ(um_->data().pending_season_recap, um_->last_season_recap);

  const int saves = saves_;
  EXPECT_EQ(um_->take_last_season_recap()["new_season"], 3);
  EXPECT_TRUE(um_->data().pending_season_recap.empty());
  EXPECT_TRUE(um_->last_season_recap.empty());
  EXPECT_EQ(saves_, saves + 1);
}

TEST_F(UserManagerTest, AnIdentityChangeDuringTheSeasonReadLeavesTheNewProfileAlone) {
  UserData old;
  old.season_number = 2;
  old.games_played = 5;
  old.ranked_mmr = 1400;
  um_->adopt_profile(old, true);
  provider_.season = {{"ok", true}, {"number", 5}};
  Task<bool> reconcile = um_->_reconcile_season();
  auth_->session_identity_changed.emit();
  // The new account's profile is read and adopted before the season answer comes.
  UserData fresh;
  fresh.games_played = 1;
  um_->adopt_profile(fresh, true);
  EXPECT_FALSE(finish(std::move(reconcile)));
  EXPECT_EQ(um_->data().season_number, 0);
  EXPECT_EQ(um_->data().ranked_mmr, 1000);
  EXPECT_TRUE(um_->last_season_recap.empty());
  EXPECT_TRUE(um_->data().pending_season_recap.empty());
}

TEST_F(UserManagerTest, SeasonCatchUpWarnsWhenCapped) {
  UserData u;
  u.season_number = 3;
  u.games_played = 1;
  um_->adopt_profile(u, true);
  provider_.season = {{"ok", true}, {"number", 40}};
  LogCapture log;
  EXPECT_TRUE(finish(um_->_reconcile_season()));
  EXPECT_TRUE(log.contains("UserManager: Season catch-up clamped: 3 -> 40 is 37 seasons, capping at 16 resets."));
  EXPECT_EQ(um_->data().season_number, 40);
}

TEST_F(UserManagerTest, CatchUpGrantsWhatTheProfileAlreadyEarned) {
  UserData u;
  u.rank_tier = "master";
  u.rank_sub = 0;
  u.dex_achievements = {{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", true}}},
                        {"ember", {{"won", true}, {"lv3", true}, {"shiny", true}}}};
  um_->adopt_profile(u, false);
  EXPECT_FALSE(um_->_catch_up_badge_cases());
  um_->adopt_profile(u, true);
  EXPECT_TRUE(um_->_catch_up_badge_cases());
  EXPECT_EQ(um_->last_badge_cases_granted, (std::vector<std::string>{"musician", "rich_lady", "lucky_girl"}));
  EXPECT_FALSE(um_->_catch_up_badge_cases());
  UserData later = u;
  later.season_number = 1;
  um_->adopt_profile(later, true);
  EXPECT_EQ(um_->_grant_earned_badge_cases(), std::vector<std::string>{});
}

TEST_F(UserManagerTest, AnnouncementsComeOnceEach) {
  um_->data().announced_badge_cases = {{"rich_lady", true}};
  um_->last_badge_cases_granted = {"musician", "rich_lady", "musician", "lucky_girl"};
  EXPECT_EQ(um_->take_badge_case_announcements(), (std::vector<std::string>{"musician", "lucky_girl"}));
  EXPECT_EQ(saves_, 1);
  EXPECT_TRUE(um_->take_badge_case_announcements().empty());
  EXPECT_EQ(saves_, 1);
}

TEST_F(UserManagerTest, EquippingBadgeCases) {
  EXPECT_TRUE(um_->is_badge_case_unlocked(""));
  EXPECT_TRUE(um_->is_badge_case_unlocked("classic"));
  EXPECT_EQ(um_->get_equipped_badge_case()->id, "classic");

  EXPECT_FALSE(um_->set_equipped_badge_case("musician"));  // locked
  EXPECT_EQ(um_->data().equipped_badge_case, "");
  EXPECT_FALSE(um_->set_equipped_badge_case("classic"));  // the default is stored as "", unchanged
  EXPECT_TRUE(um_->_unlock_badge_case("musician"));
  EXPECT_FALSE(um_->_unlock_badge_case("musician"));
  EXPECT_TRUE(um_->is_badge_case_unseen("musician"));
  um_->mark_badge_cases_seen();
  EXPECT_FALSE(um_->has_unseen_badge_cases());

  const int saves = saves_;
  EXPECT_TRUE(um_->set_equipped_badge_case("musician"));
  EXPECT_EQ(saves_, saves + 1);
  EXPECT_EQ(um_->get_equipped_badge_case()->id, "musician");
  EXPECT_TRUE(um_->set_equipped_badge_case("classic"));
  EXPECT_EQ(um_->data().equipped_badge_case, "");

  // Offline the choice waits in the journal and the snapshot, not in a save.
  rm_->set_session_online(false);
  const int snapshots = snapshots_;
  EXPECT_TRUE(um_->set_equipped_badge_case("musician"));
  EXPECT_EQ(saves_, saves + 2);
  EXPECT_EQ(overrides_, Dict({{"equipped_badge_case", "musician"}}));
  EXPECT_EQ(snapshots_, snapshots + 1);

  // A skin that became hidden or locked while equipped gives way to the default.
  um_->data().equipped_badge_case = "ghost";
  um_->data().unlocked_badge_cases["ghost"] = true;
  EXPECT_EQ(um_->get_equipped_badge_case()->id, "classic");
  um_->data().equipped_badge_case = "lucky_girl";
  EXPECT_EQ(um_->get_equipped_badge_case()->id, "classic");
}

TEST_F(UserManagerTest, TrainerMemoryAndFlags) {
  um_->record_trainer_offer(false, {"a", "b", "c"}, false);
  um_->record_trainer_offer(false, {"d", "e", "f"}, false);
  um_->record_trainer_offer(false, {"g", "h", "d"}, false);
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(um_->get_recent_trainer_offers(false), (std::vector<std::string>{"d", "e", "f", "g", "h"}));
  EXPECT_TRUE(um_->get_recent_trainer_offers(true).empty());
  um_->advance_trainer_offers_shown();
  EXPECT_EQ(um_->data().trainer_offers_shown, 1);
  EXPECT_EQ(saves_, 1);

  um_->data().trainer_run_stats = {{"lass", {{"won", 2}, {"played", 5}}}};
  um_->data().trainer_freshness_baseline = {{"gamer", true}};
  EXPECT_EQ(um_->get_trainer_runs_won("lass"), 2);
  EXPECT_EQ(um_->get_trainer_runs_played("lass"), 5);
  EXPECT_EQ(um_->get_trainer_runs_played("nobody"), 0);
  EXPECT_TRUE(um_->has_seen_trainer("lass"));
  EXPECT_TRUE(um_->has_seen_trainer("gamer"));
  EXPECT_FALSE(um_->has_seen_trainer("youngster_m"));

  um_->mark_level_4_reached();
  um_->mark_level_4_reached();
  EXPECT_TRUE(um_->has_reached_level_4());
  EXPECT_EQ(saves_, 2);
  EXPECT_FALSE(um_->has_seen_shiny());
  um_->set_tutorial_flag("first_shiny");
  EXPECT_TRUE(um_->has_seen_shiny());

  um_->mark_mythical_monster_encountered("myth");
  um_->mark_mythical_monster_encountered("ember");
  um_->mark_mythical_trinket_encountered("relic");
  um_->mark_mythical_trinket_encountered("pebble");
  EXPECT_EQ(um_->data().encountered_mythicals, Dict({{"myth", true}, {"relic", true}}));
  EXPECT_TRUE(um_->has_encountered_mythical("relic"));
}

TEST_F(UserManagerTest, SavesAreRefusedWhileProvisionalStaleOrConflicted) {
  um_->adopt_profile(UserData{}, false);
  um_->set_tutorial_flag("a");
  EXPECT_EQ(saves_, 0);
  um_->adopt_profile(UserData{}, true);
  um_->set_profile_refresh_stale(true);
  um_->set_tutorial_flag("b");
  EXPECT_EQ(saves_, 0);
  um_->set_profile_refresh_stale(false);
  um_->set_tutorial_flag("c");
  EXPECT_EQ(saves_, 1);
}

TEST_F(UserManagerTest, Migrations) {
  struct Case {
    const char* name;
    int games;
    int offers;
    std::vector<std::string> baseline;
    bool level_4;
  };
  const std::vector<Case> cases = {
      {"played before", 3, 0, {"lass", "youngster_m"}, true},
      {"only shown an offer", 0, 1, {}, true},
      {"brand new", 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserData u;
    u.games_played = c.games;
    u.trainer_offers_shown = c.offers;
    um_->adopt_profile(u, true);
    EXPECT_TRUE(um_->run_profile_migrations());
    std::vector<std::string> baseline;
    for (const auto& [id, v] : um_->data().trainer_freshness_baseline.items()) baseline.push_back(id);
    EXPECT_EQ(baseline, c.baseline);
    EXPECT_FALSE(um_->has_seen_trainer("gamer"));
    EXPECT_EQ(um_->has_reached_level_4(), c.level_4);
    EXPECT_EQ(um_->has_seen_shiny(), c.level_4);
    EXPECT_FALSE(um_->run_profile_migrations());  // once
  }

  UserData marks;
  marks.dex_achievements = {{"emperooze", {{"won", false}, {"lv3", false}, {"shiny", true}}},
                            {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}};
  marks.unlocked_badge_cases = {{"musician", true}, {"rich_lady", true}};
  marks.pending_season_recap = {{"granted_skins", Dict::array({"rich_lady"})}};
  um_->adopt_profile(marks, true);
  EXPECT_TRUE(um_->_migrate_dex_to_base_species());
  EXPECT_EQ(um_->data().dex_achievements, Dict({{"dribblet", {{"won", false}, {"lv3", false}, {"shiny", true}}},
                                                {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}}));
  EXPECT_FALSE(um_->_migrate_dex_to_base_species());
  EXPECT_TRUE(um_->_migrate_badge_case_announcements());
  EXPECT_EQ(um_->data().announced_badge_cases, Dict({{"musician", true}}));
}

TEST_F(UserManagerTest, MasterRankFollowsTheProfile) {
  provider_.master_rank = 7;
  um_->data().master_leaderboard_position = 3;
  EXPECT_EQ(finish(um_->refresh_master_rank()), 0);  // not master
  EXPECT_EQ(um_->data().master_leaderboard_position, 0);
  EXPECT_EQ(provider_.rank_reads, 0);

  um_->data().rank_tier = "master";
  EXPECT_EQ(finish(um_->refresh_master_rank()), 7);
  EXPECT_EQ(um_->data().master_leaderboard_position, 7);

  provider_.has_master = false;
  EXPECT_EQ(finish(um_->refresh_master_rank()), 7);
  provider_.has_master = true;

  // An answer meant for the account signed in before changes nothing.
  Task<int> pending = um_->refresh_master_rank();
  auth_->session_identity_changed.emit();
  UserData fresh;
  fresh.rank_tier = "master";
  um_->adopt_profile(fresh, true);
  EXPECT_EQ(finish(std::move(pending)), 0);
  EXPECT_EQ(um_->data().master_leaderboard_position, 0);
}

TEST_F(UserManagerTest, MasterViewIsReusedForOneMinuteOfTheSameProfile) {
  int64_t clock = 0;
  UserManagerHooks hooks;
  hooks.now_msec = [&clock] { return clock; };
  um_->set_hooks(hooks);
  provider_.delay = 0.0;
  um_->data().rank_tier = "master";
  um_->data().ranked_mmr = 2100;
  const Dict view{{"me", {{"rank", 4}, {"ranked_mmr", 2100}}}, {"around", Dict::array()}, {"top", Dict::array()}};

  provider_.view = Dict::object();
  EXPECT_TRUE(finish(um_->fetch_master_leaderboard_view()).empty());
  EXPECT_TRUE(finish(um_->fetch_master_leaderboard_view()).empty());
  EXPECT_EQ(provider_.view_reads, 2);  // an empty view is never kept

  provider_.view = view;
  EXPECT_EQ(finish(um_->fetch_master_leaderboard_view()), view);
  clock = 30000;
  EXPECT_EQ(finish(um_->fetch_master_leaderboard_view()), view);
  EXPECT_EQ(provider_.view_reads, 3);

  um_->data().ranked_mmr = 2140;  // a settlement moved the rating
  finish(um_->fetch_master_leaderboard_view());
  EXPECT_EQ(provider_.view_reads, 4);
  clock = 95000;
  finish(um_->fetch_master_leaderboard_view());
  EXPECT_EQ(provider_.view_reads, 5);

  // A replacement profile, even one equal to the last, is asked afresh.
  um_->adopt_profile(um_->data(), true);
  finish(um_->fetch_master_leaderboard_view());
  EXPECT_EQ(provider_.view_reads, 6);

  um_->data().rank_tier = "diamond";
  EXPECT_TRUE(finish(um_->fetch_master_leaderboard_view()).empty());
  EXPECT_EQ(provider_.view_reads, 6);
}

TEST_F(UserManagerTest, AnIdentityChangeStartsAnEmptyProfile) {
  um_->data().mmr = 1500;
  um_->last_rank_change = {{"new_tier", "gold"}};
  um_->last_badge_cases_granted = {"musician"};
  const uint64_t generation = um_->profile_generation();
  auth_->session_identity_changed.emit();
  EXPECT_EQ(um_->data(), UserData::create_new());
  EXPECT_FALSE(um_->is_profile_authoritative());
  EXPECT_EQ(um_->identity_epoch(), 1u);
  EXPECT_GT(um_->profile_generation(), generation);
  EXPECT_TRUE(um_->last_rank_change.empty());
  EXPECT_TRUE(um_->last_badge_cases_granted.empty());
}

}  // namespace
}  // namespace kelvari
