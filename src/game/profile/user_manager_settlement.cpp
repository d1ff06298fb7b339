// Settling finished runs: the record goes into the offline journal first and
// leaves it only once the backend has answered for it (and the profile write
// carrying its other effects has landed), so a run is counted once whatever
// fails in between. Offline, the journal waits for the next online session
// and is replayed into the backend's copy of the profile.

#include <algorithm>
#include <set>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/scheduler.h"
#include "game/profile/rank_system.h"
#include "game/profile/user_manager.h"
#include "game/run/data_provider.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/storage/offline_journal.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "UserManager";

// Output past 511 characters is cut off, not written beyond the buffer. Arguments reach snprintf
// as C varargs, so callers pass c_str() and plain ints, not std::string.
template <class... Args>
std::string line(const char* pattern, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

// Clears a flag of the manager when the task ends, unless the manager went first.
struct FlagGuard {
  bool* flag;
  // Held weakly on purpose: a strong reference would keep the token alive, and the destructor
  // could not tell that the flag's owner had gone.
  std::weak_ptr<const void> life;
  ~FlagGuard() {
    if (!life.expired()) *flag = false;
  }
};

}  // namespace

// The profile's own settled list is asked first; the journal is read only when that list does not
// know the run. A record still waiting for replay also counts as concluded.
bool UserManager::is_run_concluded(const std::string& run_id) const {
  if (run_id.empty()) return false;
  if (is_run_settled(run_id)) return true;
  const OfflineJournal journal = OfflineJournal::read();
  return journal.is_abandoned(run_id) || journal.holds_run(run_id);
}

// Reads the journal afresh, adds to it and writes it back with no suspension in between, so
// entries that other tasks added earlier are kept.
void UserManager::append_journal_record(const Dict& record) {
  OfflineJournal journal = OfflineJournal::read();
  journal.records.push_back(record);
  journal.write();
}

void UserManager::remove_journal_record(const std::string& run_id) {
  OfflineJournal journal = OfflineJournal::read();
  if (journal.drop_run(run_id)) journal.write();
}

// Overrides are stored by key, so a later choice replaces an earlier one still waiting. A hook,
// when set, takes the place of the journal write altogether.
void UserManager::_journal_override(const std::string& key, const Dict& value) {
  if (_hooks.journal_override) {
    _hooks.journal_override(key, value);
    return;
  }
  OfflineJournal journal = OfflineJournal::read();
  journal.overrides[key] = value;
  journal.write();
}

// Does nothing online. Offline, the run is marked settled in the local profile at once, and its id
// is journaled so that reconcile_offline_journal can mark it in the backend's copy too.
void UserManager::note_run_abandoned_offline(const std::string& run_id) {
  if (run_id.empty() || session_online()) return;
  ProfileRules::mark_run_settled(_data, run_id);
  OfflineJournal journal = OfflineJournal::read();
  if (!journal.is_abandoned(run_id)) journal.abandoned.push_back(run_id);
  journal.write();
  write_profile_snapshot();
}

// Reports statistics only and changes no profile data. The rating sent is the profile's current
// one, not one from the record, so callers run this after the settlement has changed or withdrawn
// the rating.
void UserManager::log_offline_run_results(const Dict& record) {
  if (dict_str(record, "outcome") == "abandoned") return;
  DataProvider* provider = data_provider();
  if (!provider || !provider->offers(ProviderOp::LOG_RUN_RESULTS)) return;
  const Dict analytics = dict_object(record, "analytics");
  const bool ranked = dict_bool(record, "is_ranked");
  provider->log_run_results(Dict{
      {"trainer_id", dict_str(record, "trainer_id")},
      {"wins", dict_int(record, "total_wins")},
      {"trinket_ids", dict_array(analytics, "trinket_ids")},
      {"event_picks", dict_array(analytics, "event_picks")},
      {"monster_species_ids", dict_array(analytics, "monster_species_ids")},
      {"mode", ranked ? "ranked" : "casual"},
      {"mmr", ranked ? _data.ranked_mmr : _data.mmr},
      {"set_id", dict_str(record, "set_id")},
  });
}

// Takes the answer field by field: a missing or wrongly typed field leaves the local value alone,
// so {"mmr": 1200} changes mmr and nothing else. The settled ids and match history are replaced
// whole, not merged.
void UserManager::adopt_server_profile_fields(const Dict& fields) {
  if (!fields.is_object() || fields.empty()) return;
  auto take_int = [&](const char* key, int& field) {
    if (const Dict* v = dict_get(fields, key); v && v->is_number()) field = dict_int32(fields, key, field);
  };
  take_int("mmr", _data.mmr);
  take_int("ranked_mmr", _data.ranked_mmr);
  take_int("rank_sub", _data.rank_sub);
  take_int("rank_stars", _data.rank_stars);
  take_int("games_played", _data.games_played);
  take_int("runs_won", _data.runs_won);
  // A tier name that RankSystem does not know has a negative index and is ignored, so it cannot
  // end up in the profile.
  if (const Dict* tier = dict_get(fields, "rank_tier");
      tier && tier->is_string() && RankSystem::tier_index(tier->get<std::string>()) >= 0)
    _data.rank_tier = tier->get<std::string>();
  if (const Dict* ids = dict_get(fields, "settled_run_ids"); ids && ids->is_array()) _data.settled_run_ids = *ids;
  if (const Dict* history = dict_get(fields, "match_history"); history && history->is_array())
    _data.match_history = *history;
}

// The rank and rating saved before the record was applied come back as they
// were: subtracting the change again would not undo a rating floored at 0, a
// promotion, or a step into master.
void UserManager::withdraw_rank_change(const Dict& record) {
  const std::string run_id = dict_str(record, "run_id");
  const bool ranked = dict_bool(record, "is_ranked");
  const Dict undo = settlement_undo(run_id);
  if (!undo.empty()) {
    if (ranked) {
      _data.ranked_mmr = dict_int32(undo, "old_mmr", _data.ranked_mmr);
      // The presence of old_tier tells that tier, sub-rank and stars were saved with the rating.
      if (dict_get(undo, "old_tier")) {
        const std::string tier = dict_str(undo, "old_tier");
        if (RankSystem::tier_index(tier) >= 0) _data.rank_tier = tier;
        _data.rank_sub = dict_int32(undo, "old_sub", _data.rank_sub);
        _data.rank_stars = dict_int32(undo, "old_stars", _data.rank_stars);
      }
    } else {
      // Casual undo data holds the change that was really applied, not the old rating: at 40 with
      // an applied change of -10, 40 - (-10) gives back 50.
      _data.mmr = std::max(0, _data.mmr - dict_int32(undo, "applied_mmr_change"));
    }
    // A used entry is removed, or its old values could later be put back over the results of newer
    // runs.
    std::erase_if(_settlement_undo, [&](const auto& e) { return e.first == run_id; });
  } else if (ranked) {
    // With no saved state left, the record's own change is reversed and floored: a rating of 15
    // with a change of 25 ends at 0, not -10.
    _data.ranked_mmr = std::max(0, _data.ranked_mmr - dict_int32(record, "mmr_change"));
    RankSystem::apply_star_delta(_data, -dict_int32(record, "star_delta"));
  } else {
    _data.mmr = std::max(0, _data.mmr - dict_int32(record, "mmr_change"));
  }
  // Cleared so that nothing goes on reporting the withdrawn change as the latest one.
  last_rank_change = Dict::object();
}

void UserManager::_persist_settlement(const Dict& record, const std::shared_ptr<RunData>& run) {
  if (_hooks.settle) {
    _hooks.settle(record, run);
    return;
  }
  // Comes before every branch below: if the process stops during a request or a save, the record
  // is still there for the next replay.
  append_journal_record(record);
  if (!session_online()) {
    write_profile_snapshot();
    return;
  }
  DataProvider* provider = data_provider();
  if (provider && !provider->is_settle_route_missing()) {
    // Set before the task is detached, so a wait_for_settlement call made right after this one
    // already sees the settlement under way.
    _settlement_in_flight = true;
    _settle_via_route(record, run).detach();
    return;
  }
  save_user();
  if (run && run->offline_origin) log_offline_run_results(record);
  _settle_journal_after_write(dict_str(record, "run_id")).detach();
}

// The parameters are taken by value because the detached coroutine outlives the call that started
// it; references could dangle after the first suspension.
Task<void> UserManager::_settle_via_route(Dict record, std::shared_ptr<RunData> run) {
  co_await owned_by(_lifetime);
  const FlagGuard in_flight{&_settlement_in_flight, _lifetime.weak()};
  // The epoch is compared after the waits below; a difference means the signed-in identity
  // changed, and the rest of the task must not touch the new profile.
  const uint64_t epoch = _identity_epoch;
  const std::string run_id = dict_str(record, "run_id");
  DataProvider* provider = data_provider();
  if (!provider) co_return;
  // The server checks the record against the run's save and ledger: the
  // writes the run's last steps queued (the battle it entered, its last
  // snapshots) land first, or they would come after the run was settled and
  // be refused as writes to a finished run.
  co_await provider->wait_for_save_flush();
  co_await provider->wait_for_ledger_flush();
  if (epoch != _identity_epoch) co_return;
  // Fetched again because the provider may have been replaced or removed while the task was
  // suspended.
  provider = data_provider();
  if (!provider) co_return;
  const Dict answer = co_await provider->settle_run(record);
  // Another account signed in meanwhile: the record stays for its owner's next replay.
  if (epoch != _identity_epoch) co_return;

  const std::string status = dict_str(answer, "status");
  const Dict body = dict_object(answer, "body");
  bool answered = false;
  if (status == "ok" && dict_bool(body, "accepted")) {
    // When the server settled the run itself, its numbers replace the local ones. Any other
    // accepted answer leaves the locally computed result in place.
    if (dict_str(body, "settled") == "server") {
      adopt_server_profile_fields(dict_object(body, "profile"));
      const Dict rank_change = dict_object(body, "rank_change");
      if (dict_bool(record, "is_ranked") && !rank_change.empty()) last_rank_change = rank_change;
    }
    answered = true;
  } else if (status == "ok") {
    log_info(COMPONENT, line("UserManager: settlement of %s refused by the server (%s); rank change withdrawn",
                             run_id.c_str(), dict_str(body, "reason").c_str()));
    // A refusal is final: the rank change is undone, the record leaves the journal so it is not
    // sent again, and the save below writes the corrected profile.
    withdraw_rank_change(record);
    remove_journal_record(run_id);
  } else if (status == "failed") {
    log_warning(COMPONENT, line("UserManager: settle route unreachable (%d); the local settlement stands",
                                static_cast<int>(dict_int(answer, "code"))));
  }
  save_user();
  if (run && run->offline_origin) log_offline_run_results(record);
  // Cleared here and not left to the guard, so wait_for_settlement is released before the wait for
  // the profile write begins.
  _settlement_in_flight = false;
  // Without the route the profile write carries the run; after "failed" or
  // "no_profile" nothing has settled it, so it waits for the next replay.
  if (answered || status == "missing") {
    co_await _settle_journal_after_write(run_id);
  } else if (status != "ok" && has_session_conflict()) {
    remove_journal_record(run_id);
  }
}

// The record leaves the journal only after a successful profile write, made while the profile is
// authoritative and not stale. If the write fails or the identity changes, it stays for the next
// replay.
Task<void> UserManager::_settle_journal_after_write(std::string run_id) {
  co_await owned_by(_lifetime);
  if (run_id.empty()) co_return;
  DataProvider* provider = data_provider();
  if (provider && _profile_authoritative && !_profile_refresh_stale && !has_session_conflict()) {
    const uint64_t epoch = _identity_epoch;
    co_await provider->wait_for_profile_flush();
    if (epoch != _identity_epoch || !provider->last_profile_write_succeeded()) co_return;
    remove_journal_record(run_id);
    co_return;
  }
  // Another device holds the run: it settles it, and this copy must not come back.
  if (has_session_conflict()) remove_journal_record(run_id);
}

// Polls once a frame and gives up after SETTLEMENT_WAIT_MS, so a return does not prove that the
// run was settled.
Task<void> UserManager::wait_for_settlement() {
  co_await owned_by(_lifetime);
  const int64_t until = now_msec() + SETTLEMENT_WAIT_MS;
  while (_settlement_in_flight && now_msec() < until) co_await next_frame();
}

// Brings the profile up to date, replays the records in order, applies overrides and abandoned
// runs, writes the profile, and only then trims the journal. True means no run records are left;
// false means something still waits or the replay could not run.
Task<bool> UserManager::reconcile_offline_journal(bool profile_is_fresh) {
  co_await owned_by(_lifetime);
  if (_journal_reconcile_in_flight) co_return false;
  DataProvider* provider = data_provider();
  if (!provider) co_return false;
  _journal_reconcile_in_flight = true;
  // Created after the in-flight check, so a second call that is turned away does not clear the
  // flag of the replay still running.
  const FlagGuard in_flight{&_journal_reconcile_in_flight, _lifetime.weak()};
  const uint64_t epoch = _identity_epoch;
  const OfflineJournal journal = OfflineJournal::read();
  if (journal.empty()) co_return true;
  if (has_session_conflict()) co_return false;

  if (!profile_is_fresh) {
    // Queued writes land first, or load_user could return a copy that lacks them and adopting it
    // would lose those changes.
    co_await provider->wait_for_save_flush();
    co_await provider->wait_for_profile_flush();
    if (epoch != _identity_epoch) co_return false;
    const LoadUserAnswer read = co_await provider->load_user();
    if (epoch != _identity_epoch || read.status == LoadUserResult::LOAD_FAILED) co_return false;
    if (read.status == LoadUserResult::LOADED && read.data) adopt_profile(UserData::from_dictionary(*read.data), true);
    _profile_authoritative = true;
    _profile_refresh_stale = false;
    _profile_confirmed_msec = now_msec();
  }
  if (!_profile_authoritative || _profile_refresh_stale) co_return false;

  std::set<std::string> processed;  // run ids whose records leave the journal
  // Only entries that were applied or confirmed go here; they force a save and are reported.
  // Refused or already settled ones go into processed alone.
  std::vector<Dict> replayed;
  bool route_down = false;
  for (const Dict& entry : journal.records) {
    if (!entry.is_object()) continue;
    const std::string run_id = dict_str(entry, "run_id");
    if (is_run_settled(run_id)) {
      processed.insert(run_id);
      continue;
    }
    // The loop goes on instead of stopping, so later records that the profile already knows as
    // settled can still leave the journal.
    if (route_down) {
      continue;
    }
    if (provider->is_settle_route_missing()) {
      apply_run_record(entry);
    } else {
      const Dict answer = co_await provider->settle_run(entry);
      if (epoch != _identity_epoch) co_return false;
      const std::string status = dict_str(answer, "status");
      const Dict body = dict_object(answer, "body");
      if (status == "failed" || status == "no_profile") {
        // Nothing has settled it: it and every later record wait, in order, for the next replay.
        route_down = true;
        continue;
      }
      if (status == "ok" && !dict_bool(body, "accepted")) {
        log_info(COMPONENT, line("UserManager: journal record %s refused by the server (%s); dropped", run_id.c_str(),
                                 dict_str(body, "reason").c_str()));
        processed.insert(run_id);
        continue;
      }
      if (status == "ok" && dict_str(body, "settled") == "server") {
        // The order matters: the deltas go in first and the server's fields then overwrite what
        // both touch. The other way round, the deltas would be added on top of the server's
        // totals.
        _apply_record_deltas(entry, true);
        adopt_server_profile_fields(dict_object(body, "profile"));
      } else if (status == "ok" && dict_bool(body, "already_settled")) {
        // The run was counted earlier, so it is only marked; applying the record would count it
        // twice.
        ProfileRules::mark_run_settled(_data, run_id);
      } else if (status == "ok" && !dict_bool(body, "season_closed")) {
        // The server's rating values take precedence over the record's: a recorded mmr_change of
        // 25 with 18 in the answer applies 18, and without a number in the answer 25 stands. The
        // copy leaves the journal entry as it was.
        Dict rated = entry;
        if (const Dict* v = dict_get(body, "mmr_change"); v && v->is_number()) rated["mmr_change"] = *v;
        if (const Dict* v = dict_get(body, "star_delta"); v && v->is_number()) rated["star_delta"] = *v;
        apply_run_record(rated);
      } else {
        apply_run_record(entry);
      }
    }
    processed.insert(run_id);
    replayed.push_back(entry);
  }

  bool changed = !replayed.empty();
  const Dict* skin = dict_get(journal.overrides, std::string(EQUIPPED_BADGE_CASE_OVERRIDE));
  if (skin && skin->is_string()) {
    const std::string id = skin->get<std::string>();
    // Checked after the replay, so a case unlocked by a replayed run can be equipped. The empty id
    // stands for the default case and needs no unlock check here.
    if ((id.empty() || is_badge_case_unlocked(id)) && id != _data.equipped_badge_case) {
      _data.equipped_badge_case = id;
      changed = true;
    }
  }
  std::set<std::string> abandoned;
  for (const Dict& id : journal.abandoned) {
    if (!id.is_string()) continue;
    // Ids already settled are collected too, so that they leave the journal along with the newly
    // marked ones.
    abandoned.insert(id.get<std::string>());
    if (!is_run_settled(id.get<std::string>())) {
      ProfileRules::mark_run_settled(_data, id.get<std::string>());
      changed = true;
    }
  }

  if (changed) {
    save_user();
    co_await provider->wait_for_profile_flush();
    // A failed write returns before the journal is touched, so every entry stays in it.
    if (epoch != _identity_epoch || !provider->last_profile_write_succeeded()) co_return false;
  }
  for (const Dict& record : replayed) log_offline_run_results(record);

  // What was appended while this replay waited is not ours to drop: read the
  // journal again and take out only what this replay settled.
  OfflineJournal now = OfflineJournal::read();
  Dict remaining = Dict::array();
  for (const Dict& entry : now.records)
    if (entry.is_object() && processed.count(dict_str(entry, "run_id")) == 0) remaining.push_back(entry);
  now.records = std::move(remaining);
  // An override goes only if it still holds the value this replay read: if "a" was read and "b"
  // was chosen meanwhile, "b" stays for the next replay.
  for (const auto& [key, value] : journal.overrides.items()) {
    const Dict* current = dict_get(now.overrides, key);
    if (current && *current == value) now.overrides.erase(key);
  }
  Dict still_abandoned = Dict::array();
  for (const Dict& id : now.abandoned)
    if (id.is_string() && abandoned.count(id.get<std::string>()) == 0) still_abandoned.push_back(id);
  now.abandoned = std::move(still_abandoned);
  now.write();
  write_profile_snapshot();
  co_return now.records.empty();
}

}  // namespace kelvari
