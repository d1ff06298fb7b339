/*
 * Keeps the current profile in `_data` and changes it as runs end and seasons turn. A finished or
 * abandoned run is turned into a record, the record's deltas are applied to the profile through
 * ProfileRules, what is needed to undo them is remembered, and the completed record goes on to be
 * persisted. Methods that wait remember the identity epoch first and compare it afterwards,
 * because a sign-in during the wait replaces the profile. The `last_*` members carry results over
 * to whoever displays them, and an identity change empties them together with the undo list.
 */
#include "game/profile/user_manager.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/profile/rank_system.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "UserManager";

// Keeps the order and skips ids already queued. Each push is seen by the next search, so repeats
// inside `ids` are dropped too: a queue of {a} given {b, b, a} becomes {a, b}.
void append_missing(std::vector<std::string>& queue, const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (std::find(queue.begin(), queue.end(), id) == queue.end()) queue.push_back(id);
}

Dict rank_of(const UserData& u) { return Dict{{"tier", u.rank_tier}, {"sub", u.rank_sub}, {"stars", u.rank_stars}}; }

}  // namespace

UserManager::UserManager() {
  // The auth service has to be provided before this object is built, since the subscription is
  // made only here. The scoped connection is a member, so the lambda's `this` does not outlive the
  // object.
  if (AuthServices* auth = services().find<AuthServices>())
    _identity_connection = auth->session_identity_changed.connect([this] { on_session_identity_changed(); });
}

UserManager::~UserManager() = default;

// Gives nullptr both when no UserServices is provided and when the one provided is another
// implementation of that interface.
UserManager* UserManager::find() { return dynamic_cast<UserManager*>(services().find<UserServices>()); }

UserManager& UserManager::get() {
  UserManager* m = find();
  assert(m && "UserManager not provided");
  return *m;
}

const GameDatabase* UserManager::db() const { return GameDatabase::find(); }
RunManager* UserManager::run_manager() const { return RunManager::find(); }

// Without a run manager the session counts as online, so a re-read of the profile can still replay
// the offline journal.
bool UserManager::session_online() const {
  const RunManager* rm = run_manager();
  return rm == nullptr || rm->session_online();
}

// The scheduler counts in seconds, so 1.5 becomes 1500. These values serve for measuring ages and
// must not be compared with now_unix(), which counts from another origin in another unit.
int64_t UserManager::now_msec() const {
  if (_hooks.now_msec) return _hooks.now_msec();
  return static_cast<int64_t>(Scheduler::main().time(Clock::REAL) * 1000.0);
}

int64_t UserManager::now_unix() const {
  if (_hooks.now_unix) return _hooks.now_unix();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The generation rises even when the new contents equal the old. The identity epoch is left alone:
// a re-read for the same account is a new generation but not a new identity. `authoritative`
// decides whether save_user() may write this profile out.
void UserManager::adopt_profile(UserData profile, bool authoritative) {
  _data = std::move(profile);
  ++_profile_generation;
  _profile_authoritative = authoritative;
}

void UserManager::on_session_identity_changed() {
  // Coroutines suspended at this moment hold the old epoch and give up when they resume, instead
  // of writing one account's results into another's profile.
  ++_identity_epoch;
  // The empty profile is provisional, so it cannot be saved over the account's real one before a
  // load has answered.
  adopt_profile(UserData::create_new(), false);
  _profile_refresh_stale = false;
  _profile_confirmed_msec = 0;
  last_rank_change = Dict::object();
  last_badge_cases_granted.clear();
  last_season_recap = Dict::object();
  _settlement_undo.clear();
  _master_view_cache = Dict::object();
}

bool UserManager::has_session_conflict() const {
  const RunManager* rm = run_manager();
  return rm != nullptr && rm->has_session_conflict();
}

namespace {
// The profile's questions to the backend, asked of the game's data provider.
class DataProviderProfile : public ProfileProvider {
 public:
  // The adapter is owned by the very UserManager it refers to, so the reference stays valid. It
  // asks for the data provider on each call and therefore follows a provider that is set or
  // replaced later.
  explicit DataProviderProfile(const UserManager& user) : _user(user) {}
  Task<Dict> get_active_season() override {
    DataProvider* p = _user.data_provider();
    // With `ok` false, season catch-up stops before it reads the number, so the 0 is not taken for
    // a live season.
    if (!p) co_return Dict{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}};
    Dict season = co_await p->get_active_season();
    co_return season;
  }
  bool offers_master_rank() const override {
    const DataProvider* p = _user.data_provider();
    return p && p->offers(ProviderOp::GET_MASTER_RANK);
  }
  Task<int> get_master_rank(int ranked_mmr) override {
    DataProvider* p = _user.data_provider();
    if (!p) co_return 0;
    const int rank = co_await p->get_master_rank(ranked_mmr);
    co_return rank;
  }
  bool offers_master_leaderboard_view() const override {
    const DataProvider* p = _user.data_provider();
    return p && p->offers(ProviderOp::GET_MASTER_LEADERBOARD_VIEW);
  }
  Task<Dict> get_master_leaderboard_view() override {
    DataProvider* p = _user.data_provider();
    if (!p) co_return Dict::object();
    Dict view = co_await p->get_master_leaderboard_view();
    co_return view;
  }

 private:
  const UserManager& _user;
};
}  // namespace

// A provider set explicitly wins. Otherwise the adapter is created on first need and kept, but it
// is handed out only while there is a data provider behind it.
ProfileProvider* UserManager::profile_provider() {
  if (_provider) return _provider;
  if (!data_provider()) return nullptr;
  if (!_data_profile) _data_profile = std::make_unique<DataProviderProfile>(*this);
  return _data_profile.get();
}

DataProvider* UserManager::data_provider() const {
  if (_data_provider) return _data_provider;
  RunManager* rm = run_manager();
  return rm ? &rm->data_provider() : nullptr;
}

// A provisional or stale profile may be older than the backend's copy and would overwrite it. A
// refused change stays in memory only: nothing is queued here for a later try, and the next
// adopted profile replaces it.
void UserManager::save_user() {
  if (!_profile_authoritative || _profile_refresh_stale) return;
  if (has_session_conflict()) return;
  save_profile_now();
  write_profile_snapshot();
}

// Checks none of the conditions of save_user(), so a caller must have settled them first. With
// neither a hook nor a provider, nothing is written.
void UserManager::save_profile_now() {
  if (_hooks.save) {
    _hooks.save(_data);
  } else if (DataProvider* provider = data_provider()) {
    provider->save_user(_data.to_dictionary());
  }
}

// Always holds a value here, even for the provisional empty profile, so its presence does not show
// that a load has succeeded.
std::optional<ProfileSummary> UserManager::profile() const {
  return ProfileSummary{.games_played = _data.games_played,
                        .ranked_mmr = _data.ranked_mmr,
                        .display_name = _data.display_name,
                        .rank_tier = _data.rank_tier,
                        .runs_won = _data.runs_won,
                        .rank_sub = _data.rank_sub,
                        .rank_stars = _data.rank_stars,
                        .master_leaderboard_position = _data.master_leaderboard_position};
}

// --- Run results. ---

bool UserManager::is_run_settled(const std::string& run_id) const {
  return ProfileRules::is_run_settled(_data, run_id);
}

int UserManager::get_mmr_for_run(const RunAccess& run_data) const {
  return run_data.is_ranked ? _data.ranked_mmr : _data.mmr;
}

// Works from the rating and tier the profile has now, so it has to run before the run's own deltas
// are applied.
int UserManager::_ranked_mmr_change(const RunData& run, int total_wins) const {
  return ProfileRules::ranked_mmr_change(_data.ranked_mmr, _data.rank_tier, run.faced_opponent_mmrs, total_wins);
}

// Reads the profile without changing it. With `finished` false the record has no dex marks,
// trainer stats or analytics and both counters are 0, yet it still carries a rating change, a star
// delta for ranked runs and a match entry.
Dict UserManager::_build_run_record(const RunData& run, int total_wins, const std::string& outcome,
                                    bool finished) const {
  const bool won = total_wins >= ProfileRules::WINS_TO_WIN_RUN;
  // Read once, so that the record and its match entry carry the same end time.
  const int64_t ended_at = now_unix();
  const GameDatabase* database = db();

  Dict dex_marks = Dict::object();
  // Marks are gathered per base species and are only ever switched on. A level 3 monster and a
  // shiny level 1 monster of the same base species together give one mark with `won`, `lv3` and
  // `shiny` all true.
  if (finished && won) {
    for (const MonsterRef& m : utils::with_devoured_copies(run.team)) {
      if (!m || !m->data) continue;
      const std::string base = database ? database->get_base_species_id(m->data->id) : m->data->id;
      Dict& mark = dex_marks[base];
      // Indexing creates an empty entry for a species met for the first time. Only that entry is
      // initialised; a later copy adds to the marks already there.
      if (!mark.is_object()) mark = UserData::empty_dex_mark();
      mark["won"] = true;
      if (m->level >= 3) mark["lv3"] = true;
      if (m->is_shiny) mark["shiny"] = true;
    }
  }

  // The type is tested before the value is read, so a stored entry that is not a boolean is left
  // out. The flags below are filtered the same way.
  Dict mythicals = Dict::array();
  for (const auto& [id, seen] : _data.encountered_mythicals.items())
    if (seen.is_boolean() && seen.get<bool>()) mythicals.push_back(id);
  Dict flags = Dict::array();
  for (const auto& [name, set] : _data.tutorial_flags.items())
    if (set.is_boolean() && set.get<bool>()) flags.push_back(name);
  // Here the key alone counts, whatever value is stored with it.
  Dict announced = Dict::array();
  for (const auto& [id, value] : _data.announced_badge_cases.items()) announced.push_back(id);

  // A delta and not a total: a finished run lost with trainer `t` gives {t: {played: 1, won: 0}}.
  Dict trainer_stats = Dict::object();
  if (finished && !run.trainer_id.empty()) trainer_stats[run.trainer_id] = Dict{{"played", 1}, {"won", won ? 1 : 0}};

  // Empty objects fill the list up to TEAM_SIZE, so a match entry has at least that many slots
  // even for a small team.
  Dict team = utils::serialize_monsters(run.team);
  while (team.size() < static_cast<size_t>(RunData::TEAM_SIZE)) team.push_back(Dict::object());
  Dict match_entry{{"run_id", run.run_id},         {"ended_at", ended_at},       {"is_ranked", run.is_ranked},
                   {"trainer_id", run.trainer_id}, {"round", run.current_round}, {"lives", run.vitals().lives},
                   {"wins", run.current_wins},     {"outcome", outcome},         {"team", std::move(team)}};

  Dict analytics = Dict::object();
  if (finished) {
    Dict picks = Dict::array();
    for (const Dict& pick : run.event_history)
      picks.push_back(
          Dict{{"event_id", dict_str(pick, "event_id")}, {"choice_index", dict_int(pick, "choice_index", -1)}});
    analytics = Dict{{"trinket_ids", run.trinkets().ever_held},
                     {"event_picks", std::move(picks)},
                     {"monster_species_ids", run.monsters_ever_owned}};
  }

  Dict trainer_ids = Dict::array({run.trainer_id});
  for (const std::string& id : run.trinkets().mask_choices) trainer_ids.push_back(id);

  // The ranked change depends on the current rating and the opponents faced, the casual one on the
  // wins alone. In the record below, `rank_after` still holds the rank from before the run; the
  // settling methods overwrite it.
  const int mmr_change =
      run.is_ranked ? _ranked_mmr_change(run, total_wins) : ProfileRules::casual_mmr_change(total_wins);
  return Dict{
      {"run_id", run.run_id},
      {"is_ranked", run.is_ranked},
      {"set_id", run.active_set_id},
      {"trainer_id", run.trainer_id},
      {"total_wins", total_wins},
      {"lives", run.vitals().lives},
      {"round", run.current_round},
      {"outcome", outcome},
      {"ended_at", ended_at},
      {"faced_opponent_mmrs", run.faced_opponent_mmrs},
      {"mmr_change", mmr_change},
      {"star_delta", run.is_ranked ? RankSystem::star_delta_for_wins(total_wins) : 0},
      {"rank_after", rank_of(_data)},
      {"season_number", _data.season_number},
      {"dex_marks", std::move(dex_marks)},
      {"mythicals_seen", std::move(mythicals)},
      {"tutorial_flags", std::move(flags)},
      {"announced_badge_cases", std::move(announced)},
      {"trainer_stats_delta", std::move(trainer_stats)},
      {"counters", Dict{{"games_played", finished ? 1 : 0}, {"runs_won", finished && won ? 1 : 0}}},
      {"match_entry", std::move(match_entry)},
      {"analytics", std::move(analytics)},
      {"trail", run.offline_trail_record()},
      {"battles", run.battle_trail},
      {"trainer_ids", std::move(trainer_ids)},
  };
}

RecordApplication UserManager::_apply_record_deltas(const Dict& record, bool rank_settled_by_server) {
  return ProfileRules::apply_record_deltas(_data, record, rank_settled_by_server, db());
}

void UserManager::remember_undo(const std::string& run_id, Dict undo) {
  if (run_id.empty()) return;
  // Dropping an earlier entry for the same run keeps the ids unique and makes this run the newest.
  // The list grows by at most one per call, so a single erase at the front is enough: the 21st run
  // pushes out the oldest.
  std::erase_if(_settlement_undo, [&](const auto& e) { return e.first == run_id; });
  _settlement_undo.emplace_back(run_id, std::move(undo));
  if (_settlement_undo.size() > SETTLEMENT_UNDO_MAX) _settlement_undo.erase(_settlement_undo.begin());
}

Dict UserManager::settlement_undo(const std::string& run_id) const {
  for (const auto& [id, undo] : _settlement_undo)
    if (id == run_id) return undo;
  return Dict::object();
}

int UserManager::apply_run_results(int total_wins) {
  RunManager* rm = run_manager();
  const std::shared_ptr<RunData> run = rm ? rm->data() : nullptr;
  // A run that is missing, already settled or endless changes nothing and yields 0. The rank
  // change is cleared so that an earlier run's result is not left standing as this one's.
  if (!run || is_run_settled(run->run_id) || run->is_endless_mode) {
    last_rank_change = Dict::object();
    return 0;
  }
  const std::string outcome = total_wins >= ProfileRules::WINS_TO_WIN_RUN ? "won" : "lost";
  Dict record = _build_run_record(*run, total_wins, outcome, true);
  RecordApplication applied = _apply_record_deltas(record, false);
  last_rank_change = applied.rank_change;
  // Skins earned through rank are announced for ranked runs only, completion skins for either
  // kind.
  last_badge_cases_granted = run->is_ranked ? applied.earned_skins : std::vector<std::string>{};
  append_missing(last_badge_cases_granted, applied.completion_skins);
  // Has to follow the deltas, which move the rank, and precede persisting, which passes the record
  // on.
  record["rank_after"] = rank_of(_data);
  remember_undo(run->run_id, std::move(applied.undo));
  _persist_settlement(record, run);
  return dict_int32(record, "mmr_change");
}

// Takes the wins reached so far as the total and returns the rank change, not the rating change.
// Casual and endless runs are turned away with an empty result.
Dict UserManager::apply_abandoned_ranked_run(const std::shared_ptr<RunData>& run) {
  if (!run || !run->is_ranked || run->is_endless_mode || is_run_settled(run->run_id)) {
    last_rank_change = Dict::object();
    return Dict::object();
  }
  Dict record = _build_run_record(*run, run->current_wins, "abandoned", false);
  RecordApplication applied = _apply_record_deltas(record, false);
  last_rank_change = applied.rank_change;
  last_badge_cases_granted = applied.earned_skins;
  record["rank_after"] = rank_of(_data);
  remember_undo(run->run_id, std::move(applied.undo));
  _persist_settlement(record, run);
  return applied.rank_change;
}

// Applies a record built earlier. It neither persists nor saves anything and leaves
// `last_rank_change` and the announcements alone, so those steps are up to the caller. The undo
// entry is still kept.
int UserManager::apply_run_record(const Dict& record) {
  if (!record.is_object() || record.empty() || is_run_settled(dict_str(record, "run_id"))) return 0;
  RecordApplication applied = _apply_record_deltas(record, false);
  remember_undo(dict_str(record, "run_id"), applied.undo);
  return applied.applied_mmr_change;
}

// --- Seasons and rewards. ---

std::vector<std::string> UserManager::_grant_season_rewards(int season, std::string_view tier) {
  return ProfileRules::grant_season_rewards(_data, db(), season, tier);
}

std::vector<std::string> UserManager::_grant_earned_badge_cases() {
  return _grant_season_rewards(_data.season_number, _data.rank_tier);
}

bool UserManager::is_dex_set_complete(std::string_view set_id) const {
  return ProfileRules::is_dex_set_complete(_data, db(), set_id);
}

std::vector<std::string> UserManager::_grant_completion_badge_cases() {
  return ProfileRules::grant_completion_badge_cases(_data, db());
}

bool UserManager::_catch_up_badge_cases() {
  if (!_profile_authoritative) return false;
  // Replaces the announcement list where queue_announcements() extends it. Start-up therefore runs
  // this before _reconcile_season(); the other way round, the skins of a pending recap would be
  // lost from the list.
  last_badge_cases_granted = _grant_earned_badge_cases();
  append_missing(last_badge_cases_granted, _grant_completion_badge_cases());
  return !last_badge_cases_granted.empty();
}

void UserManager::_raise_season_tier_history(int season, std::string_view tier) {
  ProfileRules::raise_season_tier_history(_data, season, tier);
}

void UserManager::queue_announcements(const std::vector<std::string>& ids) {
  append_missing(last_badge_cases_granted, ids);
}

Task<bool> UserManager::_reconcile_season() {
  co_await owned_by(_lifetime);
  if (!_profile_authoritative) co_return false;
  bool changed = false;
  // A recap still stored in the profile was not taken in an earlier session, so it is offered
  // again along with the skins it granted.
  if (!_data.pending_season_recap.empty()) {
    last_season_recap = _data.pending_season_recap;
    changed = true;
  }
  std::vector<std::string> granted;
  for (const Dict& id : dict_array(_data.pending_season_recap, "granted_skins"))
    if (id.is_string()) granted.push_back(id.get<std::string>());
  queue_announcements(granted);
  ProfileProvider* provider = profile_provider();
  if (provider == nullptr) co_return changed;

  const uint64_t epoch = _identity_epoch;
  const Dict season = co_await provider->get_active_season();
  // Another account signed in while we waited: its fresh profile is not the
  // one whose seasons ended, and must not be reset or given a recap.
  if (epoch != _identity_epoch || !_profile_authoritative) co_return false;
  if (!dict_bool(season, "ok")) co_return changed;

  const int live = dict_int32(season, "number");
  // Read after the wait, so that a profile re-read for the same account in the meantime is the one
  // that counts.
  const int stored = _data.season_number;
  SeasonCatchUp caught = ProfileRules::catch_up_seasons(_data, stored, live);
  if (!caught.changed) co_return changed;
  if (!caught.warning.empty()) log_warning(COMPONENT, caught.warning);
  // Stored twice: one copy for showing now, the other in the profile, so that the recap survives a
  // restart until it is taken.
  if (!caught.recap.empty()) {
    last_season_recap = caught.recap;
    _data.pending_season_recap = caught.recap;
  }
  co_return true;
}

Dict UserManager::take_last_season_recap() {
  // The exchange leaves an empty object behind, so a second call returns nothing to show. The
  // profile's copy is cleared before saving; if save_user() refuses, a copy saved earlier still
  // holds the recap.
  Dict recap = std::exchange(last_season_recap, Dict::object());
  if (!_data.pending_season_recap.empty()) {
    _data.pending_season_recap = Dict::object();
    save_user();
  }
  return recap;
}

}  // namespace kelvari
