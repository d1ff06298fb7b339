// UserManager: settling runs against the live run, the season catch-up and the
// master standing against a fake backend, badge cases, unlocks, trainer
// memory, flags and the migrations.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/profile/profile_world.h"
#include "game/profile/user_manager.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/fake_services.h"
#include "game/services/signal_bus.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari {
namespace {

// Answers after a wait on the real clock, so a test can act meanwhile.
class FakeProfileProvider : public ProfileProvider {
 public:
  // The answers are read after the wait, so a test may still change them while a request is under
  // way.
  Dict season{{"ok", true}, {"number", 0}, {"ends_at_unix", 0}};
  int master_rank = 0;
  Dict view = Dict::object();
  bool has_master = true;
  // Counted at the start of a call, before the wait, so tests can prove that a request was or was
  // not made.
  int season_reads = 0;
  int rank_reads = 0;
  int view_reads = 0;
  // Shorter than the 2 seconds finish() runs, so one request fits into it.
  double delay = 1.0;

  Task<Dict> get_active_season() override {
    ++season_reads;
    co_await wait_seconds(delay, {Clock::REAL});
    co_return season;
  }
  // False means the backend has no master standing to ask for; one switch covers both the rank and
  // the leaderboard view.
  bool offers_master_rank() const override { return has_master; }
  Task<int> get_master_rank(int) override {
    ++rank_reads;
    co_await wait_seconds(delay, {Clock::REAL});
    co_return master_rank;
  }
  bool offers_master_leaderboard_view() const override { return has_master; }
  Task<Dict> get_master_leaderboard_view() override {
    ++view_reads;
    co_await wait_seconds(delay, {Clock::REAL});
    co_return view;
  }
};

// Builds a real UserManager and RunManager on fake services for every test. The manager's effects
// on the outside go through hooks, which here only count or collect, so tests can compare _saves,
// _snapshots, _settled and _overrides before and after a call. The provider is a member as well
// and can be changed in mid-test.
class UserManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scheduler and the services are global, so leftovers of an earlier test must go before
    // new ones are registered.
    Scheduler::main().reset();
    services().reset();
    {
      LogCapture quiet;
      _db = &services().create<GameDatabase>(profiletest::profile_world().root());
    }
    services().create<SignalBus>();
    _auth = static_cast<testkit::FakeAuthServices*>(
        &services().provide<AuthServices>(std::make_unique<testkit::FakeAuthServices>()));
    services().provide<SettingsServices>(std::make_unique<testkit::FakeSettingsServices>());
    services().provide<OpponentBundles>(std::make_unique<testkit::FakeOpponentCache>());
    services().provide<LocalSaveStore>(std::make_unique<testkit::FakeLocalSaveStore>());
    RunManagerOptions options;
    options.build_kind = BuildKind::RELEASE;
    options.make_provider = [](BuildKind) { return std::make_unique<testkit::FakeDataProvider>(); };
    _rm = &services().create<RunManager>(std::move(options));
    // Registered under the interface the game asks for, while the test keeps the concrete type to
    // reach the members beyond that interface.
    _um = &static_cast<UserManager&>(services().provide<UserServices>(std::make_unique<UserManager>()));
    UserManagerHooks hooks;
    hooks.save = [this](const UserData&) { ++_saves; };
    hooks.settle = [this](const Dict& record, const std::shared_ptr<RunData>&) { _settled.push_back(record); };
    hooks.journal_override = [this](const std::string& key, const Dict& value) { _overrides[key] = value; };
    hooks.write_snapshot = [this](const UserData&) { ++_snapshots; };
    // A fixed time makes the "ended_at" of a record predictable.
    hooks.now_unix = [] { return int64_t{1700000000}; };
    _um->set_hooks(std::move(hooks));
    _um->set_provider(&_provider);
    // Tests start from a new profile adopted as authoritative. A provisional one refuses saves and
    // skips the season check.
    _um->adopt_profile(UserData::create_new(), true);
  }
  // Runs before the fixture's members are destroyed, so the services are gone before the provider
  // and counters they point to.
  void TearDown() override {
    Scheduler::main().reset();
    services().reset();
  }

  // Makes a run and hands it to the RunManager, which is where apply_run_results finds it, since
  // that call gets only the number of wins. The returned pointer is the same run, so a test can go
  // on changing it. The team has its full size but empty slots.
  std::shared_ptr<RunData> live_run(const std::string& id, bool ranked) {
    auto run = RunData::create();
    run->run_id = id;
    run->is_ranked = ranked;
    run->trainer_id = "lass";
    run->current_round = 14;
    run->vitals().lives = 2;
    run->team.resize(RunData::TEAM_SIZE);
    _rm->set_data(run);
    return run;
  }
  MonsterRef monster(const std::string& species_id, int level, bool shiny) {
    MonsterRef m = MonsterInstance::create(_db->get_species_by_id(species_id), false);
    m->level = level;
    m->is_shiny = shiny;
    return m;
  }
  // Drives the scheduler for 2 seconds and returns the task's result. The task is taken by value,
  // so one that is already under way has to be moved in.
  template <class T>
  T finish(Task<T> task) {
    Scheduler::main().run_for(2.0, 20);
    EXPECT_TRUE(task.done());
    return task.result();
  }

  GameDatabase* _db = nullptr;
  testkit::FakeAuthServices* _auth = nullptr;
  RunManager* _rm = nullptr;
  UserManager* _um = nullptr;
  FakeProfileProvider _provider;
  int _saves = 0;
  int _snapshots = 0;
  std::vector<Dict> _settled;
  Dict _overrides = Dict::object();
};

// Game code sees the manager through UserServices, so a change made through _um must show up there
// at once. The rating handed out depends on the run: ranked_mmr for a ranked one, mmr for a casual
// one.
TEST_F(UserManagerTest, ServesTheRulesInterface) {
  EXPECT_EQ(UserManager::find(), _um);
  UserServices& rules = services().get<UserServices>();
  _um->data().ranked_mmr = 1300;
  _um->data().mmr = 900;
  auto run = live_run("a", true);
  EXPECT_EQ(rules.get_mmr_for_run(*run), 1300);
  run->is_ranked = false;
  EXPECT_EQ(rules.get_mmr_for_run(*run), 900);
  EXPECT_EQ(rules.profile()->ranked_mmr, 1300);
  SetData three;
  // The set opens when runs_won reaches unlock_wins: locked at 0, open at exactly 3.
  three.unlock_wins = 3;
  EXPECT_FALSE(rules.is_set_unlocked(three));
  _um->data().runs_won = 3;
  EXPECT_TRUE(rules.is_set_unlocked(three));
  EXPECT_TRUE(_um->is_ranked_unlocked());
}

// The database here is a separate one, yet its count follows the registered user service. The sets
// need 0, 3 and 10 won runs, so 0, 3 and 12 wins open one, two and three of them.
TEST_F(UserManagerTest, PickerSetsFollowTheRealProfile) {
  testkit::ContentTree tree;
  tree.put("game/sets/a.json", testkit::ContentTree::set("open", 0, false, 0));
  tree.put("game/sets/b.json", testkit::ContentTree::set("three", 1, false, 3));
  tree.put("game/sets/c.json", testkit::ContentTree::set("ten", 2, false, 10));
  LogCapture quiet;
  const GameDatabase sets(tree.root());
  for (const auto& [runs_won, unlocked] : std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {12, 3}}) {
    _um->data().runs_won = runs_won;
    EXPECT_EQ(sets.count_unlocked_picker_sets(), unlocked) << runs_won;
  }
}

// Follows a casual win from the live run through the record handed to the settle hook to the
// changed profile, and then settles it again. The second call must find the run id settled and do
// nothing.
TEST_F(UserManagerTest, AWonRunBuildsItsRecordAndSettlesOnce) {
  auto run = live_run("w1", false);
  // An evolved species at level 3, shiny. Its marks must appear under its base species dribblet in
  // the record.
  run->team[0] = monster("emperooze", 3, true);
  run->team[2] = monster("ember", 1, false);
  run->current_wins = 10;
  run->trinkets().ever_held = {"pebble"};
  // This entry has no choice_index, which the analytics must report as -1.
  run->event_history = Dict::array({Dict{{"round", 3}, {"event_id", "fair"}}});
  run->trinkets().mask_choices = {"gamer"};
  _um->data().encountered_mythicals = {{"myth", true}};

  // Ten casual wins against the par of five: 20 * (10 - 5) = 100.
  EXPECT_EQ(_um->apply_run_results(10), 100);
  // Stops the test here if nothing was settled, as the next line would index an empty vector.
  ASSERT_EQ(_settled.size(), 1u);
  const Dict& record = _settled[0];
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  // Compares the order of the keys too, so a key that is added, dropped or moved fails here.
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
                                            "battles",
                                            "trainer_ids"}));
  EXPECT_EQ(record["outcome"], "won");
  // Every filled slot earns "won", level 3 earns lv3 and a shiny earns shiny. The empty slots add
  // nothing.
  EXPECT_EQ(record["dex_marks"], Dict({{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", true}}},
                                       {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}}));
  // Taken from the profile's mythicals, not from the team, which holds none.
  EXPECT_EQ(record["mythicals_seen"], Dict::array({"myth"}));
  EXPECT_EQ(record["trainer_stats_delta"], Dict({{"lass", {{"played", 1}, {"won", 1}}}}));
  EXPECT_EQ(record["analytics"]["event_picks"], Dict::array({Dict{{"event_id", "fair"}, {"choice_index", -1}}}));
  // The run's own trainer comes first, then the one chosen through the mask.
  EXPECT_EQ(record["trainer_ids"], Dict::array({"lass", "gamer"}));
  // The entry keeps all six slots, although only two of them hold a monster.
  EXPECT_EQ(record["match_entry"]["team"].size(), 6u);
  EXPECT_EQ(record["match_entry"]["ended_at"], 1700000000);
  EXPECT_EQ(_um->data().mmr, 1100);
  EXPECT_EQ(_um->data().runs_won, 1);
  EXPECT_TRUE(_um->is_run_settled("w1"));
  EXPECT_TRUE(_um->last_rank_change.empty());

  const Dict before = _um->data().to_dictionary();
  // A settled run returns 0 and leaves the profile exactly as it was, and the hook is not called
  // again.
  EXPECT_EQ(_um->apply_run_results(10), 0);
  EXPECT_EQ(_um->data().to_dictionary(), before);
  EXPECT_EQ(_settled.size(), 1u);
}

// Goes through three endings with one manager. A loss still counts the game but earns no dex
// marks, an endless run settles nothing, and a ranked win moves the rank.
TEST_F(UserManagerTest, LostEndlessAndRankedRuns) {
  auto lost = live_run("l9", false);
  lost->team[0] = monster("ember", 3, true);
  // Nine wins are one short of a won run, yet above the casual par: 20 * (9 - 5) = 80. A lost run
  // can therefore raise the rating.
  EXPECT_EQ(_um->apply_run_results(9), 80);
  const Dict& record = _settled.back();
  EXPECT_EQ(record["outcome"], "lost");
  // The team holds a shiny level 3 ember, so empty marks show that only a won run earns them.
  EXPECT_TRUE(record["dex_marks"].empty());
  EXPECT_EQ(record["counters"], Dict({{"games_played", 1}, {"runs_won", 0}}));
  EXPECT_EQ(record["trainer_stats_delta"]["lass"]["won"], 0);
  EXPECT_EQ(_um->data().games_played, 1);

  auto endless = live_run("e1", false);
  endless->is_endless_mode = true;
  // Twelve wins would pay well in a casual run; endless mode pays 0 and leaves the id unsettled.
  EXPECT_EQ(_um->apply_run_results(12), 0);
  EXPECT_FALSE(_um->is_run_settled("e1"));

  auto ranked = live_run("r1", true);
  // A new bronze profile without faced samples expects 9 wins, so ten give 20 * (10 - 9) = 20.
  EXPECT_EQ(_um->apply_run_results(10), 20);
  EXPECT_EQ(_um->last_rank_change["new_sub"], 7);
  EXPECT_EQ(_um->last_rank_change["old_mmr"], 1000);
  // 1000 + 20; the casual rating, raised by the lost run before, plays no part.
  EXPECT_EQ(_um->last_rank_change["new_mmr"], 1020);
  // _settled is read again here because a settlement that grows the vector may invalidate
  // references taken earlier. A smaller sub is a higher rank: the win moved bronze 8 to bronze 7.
  EXPECT_EQ(_settled.back()["rank_after"], Dict({{"tier", "bronze"}, {"sub", 7}, {"stars", 0}}));
  // The undo is stored under the run id and keeps the rank from before the win.
  EXPECT_EQ(_um->settlement_undo("r1")["old_sub"], 8);
  EXPECT_TRUE(_um->has_tutorial_flag("played_ranked_run"));
}

// The run is passed in directly and was never given to the RunManager. It costs stars and is
// marked settled, but adds no game, trainer statistics or analytics.
TEST_F(UserManagerTest, AbandonedRankedRunCountsOnlyItsRank) {
  auto run = RunData::create();
  run->run_id = "ab";
  run->is_ranked = true;
  run->current_wins = 2;
  run->team.resize(RunData::TEAM_SIZE);
  const Dict change = _um->apply_abandoned_ranked_run(run);
  EXPECT_EQ(change["delta_stars"], -3);
  EXPECT_EQ(_um->data().games_played, 0);
  EXPECT_TRUE(_um->data().trainer_run_stats.empty());
  const Dict& record = _settled.back();
  EXPECT_EQ(record["outcome"], "abandoned");
  EXPECT_TRUE(record["analytics"].empty());
  EXPECT_TRUE(_um->is_run_settled("ab"));
  // The id is settled by now, so a second call must not take the stars again.
  EXPECT_TRUE(_um->apply_abandoned_ranked_run(run).empty());
  // The new id rules out the settled check, so the empty result must come from the run not being
  // ranked.
  run->run_id = "casual";
  run->is_ranked = false;
  EXPECT_TRUE(_um->apply_abandoned_ranked_run(run).empty());
  EXPECT_TRUE(_um->apply_abandoned_ranked_run(nullptr).empty());
}

// One step below gold, a ranked win crosses the tier and earns the season 0 reward during
// settlement, without waiting for the season to end. The granted skin then waits in a queue until
// it is taken.
TEST_F(UserManagerTest, ARankedWinAtGoldQueuesTheSeasonReward) {
  _um->data().rank_tier = "silver";
  _um->data().rank_sub = 1;
  _um->data().rank_stars = 4;
  live_run("g1", true);
  _um->apply_run_results(10);
  EXPECT_EQ(_um->data().rank_tier, "gold");
  EXPECT_EQ(_um->last_badge_cases_granted, std::vector<std::string>{"musician"});
  EXPECT_EQ(_um->take_badge_case_announcements(), std::vector<std::string>{"musician"});
  // Taking the announcements empties the queue, so the skin is not shown twice.
  EXPECT_TRUE(_um->take_badge_case_announcements().empty());
}

// The result is what the rating really moved, -60 from 60 down to 0, not the -100 asked for. A
// record without is_ranked counts as casual.
TEST_F(UserManagerTest, ApplyRunRecordReturnsTheAppliedChange) {
  _um->data().mmr = 60;
  EXPECT_EQ(_um->apply_run_record(Dict{{"run_id", "j1"}, {"mmr_change", -100}}), -60);
  // 0 because the id is settled.
  EXPECT_EQ(_um->apply_run_record(Dict{{"run_id", "j1"}, {"mmr_change", -100}}), 0);
  EXPECT_EQ(_um->apply_run_record(Dict::object()), 0);
}

// The catch-up moves only when the backend answers ok with a season ahead of the stored one. The
// "no season" row carries a 9 to show that the number is ignored without ok. A recap appears only
// for a profile that has played.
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
    _um->adopt_profile(u, true);
    // Cleared by hand so that a recap from the row before cannot pass for one of this row.
    _um->last_season_recap = Dict::object();
    _provider.season = c.season;
    EXPECT_EQ(finish(_um->_reconcile_season()), c.changed);
    EXPECT_EQ(_um->data().season_number, c.season_after);
    EXPECT_EQ(!_um->last_season_recap.empty(), c.recap);
    // The recap is also kept in the profile, so one that was not shown yet survives a restart.
    EXPECT_EQ(_um->data().pending_season_recap, _um->last_season_recap);
  }
  // Not authoritative: not even asked.
  const int reads = _provider.season_reads;
  // Only an authoritative profile may be moved on. A provisional one returns false before the
  // backend is asked, so the read counter stands still.
  _um->adopt_profile(UserData{}, false);
  EXPECT_FALSE(finish(_um->_reconcile_season()));
  EXPECT_EQ(_provider.season_reads, reads);
}

// The stored profile brings a recap that was not shown yet. Even when the season read fails, that
// one is put back for display, and its skins are queued for announcement again.
TEST_F(UserManagerTest, ANewRecapReplacesAnUnshownOne) {
  UserData u;
  u.season_number = 1;
  u.games_played = 4;
  u.pending_season_recap = {{"ended_season", 0}, {"new_season", 1}, {"granted_skins", Dict::array({"musician"})}};
  _um->adopt_profile(u, true);
  _provider.season = {{"ok", false}};
  EXPECT_TRUE(finish(_um->_reconcile_season()));
  EXPECT_EQ(_um->last_season_recap["new_season"], 1);
  EXPECT_EQ(_um->last_badge_cases_granted, std::vector<std::string>{"musician"});

  // Now the backend is two seasons ahead of season 1. The new recap covers 1 to 3 and takes the
  // place of the old one in both places.
  _provider.season = {{"ok", true}, {"number", 3}};
  EXPECT_TRUE(finish(_um->_reconcile_season()));
  EXPECT_EQ(_um->last_season_recap["ended_season"], 1);
  EXPECT_EQ(_um->last_season_recap["new_season"], 3);
  EXPECT_EQ(_um->data().pending_season_recap, _um->last_season_recap);

  const int saves = _saves;
  // Taking the recap clears it in memory and in the profile and saves once. Without that save the
  // same recap would come back at the next start.
  EXPECT_EQ(_um->take_last_season_recap()["new_season"], 3);
  EXPECT_TRUE(_um->data().pending_season_recap.empty());
  EXPECT_TRUE(_um->last_season_recap.empty());
  EXPECT_EQ(_saves, saves + 1);
}

// The request starts under one account and its answer arrives under another. The new profile is
// authoritative and has played a game, so a check of those two alone would let season 5 through
// and reset its rank. The change of identity since the request is what must stop it.
TEST_F(UserManagerTest, AnIdentityChangeDuringTheSeasonReadLeavesTheNewProfileAlone) {
  UserData old;
  old.season_number = 2;
  old.games_played = 5;
  old.ranked_mmr = 1400;
  _um->adopt_profile(old, true);
  _provider.season = {{"ok", true}, {"number", 5}};
  // The request is already waiting on the provider when this returns; everything up to finish()
  // happens during that wait.
  Task<bool> reconcile = _um->_reconcile_season();
  _auth->session_identity_changed.emit();
  // The new account's profile is read and adopted before the season answer comes.
  UserData fresh;
  fresh.games_played = 1;
  _um->adopt_profile(fresh, true);
  EXPECT_FALSE(finish(std::move(reconcile)));
  EXPECT_EQ(_um->data().season_number, 0);
  EXPECT_EQ(_um->data().ranked_mmr, 1000);
  EXPECT_TRUE(_um->last_season_recap.empty());
  EXPECT_TRUE(_um->data().pending_season_recap.empty());
}

// The rules only return the warning text; the manager is the one that logs it, with its own name
// in front.
TEST_F(UserManagerTest, SeasonCatchUpWarnsWhenCapped) {
  UserData u;
  u.season_number = 3;
  u.games_played = 1;
  _um->adopt_profile(u, true);
  _provider.season = {{"ok", true}, {"number", 40}};
  LogCapture log;
  EXPECT_TRUE(finish(_um->_reconcile_season()));
  EXPECT_TRUE(log.contains("UserManager: Season catch-up clamped: 3 -> 40 is 37 seasons, capping at 16 resets."));
  EXPECT_EQ(_um->data().season_number, 40);
}

// Gives a loaded profile the skins its rank and dex already deserve. Master in season 0 earns the
// gold and the master skin, the complete starter set adds lucky_girl, and the list keeps that
// order. A provisional profile gets nothing, and a second pass finds nothing new.
TEST_F(UserManagerTest, CatchUpGrantsWhatTheProfileAlreadyEarned) {
  UserData u;
  u.rank_tier = "master";
  u.rank_sub = 0;
  u.dex_achievements = {{"dribblet", {{"won", true}, {"lv3", true}, {"shiny", true}}},
                        {"ember", {{"won", true}, {"lv3", true}, {"shiny", true}}}};
  _um->adopt_profile(u, false);
  EXPECT_FALSE(_um->_catch_up_badge_cases());
  _um->adopt_profile(u, true);
  EXPECT_TRUE(_um->_catch_up_badge_cases());
  EXPECT_EQ(_um->last_badge_cases_granted, (std::vector<std::string>{"musician", "rich_lady", "lucky_girl"}));
  EXPECT_FALSE(_um->_catch_up_badge_cases());
  UserData later = u;
  // Season 1 has no reward for master, so the list is empty. The copy has the complete dex too,
  // which shows that this call deals with the season reward and not with completed sets.
  later.season_number = 1;
  _um->adopt_profile(later, true);
  EXPECT_EQ(_um->_grant_earned_badge_cases(), std::vector<std::string>{});
}

// From musician, rich_lady, musician and lucky_girl, the announced rich_lady and the second
// musician drop out, and the rest keep their order. Taking them records them as announced and
// saves once; taking from an empty queue does not save.
TEST_F(UserManagerTest, AnnouncementsComeOnceEach) {
  _um->data().announced_badge_cases = {{"rich_lady", true}};
  _um->last_badge_cases_granted = {"musician", "rich_lady", "musician", "lucky_girl"};
  EXPECT_EQ(_um->take_badge_case_announcements(), (std::vector<std::string>{"musician", "lucky_girl"}));
  EXPECT_EQ(_saves, 1);
  EXPECT_TRUE(_um->take_badge_case_announcements().empty());
  EXPECT_EQ(_saves, 1);
}

// Equipping returns true only when the stored choice changes. The default skin is stored as an
// empty string, so equipping "classic" on a new profile is no change, while going back to it from
// musician is one.
TEST_F(UserManagerTest, EquippingBadgeCases) {
  EXPECT_TRUE(_um->is_badge_case_unlocked(""));
  EXPECT_TRUE(_um->is_badge_case_unlocked("classic"));
  EXPECT_EQ(_um->get_equipped_badge_case()->id, "classic");

  EXPECT_FALSE(_um->set_equipped_badge_case("musician"));  // locked
  EXPECT_EQ(_um->data().equipped_badge_case, "");
  EXPECT_FALSE(_um->set_equipped_badge_case("classic"));  // the default is stored as "", unchanged
  EXPECT_TRUE(_um->_unlock_badge_case("musician"));
  // An unlock reports true just the first time; a repeat must not queue the skin again.
  EXPECT_FALSE(_um->_unlock_badge_case("musician"));
  EXPECT_TRUE(_um->is_badge_case_unseen("musician"));
  _um->mark_badge_cases_seen();
  EXPECT_FALSE(_um->has_unseen_badge_cases());

  const int saves = _saves;
  EXPECT_TRUE(_um->set_equipped_badge_case("musician"));
  EXPECT_EQ(_saves, saves + 1);
  EXPECT_EQ(_um->get_equipped_badge_case()->id, "musician");
  EXPECT_TRUE(_um->set_equipped_badge_case("classic"));
  EXPECT_EQ(_um->data().equipped_badge_case, "");

  // Offline the choice waits in the journal and the snapshot, not in a save.
  _rm->set_session_online(false);
  const int snapshots = _snapshots;
  EXPECT_TRUE(_um->set_equipped_badge_case("musician"));
  EXPECT_EQ(_saves, saves + 2);
  EXPECT_EQ(_overrides, Dict({{"equipped_badge_case", "musician"}}));
  EXPECT_EQ(_snapshots, snapshots + 1);

  // A skin that became hidden or locked while equipped gives way to the default.
  _um->data().equipped_badge_case = "ghost";
  _um->data().unlocked_badge_cases["ghost"] = true;
  EXPECT_EQ(_um->get_equipped_badge_case()->id, "classic");
  _um->data().equipped_badge_case = "lucky_girl";
  EXPECT_EQ(_um->get_equipped_badge_case()->id, "classic");
}

// Covers the small memories of a profile: recent trainer offers, statistics per trainer, one-time
// flags and mythicals. The expected _saves also show which of them write at once and which wait
// for a later save.
TEST_F(UserManagerTest, TrainerMemoryAndFlags) {
  _um->record_trainer_offer(false, {"a", "b", "c"}, false);
  _um->record_trainer_offer(false, {"d", "e", "f"}, false);
  _um->record_trainer_offer(false, {"g", "h", "d"}, false);
  EXPECT_EQ(_saves, 0);
  // The memory reaches back two offers, so a, b and c are gone, and d, which was in both, is
  // listed once.
  EXPECT_EQ(_um->get_recent_trainer_offers(false), (std::vector<std::string>{"d", "e", "f", "g", "h"}));
  // The other kind of run, picked by the flag, has a memory of its own.
  EXPECT_TRUE(_um->get_recent_trainer_offers(true).empty());
  _um->advance_trainer_offers_shown();
  EXPECT_EQ(_um->data().trainer_offers_shown, 1);
  EXPECT_EQ(_saves, 1);

  _um->data().trainer_run_stats = {{"lass", {{"won", 2}, {"played", 5}}}};
  // A trainer counts as seen through statistics or through this baseline. lass passes by the
  // first, gamer by the second, youngster_m by neither.
  _um->data().trainer_freshness_baseline = {{"gamer", true}};
  EXPECT_EQ(_um->get_trainer_runs_won("lass"), 2);
  EXPECT_EQ(_um->get_trainer_runs_played("lass"), 5);
  EXPECT_EQ(_um->get_trainer_runs_played("nobody"), 0);
  EXPECT_TRUE(_um->has_seen_trainer("lass"));
  EXPECT_TRUE(_um->has_seen_trainer("gamer"));
  EXPECT_FALSE(_um->has_seen_trainer("youngster_m"));

  _um->mark_level_4_reached();
  // The repeat changes nothing and must not save: one save from the offers shown plus one from the
  // first mark makes 2.
  _um->mark_level_4_reached();
  EXPECT_TRUE(_um->has_reached_level_4());
  EXPECT_EQ(_saves, 2);
  EXPECT_FALSE(_um->has_seen_shiny());
  // Having seen a shiny is no field of its own but is read from this flag.
  _um->set_tutorial_flag("first_shiny");
  EXPECT_TRUE(_um->has_seen_shiny());

  _um->mark_mythical_monster_encountered("myth");
  // ember and pebble are no mythicals, so the manager must look them up and leave them out.
  // Monsters and trinkets share one set.
  _um->mark_mythical_monster_encountered("ember");
  _um->mark_mythical_trinket_encountered("relic");
  _um->mark_mythical_trinket_encountered("pebble");
  EXPECT_EQ(_um->data().encountered_mythicals, Dict({{"myth", true}, {"relic", true}}));
  EXPECT_TRUE(_um->has_encountered_mythical("relic"));
}

// A flag set on a provisional or stale profile must not reach the save hook, since that could
// overwrite a better copy. Once the profile is authoritative and no longer stale, the next change
// is saved.
TEST_F(UserManagerTest, SavesAreRefusedWhileProvisionalStaleOrConflicted) {
  _um->adopt_profile(UserData{}, false);
  _um->set_tutorial_flag("a");
  EXPECT_EQ(_saves, 0);
  _um->adopt_profile(UserData{}, true);
  _um->set_profile_refresh_stale(true);
  _um->set_tutorial_flag("b");
  EXPECT_EQ(_saves, 0);
  _um->set_profile_refresh_stale(false);
  _um->set_tutorial_flag("c");
  EXPECT_EQ(_saves, 1);
}

// Old profiles lack facts the game now asks for, so migrations fill them in from what they do
// have. Having played a game gives the trainer baseline; a game or a shown offer counts as having
// reached level 4 and seen a shiny. A brand new profile gets none of this.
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
    _um->adopt_profile(u, true);
    // True even for the brand new profile, where nothing is filled in. The pass itself is
    // recorded, which is why the repeat below returns false.
    EXPECT_TRUE(_um->run_profile_migrations());
    std::vector<std::string> baseline;
    for (const auto& [id, v] : _um->data().trainer_freshness_baseline.items()) baseline.push_back(id);
    EXPECT_EQ(baseline, c.baseline);
    EXPECT_FALSE(_um->has_seen_trainer("gamer"));
    EXPECT_EQ(_um->has_reached_level_4(), c.level_4);
    EXPECT_EQ(_um->has_seen_shiny(), c.level_4);
    EXPECT_FALSE(_um->run_profile_migrations());  // once
  }

  UserData marks;
  // emperooze is an evolved form, so its marks must move to its base species dribblet. ember is a
  // base species already and stays as it is.
  marks.dex_achievements = {{"emperooze", {{"won", false}, {"lv3", false}, {"shiny", true}}},
                            {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}};
  marks.unlocked_badge_cases = {{"musician", true}, {"rich_lady", true}};
  // rich_lady is still part of a recap nobody has seen, so the migration must not mark it as
  // announced, or the player would never be told. musician has no such recap and counts as old
  // news.
  marks.pending_season_recap = {{"granted_skins", Dict::array({"rich_lady"})}};
  _um->adopt_profile(marks, true);
  EXPECT_TRUE(_um->_migrate_dex_to_base_species());
  EXPECT_EQ(_um->data().dex_achievements, Dict({{"dribblet", {{"won", false}, {"lv3", false}, {"shiny", true}}},
                                                {"ember", {{"won", true}, {"lv3", false}, {"shiny", false}}}}));
  EXPECT_FALSE(_um->_migrate_dex_to_base_species());
  EXPECT_TRUE(_um->_migrate_badge_case_announcements());
  EXPECT_EQ(_um->data().announced_badge_cases, Dict({{"musician", true}}));
}

// The stored position must match the tier. Outside master the refresh clears the old 3 to 0
// without asking the backend.
TEST_F(UserManagerTest, MasterRankFollowsTheProfile) {
  _provider.master_rank = 7;
  _um->data().master_leaderboard_position = 3;
  EXPECT_EQ(finish(_um->refresh_master_rank()), 0);  // not master
  EXPECT_EQ(_um->data().master_leaderboard_position, 0);
  EXPECT_EQ(_provider.rank_reads, 0);

  _um->data().rank_tier = "master";
  EXPECT_EQ(finish(_um->refresh_master_rank()), 7);
  EXPECT_EQ(_um->data().master_leaderboard_position, 7);

  // With no master standing on offer, the last known position is kept instead of being wiped.
  _provider.has_master = false;
  EXPECT_EQ(finish(_um->refresh_master_rank()), 7);
  _provider.has_master = true;

  // An answer meant for the account signed in before changes nothing.
  Task<int> pending = _um->refresh_master_rank();
  _auth->session_identity_changed.emit();
  UserData fresh;
  // The new account is master too, so the tier check would accept the late 7; only the change of
  // identity rules it out.
  fresh.rank_tier = "master";
  _um->adopt_profile(fresh, true);
  EXPECT_EQ(finish(std::move(pending)), 0);
  EXPECT_EQ(_um->data().master_leaderboard_position, 0);
}

// A fetched view is reused while it is under a minute old and the profile and its rating are the
// same. view_reads tells a reused answer from a fresh one, as both return the same data.
TEST_F(UserManagerTest, MasterViewIsReusedForOneMinuteOfTheSameProfile) {
  int64_t clock = 0;
  UserManagerHooks hooks;
  // A clock the test moves by hand, in milliseconds, so no real minute has to pass.
  hooks.now_msec = [&clock] { return clock; };
  _um->set_hooks(hooks);
  _provider.delay = 0.0;
  _um->data().rank_tier = "master";
  _um->data().ranked_mmr = 2100;
  const Dict view{{"me", {{"rank", 4}, {"ranked_mmr", 2100}}}, {"around", Dict::array()}, {"top", Dict::array()}};

  _provider.view = Dict::object();
  EXPECT_TRUE(finish(_um->fetch_master_leaderboard_view()).empty());
  EXPECT_TRUE(finish(_um->fetch_master_leaderboard_view()).empty());
  EXPECT_EQ(_provider.view_reads, 2);  // an empty view is never kept

  _provider.view = view;
  EXPECT_EQ(finish(_um->fetch_master_leaderboard_view()), view);
  clock = 30000;
  // 30 seconds after the fetch at 0, so the kept view answers and the count stays at 3.
  EXPECT_EQ(finish(_um->fetch_master_leaderboard_view()), view);
  EXPECT_EQ(_provider.view_reads, 3);

  _um->data().ranked_mmr = 2140;  // a settlement moved the rating
  // The clock still reads 30000; the rating that went from 2100 to 2140 is enough to force a new
  // read.
  finish(_um->fetch_master_leaderboard_view());
  EXPECT_EQ(_provider.view_reads, 4);
  // 65 seconds after the last fetch at 30000, so past the minute with nothing else changed.
  clock = 95000;
  finish(_um->fetch_master_leaderboard_view());
  EXPECT_EQ(_provider.view_reads, 5);

  // A replacement profile, even one equal to the last, is asked afresh.
  _um->adopt_profile(_um->data(), true);
  finish(_um->fetch_master_leaderboard_view());
  EXPECT_EQ(_provider.view_reads, 6);

  // Outside master the result is empty and the backend is not asked, even though a view was
  // fetched a moment ago.
  _um->data().rank_tier = "diamond";
  EXPECT_TRUE(finish(_um->fetch_master_leaderboard_view()).empty());
  EXPECT_EQ(_provider.view_reads, 6);
}

// After a change of account nothing of the old one may remain: the profile is a new one, and the
// pending rank change and skins are gone. It is provisional until the account's own profile is
// adopted, which keeps the empty one from being saved over it.
TEST_F(UserManagerTest, AnIdentityChangeStartsAnEmptyProfile) {
  _um->data().mmr = 1500;
  _um->last_rank_change = {{"new_tier", "gold"}};
  _um->last_badge_cases_granted = {"musician"};
  const uint64_t generation = _um->profile_generation();
  _auth->session_identity_changed.emit();
  EXPECT_EQ(_um->data(), UserData::create_new());
  EXPECT_FALSE(_um->is_profile_authoritative());
  // Epoch and generation both move, so work begun before the change can tell that its answer is
  // out of date.
  EXPECT_EQ(_um->identity_epoch(), 1u);
  EXPECT_GT(_um->profile_generation(), generation);
  EXPECT_TRUE(_um->last_rank_change.empty());
  EXPECT_TRUE(_um->last_badge_cases_granted.empty());
}

}  // namespace
}  // namespace kelvari
