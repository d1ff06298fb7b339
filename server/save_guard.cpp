#include "server/save_guard.h"

#include <algorithm>
#include <vector>

#include "server/auth_crypto.h"
#include "server/filter.h"
#include "server/profile_authority.h"

namespace kelvari::server {

namespace {

constexpr const char* CONCLUDED_KEY = "__concluded_run_id";

bool blank_run(const Dict* run_data) {
  return !run_data || !run_data->is_object() || run_data->empty() || run_data->contains(CONCLUDED_KEY);
}

std::string key_for(const std::string& run_id, int64_t round) { return run_id + ":" + std::to_string(round); }

constexpr int64_t CLOSED_INDEX = -1;
// The history's uniqueness rule: one entry per index of a player's run.
const std::vector<std::string> HISTORY_KEY = {"user_id", "run_id", "index"};
const std::vector<std::string> BATTLE_INPUT_KEY = {"user_id", "run_id", "round"};
constexpr size_t OTHER_OPPONENTS_KEPT = 4;

// The ledger row's wins for this run, or -1 when the run has none.
// The wins and round of the run's ledger row ({-1, 0} without one).
struct LedgerMark {
  int64_t wins = -1;
  int64_t round = 0;
};

LedgerMark ledger_mark(const Dict& row) { return LedgerMark{dict_int(row, "wins", -1), dict_int(row, "round", 0)}; }

LedgerMark ledger_wins(RecordStore& store, const Schema& schema, const std::string& user_id, const std::string& run_id,
                       StoreStatus& status) {
  const CollectionSpec* ledger = schema.find("run_ledger");
  if (!ledger) return {};
  FilterParse parsed = parse_filter("user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(run_id));
  if (!parsed.ok) return {};
  ListQuery query;
  query.filter = &parsed.root;
  query.per_page = 1;
  query.skip_total = true;
  ListResult found;
  status = store.list(*ledger, query, found);
  if (status != StoreStatus::OK || found.items.empty()) return {};
  return ledger_mark(found.items[0]);
}

// The row's "created" form of the moment `days` ago, to compare with stored stamps.
std::string stamp_days_ago(const ServerClock& clock, int days) {
  constexpr int64_t DAY_MS = 24 * 3600 * 1000;
  const int64_t then = clock.unix_ms() - DAY_MS * days;
  return format_timestamp(then - then % 1000);
}

std::string run_filter(const std::string& user_id, const std::string& run_id) {
  return "user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(run_id);
}

// Whether the profile row lists the run among those settled.
bool settled_in(const Dict& profile, const std::string& run_id) {
  const Dict* user_data = dict_get(profile, "user_data");
  if (!user_data || !user_data->is_object()) return false;
  const Dict* settled = dict_get(*user_data, "settled_run_ids");
  if (!settled || !settled->is_array()) return false;
  return std::find(settled->begin(), settled->end(), Dict(run_id)) != settled->end();
}

// Whether the player's own profile lists the run among those settled.
bool settled_by_profile(RecordStore& store, const Schema& schema, const std::string& user_id, const std::string& run_id,
                        StoreStatus& status) {
  const CollectionSpec* profiles = schema.find("player_profiles");
  if (!profiles || user_id.empty() || run_id.empty()) return false;
  Dict row;
  const StoreStatus found = store.find_by(*profiles, "user_id", user_id, row);
  if (found == StoreStatus::NOT_FOUND) return false;
  if (found != StoreStatus::OK) {
    status = found;
    return false;
  }
  return settled_in(row, run_id);
}

}  // namespace

StoreStatus record_battle_input(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                const std::string& user_id, const std::string& run_id, int64_t round,
                                const Dict& run_data) {
  const CollectionSpec* inputs = schema.find("battle_inputs");
  const Dict* opponent = dict_get(run_data, "pending_battle_opponent");
  if (!inputs || user_id.empty() || run_id.empty() || !opponent || !opponent->is_object() || opponent->empty())
    return StoreStatus::OK;
  ListResult found;
  StoreStatus status =
      list_where(store, *inputs, run_filter(user_id, run_id) + " && round=" + std::to_string(round), 1, found);
  if (status != StoreStatus::OK) return status;
  const std::string now = clock.timestamp();
  if (found.items.empty()) {
    Dict run = run_data;
    run.erase("pending_battle_opponent");
    Dict input{{"id", random_id()},
               {"created", now},
               {"updated", now},
               {"user_id", user_id},
               {"run_id", run_id},
               {"round", round},
               {"seed", dict_int(run_data, "seed")},
               {"run", std::move(run)},
               {"opponent", *opponent},
               {"suspicious", false},
               {"other_opponents", Dict::array()}};
    // The balance the run says it is played under; a save that names none
    // leaves the battle's rules unknown, and so never replayable.
    if (const Dict* version = dict_get(run_data, "balance_version");
        version && version->is_number_integer() && to_int(*version) > 0)
      input["version"] = to_int(*version);
    return store.insert_missing(*inputs, {std::move(input)}, BATTLE_INPUT_KEY);
  }
  // The battle of a round is entered once: another board for it later means
  // the opponent was drawn again, which the game never does.
  const Dict& kept = found.items[0];
  if (dict_get(kept, "opponent") && kept["opponent"] == *opponent) return StoreStatus::OK;
  Dict others = dict_array(kept, "other_opponents");
  if (std::find(others.begin(), others.end(), *opponent) != others.end()) return StoreStatus::OK;
  if (others.size() < OTHER_OPPONENTS_KEPT) others.push_back(*opponent);
  Dict changed;
  return store.update(*inputs, dict_str(kept, "id"), "",
                      Dict{{"suspicious", true}, {"other_opponents", std::move(others)}, {"updated", now}}, changed);
}

StoreStatus forget_ledger_entries(RecordStore& store, const Schema& schema, const std::string& user_id,
                                  const std::string& run_id) {
  const CollectionSpec* history = schema.find("run_ledger_history");
  if (!history) return StoreStatus::OK;
  for (;;) {
    ListResult found;
    const StoreStatus status =
        list_where(store, *history, run_filter(user_id, run_id) + " && index>=0", HISTORY_DELETE_BATCH, found);
    if (status != StoreStatus::OK) return status;
    for (const Dict& row : found.items) {
      const StoreStatus removed = store.remove(*history, dict_str(row, "id"), "");
      if (removed != StoreStatus::OK && removed != StoreStatus::NOT_FOUND) return removed;
    }
    if (static_cast<int64_t>(found.items.size()) < HISTORY_DELETE_BATCH) return StoreStatus::OK;
  }
}

StoreStatus expire_ledger_histories(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                    size_t max_runs) {
  const CollectionSpec* history = schema.find("run_ledger_history");
  if (!history) return StoreStatus::OK;
  // Closing marks stay (they keep the run closed); the entries go. A mark
  // whose entries are gone is flagged, so the sweep does not find it again.
  ListResult marks;
  StoreStatus status =
      list_where(store, *history,
                 "index=" + std::to_string(CLOSED_INDEX) + " && created<" +
                     filter_literal(stamp_days_ago(clock, HISTORY_KEPT_DAYS)) + " && entry.expired!=true",
                 static_cast<int64_t>(max_runs), marks);
  if (status != StoreStatus::OK) return status;
  for (const Dict& mark : marks.items) {
    status = forget_ledger_entries(store, schema, dict_str(mark, "user_id"), dict_str(mark, "run_id"));
    if (status != StoreStatus::OK) return status;
    Dict changed;
    status = store.update(*history, dict_str(mark, "id"), "",
                          Dict{{"entry", Dict{{"closed", true}, {"expired", true}}}}, changed);
    if (status != StoreStatus::OK && status != StoreStatus::NOT_FOUND) return status;
  }
  return StoreStatus::OK;
}

bool guards_writes(const CollectionSpec& spec) {
  return spec.name == "saves" || spec.name == "run_ledger" || spec.name == "player_profiles";
}

std::string guard_game_write(RecordStore& store, const Schema& schema, const ServerClock& clock,
                             const CollectionSpec& spec, const Dict* current, const Dict& body, Dict& changes,
                             StoreStatus& status, const SaveGuardReads* ahead) {
  status = StoreStatus::OK;
  if (spec.name == "saves") return guard_save_write(store, schema, clock, current, body, changes, status, ahead);
  if (spec.name == "run_ledger") return guard_ledger_write(store, schema, current, body, changes, status);
  if (spec.name == "player_profiles") {
    status = guard_profile_write(store, schema, current, changes);
    shape_profile_write(changes);
  }
  return "";
}

namespace {

// The closing mark keeps the row's last numbers: the settlement, which may
// arrive after the delete, checks the run's end against them.
Dict closing_entry(const Dict& row) {
  Dict entry{{"closed", true}};
  for (const char* key : {"round", "wins", "lives", "gold", "untrusted", "is_endless", "history_incomplete",
                          "trinket_count", "tier6_count"})
    if (const Dict* value = dict_get(row, key); value && !value->is_null()) entry[key] = *value;
  return entry;
}

}  // namespace

StoreStatus close_ledger_history(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                 const Dict& ledger_row) {
  const CollectionSpec* history = schema.find("run_ledger_history");
  if (!history) return StoreStatus::OK;
  const std::string user_id = dict_str(ledger_row, "user_id");
  const std::string run_id = dict_str(ledger_row, "run_id");
  // A mark there already (the run was closed before) is kept as it is.
  const std::string now = clock.timestamp();
  StoreStatus status = store.insert_missing(*history,
                                            {Dict{{"id", random_id()},
                                                  {"created", now},
                                                  {"updated", now},
                                                  {"user_id", user_id},
                                                  {"run_id", run_id},
                                                  {"index", CLOSED_INDEX},
                                                  {"entry", closing_entry(ledger_row)}}},
                                            HISTORY_KEY);
  if (status != StoreStatus::OK) return status;
  // A run already settled needs its trail no longer.
  status = StoreStatus::OK;
  const bool settled = settled_by_profile(store, schema, user_id, run_id, status);
  if (status != StoreStatus::OK) return status;
  if (settled) status = forget_ledger_entries(store, schema, user_id, run_id);
  if (status != StoreStatus::OK) return status;
  return expire_ledger_histories(store, schema, clock, HISTORY_EXPIRE_RUNS_PER_CLOSE);
}

std::string guard_ledger_write(RecordStore& store, const Schema& schema, const Dict* current, const Dict& body,
                               Dict& changes, StoreStatus& status) {
  status = StoreStatus::OK;
  const CollectionSpec* history = schema.find("run_ledger_history");
  if (!history) return "";
  const std::string user_id = current ? dict_str(*current, "user_id") : dict_str(changes, "user_id");
  const std::string run_id = current ? dict_str(*current, "run_id") : dict_str(changes, "run_id");
  if (!current) {
    FilterParse parsed = parse_filter("user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(run_id) +
                                      " && index=" + std::to_string(CLOSED_INDEX));
    ListQuery query;
    query.filter = &parsed.root;
    query.per_page = 1;
    query.skip_total = true;
    ListResult found;
    if (parsed.ok) status = store.list(*history, query, found);
    if (status != StoreStatus::OK) return "";
    if (!found.items.empty()) return LEDGER_CLOSED;
  }
  const Dict* trail = dict_get(body, "trail");
  if (!trail || !trail->is_array()) return "";
  const int64_t stored_end = current ? dict_int(*current, "history_end") : 0;
  const int64_t size = static_cast<int64_t>(trail->size());
  // Older clients send no end: their trail follows what is stored.
  const int64_t end = body.contains("trail_end") ? dict_int(body, "trail_end") : stored_end + size;
  const int64_t first = end - size;
  if (first < 0) return "";
  const std::string now = dict_str(changes, "updated");
  // Entries stored already (the row was lost and made again, or an answer went
  // missing) are skipped by the history's unique index.
  std::vector<Dict> rows;
  // Each entry carries the round, wins and lives the write reported, so the
  // history can be checked when the row itself is gone.
  Dict numbers = Dict::object();
  for (const char* key : {"round", "wins", "lives"}) {
    const Dict* value = dict_get(body, key);
    if ((!value || value->is_null()) && current) value = dict_get(*current, key);
    if (value && is_number(*value)) numbers[std::string("_") + key] = *value;
  }
  for (int64_t i = 0; i < size; ++i) {
    const int64_t index = first + i;
    if (index < stored_end) continue;
    Dict entry = (*trail)[static_cast<size_t>(i)];
    if (entry.is_object())
      for (const auto& [key, value] : numbers.items()) entry[key] = value;
    rows.push_back(Dict{{"id", random_id()},
                        {"created", now},
                        {"updated", now},
                        {"user_id", user_id},
                        {"run_id", run_id},
                        {"index", index},
                        {"entry", std::move(entry)}});
  }
  if (!rows.empty()) {
    status = store.insert_missing(*history, rows, HISTORY_KEY);
    if (status != StoreStatus::OK) return "";
  }
  if (first > stored_end) changes["history_incomplete"] = true;
  changes["history_end"] = std::max(stored_end, end);
  return "";
}

namespace {

// The profile and the run's ledger row, as the guard reads them.
bool add_guard_reads(const Schema& schema, const std::string& user_id, const std::string& run_id,
                     const FilterParse& ledger_filter, std::vector<BatchRead>& reads, size_t& profile_at,
                     size_t& ledger_at) {
  const CollectionSpec* profiles = schema.find("player_profiles");
  const CollectionSpec* ledger = schema.find("run_ledger");
  if (!profiles || !ledger || user_id.empty() || run_id.empty() || !ledger_filter.ok) return false;
  BatchRead profile;
  profile.spec = profiles;
  profile.field = "user_id";
  profile.value = user_id;
  profile_at = reads.size();
  reads.push_back(std::move(profile));
  BatchRead snapshot;
  snapshot.spec = ledger;
  snapshot.query.filter = &ledger_filter.root;
  snapshot.query.per_page = 1;
  snapshot.query.skip_total = true;
  ledger_at = reads.size();
  reads.push_back(std::move(snapshot));
  return true;
}

}  // namespace

bool add_save_guard_reads(const Schema& schema, const std::string& user_id, const Dict& body,
                          std::vector<BatchRead>& reads, SaveGuardReads& ahead) {
  const Dict* incoming = dict_get(body, "run_data");
  if (blank_run(incoming)) return false;
  ahead.user_id = user_id;
  ahead.run_id = dict_str(*incoming, "run_id");
  if (user_id.empty() || ahead.run_id.empty()) return false;
  ahead.ledger_filter = parse_filter(run_filter(user_id, ahead.run_id));
  return add_guard_reads(schema, user_id, ahead.run_id, ahead.ledger_filter, reads, ahead.profile_at, ahead.ledger_at);
}

std::string guard_save_write(RecordStore& store, const Schema& schema, const ServerClock& clock, const Dict* current,
                             const Dict& body, Dict& changes, StoreStatus& status, const SaveGuardReads* ahead) {
  status = StoreStatus::OK;
  const bool claim = dict_bool(body, "session_claim");
  const std::string session = dict_str(body, "session_id");
  const Dict* incoming = dict_get(body, "run_data");
  const Dict* stored = current ? dict_get(*current, "run_data") : nullptr;
  // A row without a run id holds no run anyone could resume.
  const std::string live_run_id = !blank_run(stored) ? dict_str(*stored, "run_id") : "";
  const bool live = !live_run_id.empty();
  const bool other_session = live && dict_str(*current, "session_id") != session;
  Dict concluded = current ? dict_array(*current, "concluded_run_ids") : Dict::array();
  auto was_concluded = [&](const std::string& run_id) {
    return std::find(concluded.begin(), concluded.end(), Dict(run_id)) != concluded.end();
  };

  changes["session_claim"] = false;
  if (blank_run(incoming)) {
    // Emptying the save: only the session that holds the run, or one taking it over.
    if (other_session && !claim) return SESSION_CONFLICT;
    const std::string ended = incoming && incoming->is_object() ? dict_str(*incoming, CONCLUDED_KEY) : "";
    if (!ended.empty() && !was_concluded(ended)) {
      concluded.push_back(ended);
      while (concluded.size() > CONCLUDED_RUNS_KEPT) concluded.erase(concluded.begin());
      changes["concluded_run_ids"] = concluded;
    }
    return "";
  }

  const std::string run_id = dict_str(*incoming, "run_id");
  const int64_t round = dict_int(*incoming, "round");
  const int64_t wins = dict_int(*incoming, "wins");
  const int64_t lives = dict_int(*incoming, "lives");
  if (!run_id.empty() && was_concluded(run_id)) return STALE_RUN;
  const std::string user_id = current ? dict_str(*current, "user_id") : dict_str(body, "user_id");
  // The profile and the run's ledger snapshot are read together: both are
  // needed for any save that is not refused on its own numbers. They may have
  // come with the row already.
  const bool sent_ahead = ahead && ahead->reads && ahead->profile_at < ahead->reads->size() &&
                          ahead->ledger_at < ahead->reads->size() && ahead->user_id == user_id &&
                          ahead->run_id == run_id;
  FilterParse ledger_filter;
  std::vector<BatchRead> own;
  size_t profile_at = SIZE_MAX, ledger_at = SIZE_MAX;
  const std::vector<BatchRead>* reads = &own;
  bool batched = false;
  if (sent_ahead) {
    reads = ahead->reads;
    profile_at = ahead->profile_at;
    ledger_at = ahead->ledger_at;
    batched = true;
  } else {
    ledger_filter = parse_filter(run_filter(user_id, run_id));
    batched = add_guard_reads(schema, user_id, run_id, ledger_filter, own, profile_at, ledger_at);
    if (batched) store.read_batch(own);
  }
  if (batched) {
    const BatchRead& profile = (*reads)[profile_at];
    if (profile.status != StoreStatus::OK && profile.status != StoreStatus::NOT_FOUND) {
      status = profile.status;
      return "";
    }
    if (profile.status == StoreStatus::OK && settled_in(profile.row, run_id)) return STALE_RUN;
  } else {
    if (settled_by_profile(store, schema, user_id, run_id, status)) return STALE_RUN;
    if (status != StoreStatus::OK) return "";
  }
  if (other_session && !claim) return SESSION_CONFLICT;
  if (live && run_id != live_run_id && !claim) return STALE_RUN;
  if (live && run_id == live_run_id &&
      (dict_int(*incoming, "save_seq") < dict_int(*stored, "save_seq") || round < dict_int(*stored, "round") ||
       wins < dict_int(*stored, "wins")))
    return PROGRESS_ROLLBACK;
  if (round < 0 || round > MAX_ROUND || wins > round || wins < 0 || lives < 0 || lives > MAX_LIVES)
    return IMPOSSIBLE_WINS;
  if (run_id.empty()) return "";
  LedgerMark snapshot;
  if (batched) {
    const BatchRead& read = (*reads)[ledger_at];
    status = read.status;
    if (status != StoreStatus::OK) return "";
    if (!read.page.items.empty()) snapshot = ledger_mark(read.page.items[0]);
  } else {
    snapshot = ledger_wins(store, schema, user_id, run_id, status);
    if (status != StoreStatus::OK) return "";
  }
  // The save and the ledger are sent by two queues, and a save may overtake
  // the ledger writes of the rounds it holds: a win a round since the
  // ledger's snapshot (and the battle of the snapshot's own round) is
  // possible, more never. The settlement fights every battle again anyway.
  if (snapshot.wins >= 0 && wins > snapshot.wins + 1 + std::max<int64_t>(0, round - snapshot.round))
    return IMPOSSIBLE_WINS;

  status = record_battle_input(store, schema, clock, user_id, run_id, round, *incoming);
  if (status != StoreStatus::OK) return "";

  // Salts stay while their key does, so a save sent again sees the same ones.
  const std::string seed_for = key_for(run_id, round + 1);
  if (!current || dict_str(*current, "seed_salt_for") != seed_for || dict_str(*current, "seed_salt").empty()) {
    changes["seed_salt_for"] = seed_for;
    changes["seed_salt"] = random_hex(16);
  }
  const std::string match_for = key_for(run_id, round);
  if (dict_str(*incoming, "match_request_for") == match_for &&
      (!current || dict_str(*current, "match_salt_for") != match_for)) {
    changes["match_salt_for"] = match_for;
    changes["match_salt"] = random_hex(16);
  }
  return "";
}

}  // namespace kelvari::server
