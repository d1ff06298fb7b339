// Badge cases, unlocks, mythicals, trainer memory, flags, the one-time
// migrations and the master standing of UserManager.

#include <algorithm>

#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/profile/rank_system.h"
#include "game/profile/user_manager.h"

namespace kelvari {

// --- Badge cases. ---

bool UserManager::is_badge_case_unlocked(std::string_view skin_id) const {
  return ProfileRules::is_badge_case_unlocked(_data, db(), skin_id);
}

bool UserManager::_unlock_badge_case(std::string_view skin_id) {
  return ProfileRules::unlock_badge_case(_data, db(), skin_id);
}

// The granted list is emptied as it is read, and the ids are marked and saved before they are
// returned, so a case is announced once even if it was granted twice or the game restarts.
std::vector<std::string> UserManager::take_badge_case_announcements() {
  std::vector<std::string> due;
  for (const std::string& id : std::exchange(last_badge_cases_granted, {})) {
    if (id.empty() || dict_has(_data.announced_badge_cases, id)) continue;
    _data.announced_badge_cases[id] = true;
    due.push_back(id);
  }
  if (!due.empty()) save_user();
  return due;
}

bool UserManager::has_unseen_badge_cases() const { return !_data.unseen_badge_cases.empty(); }

bool UserManager::is_badge_case_unseen(std::string_view skin_id) const {
  return dict_has(_data.unseen_badge_cases, skin_id);
}

// The early return avoids a profile write when there is nothing to clear.
void UserManager::mark_badge_cases_seen() {
  if (_data.unseen_badge_cases.empty()) return;
  _data.unseen_badge_cases = Dict::object();
  save_user();
}

// An id that is empty, unknown, hidden or not unlocked falls back to the default case. The stored
// choice is left as it is, so it shows again once it qualifies. Without a database the result is
// null.
BadgeCaseRef UserManager::get_equipped_badge_case() const {
  const GameDatabase* database = db();
  if (database == nullptr) return nullptr;
  const std::string& id = _data.equipped_badge_case;
  if (!id.empty())
    if (BadgeCaseRef skin = database->get_badge_case_by_id(id); skin && !skin->hidden && is_badge_case_unlocked(id))
      return skin;
  return database->get_default_badge_case();
}

std::string UserManager::equipped_badge_case_id() const {
  BadgeCaseRef skin = get_equipped_badge_case();
  return skin ? skin->id : std::string();
}

bool UserManager::set_equipped_badge_case(const std::string& skin_id) {
  std::string chosen = skin_id;
  // The default case is stored as an empty id. Its real id is turned into that form before the
  // comparison below, so picking the default while it is already in use counts as no change.
  if (const GameDatabase* database = db())
    if (BadgeCaseRef fallback = database->get_default_badge_case(); fallback && fallback->id == chosen) chosen.clear();
  if (!is_badge_case_unlocked(chosen) || chosen == _data.equipped_badge_case) return false;
  _data.equipped_badge_case = chosen;
  if (session_online()) {
    save_user();
  } else {
    // Offline the backend cannot take the choice now: it waits for the next
    // online session, and the snapshot keeps it across a restart meanwhile.
    _journal_override(std::string(EQUIPPED_BADGE_CASE_OVERRIDE), chosen);
    write_profile_snapshot();
  }
  return true;
}

// --- Unlocks by counters. ---

bool UserManager::is_set_unlocked(const SetData& set_data) const {
  // A requirement of 0 or less means open from the start; with 5, the set opens at the fifth won
  // run.
  return set_data.unlock_wins <= 0 || _data.runs_won >= set_data.unlock_wins;
}

// --- Mythicals. ---

void UserManager::mark_mythical_monster_encountered(const std::string& species_id) {
  const GameDatabase* database = db();
  if (database == nullptr) return;
  // Reduced to the base species first, so every form of a species shares one entry and only the
  // first meeting causes a save.
  const std::string base = database->get_base_species_id(species_id);
  const SpeciesRef species = database->get_species_by_id(base);
  if (!species || species->tier != GameDatabase::DEX_MYTHICAL_TIER || has_encountered_mythical(base)) return;
  _data.encountered_mythicals[base] = true;
  save_user();
}

void UserManager::mark_mythical_trinket_encountered(const std::string& trinket_id) {
  const GameDatabase* database = db();
  if (database == nullptr) return;
  const TrinketRef trinket = database->get_trinket_by_id(trinket_id);
  if (!trinket || trinket->tier != GameDatabase::DEX_MYTHICAL_TIER || has_encountered_mythical(trinket_id)) return;
  // Trinkets share this map with monsters; their ids go in unchanged, while monster ids are stored
  // as base species.
  _data.encountered_mythicals[trinket_id] = true;
  save_user();
}

bool UserManager::has_encountered_mythical(const std::string& id) const {
  return UserData::flag_set(_data.encountered_mythicals, id);
}

// --- Trainers. ---

int UserManager::get_trainer_runs_won(const std::string& trainer_id) const {
  return dict_int32(dict_object(_data.trainer_run_stats, trainer_id), "won");
}

int UserManager::get_trainer_runs_played(const std::string& trainer_id) const {
  return dict_int32(dict_object(_data.trainer_run_stats, trainer_id), "played");
}

// Expects a base species id, the form _migrate_dex_to_base_species gives the keys. A missing or
// malformed entry yields a default DexMarks.
DexMarks UserManager::dex_marks(const std::string& base_species_id) const {
  const Dict* mark = dict_get(_data.dex_achievements, base_species_id);
  if (mark == nullptr || !mark->is_object()) return {};
  return DexMarks{dict_bool(*mark, "won"), dict_bool(*mark, "lv3"), dict_bool(*mark, "shiny")};
}

// The baseline stands in for play counts: _migrate_trainer_freshness fills it, so trainers never
// played can still count as seen.
bool UserManager::has_seen_trainer(const std::string& trainer_id) const {
  return get_trainer_runs_played(trainer_id) > 0 || UserData::flag_set(_data.trainer_freshness_baseline, trainer_id);
}

// Flattens the stored offers, oldest first, and keeps the first occurrence of each id: [a, b] then
// [b, c] gives a, b, c.
std::vector<std::string> UserManager::get_recent_trainer_offers(bool is_ranked) const {
  std::vector<std::string> ids;
  for (const Dict& offer : dict_array(_data.recent_trainer_offers, is_ranked ? "ranked" : "casual"))
    for (const Dict& id : offer)
      if (id.is_string() && std::find(ids.begin(), ids.end(), id.get<std::string>()) == ids.end())
        ids.push_back(id.get<std::string>());
  return ids;
}

// One offer is stored as one inner list, and the oldest lists go once there are more than
// TRAINER_OFFER_MEMORY. With persist false the change stays in memory until some later save.
void UserManager::record_trainer_offer(bool is_ranked, const std::vector<std::string>& offered_ids, bool persist) {
  const char* mode = is_ranked ? "ranked" : "casual";
  if (!_data.recent_trainer_offers.is_object()) _data.recent_trainer_offers = UserData::default_trainer_offers();
  Dict& offers = _data.recent_trainer_offers[mode];
  // A mode that is missing or holds something other than a list starts afresh, since push_back on
  // another JSON type would throw.
  if (!offers.is_array()) offers = Dict::array();
  offers.push_back(offered_ids);
  while (static_cast<int>(offers.size()) > TRAINER_OFFER_MEMORY) offers.erase(offers.begin());
  if (persist) save_user();
}

void UserManager::advance_trainer_offers_shown() {
  // The reveal migrations read this counter as well: any value above 0 marks a profile that has
  // been in use.
  ++_data.trainer_offers_shown;
  save_user();
}

// --- Flags. ---

void UserManager::set_tutorial_flag(const std::string& flag_name) {
  if (has_tutorial_flag(flag_name)) return;
  _data.tutorial_flags[flag_name] = true;
  save_user();
}

void UserManager::clear_tutorial_flags(const std::vector<std::string>& flags) {
  for (const std::string& flag : flags) _data.tutorial_flags.erase(flag);
  save_user();
}

bool UserManager::has_tutorial_flag(const std::string& flag_name) const {
  return UserData::flag_set(_data.tutorial_flags, flag_name);
}

// Either flag is enough. _migrate_shiny_reveal sets the second one for profiles already in use, so
// they count as having seen a shiny without a recorded first one.
bool UserManager::has_seen_shiny() const {
  return has_tutorial_flag(std::string(FIRST_SHINY_FLAG)) || has_tutorial_flag(std::string(SHINY_REVEAL_FLAG));
}

// --- Migrations. ---

bool UserManager::run_profile_migrations() {
  bool changed = false;
  // The |= form calls every migration even after one has reported a change; a short-circuiting ||
  // would skip the rest. Nothing is saved here, so the caller has to save when the result is true.
  changed |= _migrate_trainer_freshness();
  changed |= _migrate_level_4_reveal();
  changed |= _migrate_shiny_reveal();
  changed |= _migrate_dex_to_base_species();
  changed |= _migrate_badge_case_announcements();
  return changed;
}

bool UserManager::_migrate_trainer_freshness() {
  const std::string flag(FRESHNESS_MIGRATION_FLAG);
  if (has_tutorial_flag(flag)) return false;
  // Only profiles with finished games get a baseline. Trainers on the new list are left out of it,
  // so they still show as unseen to those players.
  if (_data.games_played > 0)
    if (const GameDatabase* database = db())
      for (const TrainerRef& trainer : database->get_all_trainers()) {
        const auto& fresh = FRESHNESS_PATCH_NEW_TRAINERS;
        if (std::find(fresh.begin(), fresh.end(), trainer->id) == fresh.end())
          _data.trainer_freshness_baseline[trainer->id] = true;
      }
  _data.tutorial_flags[flag] = true;
  return true;
}

bool UserManager::_migrate_level_4_reveal() {
  const std::string flag(LEVEL_4_MIGRATION_FLAG);
  if (has_tutorial_flag(flag)) return false;
  // Either counter proves earlier use: 0 games but 1 offer shown is enough. An unused profile gets
  // only the migration flag, so its reveal is still to come.
  if (_data.games_played > 0 || _data.trainer_offers_shown > 0)
    _data.tutorial_flags[std::string(REACHED_LEVEL_4_FLAG)] = true;
  _data.tutorial_flags[flag] = true;
  return true;
}

bool UserManager::_migrate_shiny_reveal() {
  const std::string flag(SHINY_REVEAL_MIGRATION_FLAG);
  if (has_tutorial_flag(flag)) return false;
  // Uses the same test for earlier use as the level 4 migration, but is guarded by its own flag,
  // so each runs once independently.
  if (_data.games_played > 0 || _data.trainer_offers_shown > 0)
    _data.tutorial_flags[std::string(SHINY_REVEAL_FLAG)] = true;
  _data.tutorial_flags[flag] = true;
  return true;
}

// Needs no flag: once every key is a base species, moved stays false and repeating it changes
// nothing. Without a database it returns without a trace and can run again later.
bool UserManager::_migrate_dex_to_base_species() {
  const GameDatabase* database = db();
  if (database == nullptr) return false;
  Dict merged = Dict::object();
  bool moved = false;
  for (const auto& [id, mark] : _data.dex_achievements.items()) {
    const std::string base = database->get_base_species_id(id);
    if (base != id) moved = true;
    // Indexing creates a null entry for a new base species, which the next line turns into an
    // empty mark.
    Dict& into = merged[base];
    if (!into.is_object()) into = UserData::empty_dex_mark();
    // Marks are combined, never cleared: a form with "won" and a base entry with "lv3" end up as
    // one entry with both.
    for (const char* key : {"won", "lv3", "shiny"})
      if (dict_bool(mark, key)) into[key] = true;
  }
  if (moved) _data.dex_achievements = std::move(merged);
  return moved;
}

bool UserManager::_migrate_badge_case_announcements() {
  const std::string flag(BADGE_CASE_ANNOUNCE_MIGRATION_FLAG);
  if (has_tutorial_flag(flag)) return false;
  const Dict still_due = dict_array(_data.pending_season_recap, "granted_skins");
  for (const auto& [id, value] : _data.unlocked_badge_cases.items()) {
    // Cases named in the pending season recap stay unannounced. All other unlocked ones are
    // marked, so an existing collection is not announced as if it were new.
    if (std::find(still_due.begin(), still_due.end(), Dict(id)) != still_due.end()) continue;
    _data.announced_badge_cases[id] = true;
  }
  _data.tutorial_flags[flag] = true;
  return true;
}

// --- Master standing. ---

Task<int> UserManager::refresh_master_rank() {
  co_await owned_by(_lifetime);
  if (!RankSystem::is_master(&_data)) {
    // Outside master the stored position is reset without asking the provider, so a standing from
    // before a demotion does not linger.
    _data.master_leaderboard_position = 0;
    co_return 0;
  }
  ProfileProvider* provider = profile_provider();
  // When no rank can be fetched, the last known position is returned unchanged.
  if (provider == nullptr || !provider->offers_master_rank()) co_return _data.master_leaderboard_position;
  const uint64_t epoch = _identity_epoch;
  const int position = co_await provider->get_master_rank(_data.ranked_mmr);
  // An answer for the account that was signed in before changes nothing now.
  if (epoch != _identity_epoch) co_return 0;
  _data.master_leaderboard_position = position;
  co_return position;
}

Task<Dict> UserManager::fetch_master_leaderboard_view() {
  co_await owned_by(_lifetime);
  ProfileProvider* provider = profile_provider();
  if (!RankSystem::is_master(&_data) || provider == nullptr || !provider->offers_master_leaderboard_view())
    co_return Dict::object();
  const int64_t now = now_msec();
  // The cached view is reused only for the same profile generation and rating and only while it is
  // young enough; a change in either forces a new request.
  if (!_master_view_cache.empty() && _master_view_generation == _profile_generation &&
      _master_view_mmr == _data.ranked_mmr && now - _master_view_fetched_msec < MASTER_BOARD_REUSE_MS)
    co_return _master_view_cache;

  const uint64_t epoch = _identity_epoch;
  // Taken before the request, so the cache is labelled with the state it was asked for: if the
  // rating goes from 2000 to 2030 meanwhile, the view is stored under 2000 and the next call
  // fetches again.
  const uint64_t generation = _profile_generation;
  const int mmr = _data.ranked_mmr;
  Dict view = co_await provider->get_master_leaderboard_view();
  if (epoch != _identity_epoch) co_return Dict::object();
  // An empty answer is returned but not cached, so it neither replaces an earlier view nor blocks
  // the next request.
  if (view.is_object() && !view.empty()) {
    _master_view_cache = view;
    _master_view_generation = generation;
    _master_view_mmr = mmr;
    _master_view_fetched_msec = now_msec();
  }
  co_return view;
}

}  // namespace kelvari
