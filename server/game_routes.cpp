#include "server/game_routes.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <random>

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "game/profile/profile_rules.h"
#include "game/profile/rank_system.h"
#include "game/profile/user_data.h"
#include "server/auth_crypto.h"
#include "server/filter.h"
#include "server/ledger_check.h"
#include "server/profile_authority.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr std::string_view LOG = "Server";
constexpr int MAX_SETTLE_DEPTH = 64;
// Accounts whose game user id is remembered for the settlement's first batch.
constexpr size_t KNOWN_USER_IDS_KEPT = 100000;

// The profile fields a settlement answers, as the game adopts them.
constexpr std::array<std::string_view, 9> ANSWERED_PROFILE_KEYS = {"mmr",      "ranked_mmr",      "rank_tier",
                                                                   "rank_sub", "rank_stars",      "games_played",
                                                                   "runs_won", "settled_run_ids", "match_history"};

ApiResponse answer(Dict body) {
  ApiResponse out;
  out.body = std::move(body);
  return out;
}

Dict refusal(std::string_view reason) { return Dict{{"accepted", false}, {"reason", reason}}; }

// The record the server applies: the player's own record for what only the
// game can know (collection marks, flags, the team shown in the history),
// with every number that moves ratings, ranks or counters worked out here.
Dict server_record(const Dict& record, const UserData& profile) {
  // The trail and the analytics only serve the checks and the logs.
  Dict out = Dict::object();
  for (const auto& [key, value] : record.items())
    if (key != "trail" && key != "analytics") out[key] = value;
  const bool ranked = dict_bool(record, "is_ranked");
  const int wins = static_cast<int>(dict_int(record, "total_wins"));
  const std::string outcome = dict_str(record, "outcome");
  const bool finished = outcome != "abandoned";
  const bool won = finished && wins >= ProfileRules::WINS_TO_WIN_RUN;

  std::vector<int64_t> faced;
  if (const Dict* samples = dict_get(record, "faced_opponent_mmrs"); samples && samples->is_array())
    for (const Dict& sample : *samples)
      if (sample.is_number()) faced.push_back(to_int(sample));
  out["is_ranked"] = ranked;
  out["mmr_change"] = ranked ? ProfileRules::ranked_mmr_change(profile.ranked_mmr, profile.rank_tier, faced, wins)
                             : ProfileRules::casual_mmr_change(wins);
  out["star_delta"] = ranked ? RankSystem::star_delta_for_wins(wins) : 0;
  out["season_number"] = profile.season_number;
  out["counters"] = Dict{{"games_played", finished ? 1 : 0}, {"runs_won", won ? 1 : 0}};
  const std::string trainer = dict_str(record, "trainer_id");
  out["trainer_stats_delta"] =
      finished && !trainer.empty() ? Dict{{trainer, Dict{{"played", 1}, {"won", won ? 1 : 0}}}} : Dict::object();
  if (!won) out["dex_marks"] = Dict::object();

  Dict entry =
      dict_get(record, "match_entry") && record["match_entry"].is_object() ? record["match_entry"] : Dict::object();
  entry["run_id"] = dict_str(record, "run_id");
  entry["ended_at"] = unix_now();
  entry["is_ranked"] = ranked;
  entry["trainer_id"] = trainer;
  entry["round"] = dict_int(record, "round");
  entry["lives"] = dict_int(record, "lives");
  entry["wins"] = wins;
  entry["outcome"] = outcome;
  if (!entry.contains("team")) entry["team"] = Dict::array();
  out["match_entry"] = std::move(entry);
  return out;
}

Dict answered_profile(const Dict& user_data) {
  Dict out = Dict::object();
  for (std::string_view key : ANSWERED_PROFILE_KEYS) {
    const std::string name(key);
    if (const Dict* value = dict_get(user_data, name)) out[name] = *value;
  }
  return out;
}

std::string run_rows(const std::string& user_id, const std::string& run_id) {
  return "user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(run_id);
}

// The answer kept for a run settled before, when it was: an accepted one is
// settled, a refused one is answered with its refusal again.
StoreStatus kept_answer(RecordStore& store, const CollectionSpec& settled, const std::string& user_id,
                        const std::string& run_id, std::optional<Dict>& out) {
  ListResult earlier;
  const StoreStatus read = list_where(store, settled, run_rows(user_id, run_id), 1, earlier);
  if (read == StoreStatus::OK && !earlier.items.empty()) {
    const Dict& kept = earlier.items[0];
    out = dict_bool(kept, "accepted") ? Dict{{"accepted", true}, {"already_settled", true}}
                                      : (dict_get(kept, "verdict") ? kept["verdict"] : refusal(BAD_RECORD));
  }
  return read;
}

constexpr int64_t POOL_ROWS_PER_RUN = 500;
constexpr int64_t ROUNDS_PER_RUN = 200;
// A replay waits behind at most a full queue of others.
constexpr auto REPLAY_WAIT = std::chrono::seconds(120);

// The ledger's result kept on a recorded battle when its run was settled.
std::optional<bool> kept_ledger_result(const Dict& input) {
  const std::string kept = dict_str(input, "ledger_result");
  if (kept.empty()) return std::nullopt;
  return kept == "won";
}

// Whether an accepted ranked run has its battles replayed. Drawn at random, not
// from the run's id, so that nobody can pick ids that are never looked at.
bool drawn_for_audit(int64_t percent) {
  if (percent <= 0) return false;
  if (percent >= 100) return true;
  thread_local std::mt19937_64 draw{std::random_device{}()};
  return static_cast<int64_t>(draw() % 100) < percent;
}

}  // namespace

std::shared_ptr<const GameDatabase> load_game_content(const fs::path& root, std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<const GameDatabase>> loaded;
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) {
    error = "the game content folder " + root.string() + " does not exist ([game] content_dir)";
    return nullptr;
  }
  const std::string key = fs::weakly_canonical(root, ec).string();
  std::lock_guard lock(mutex);
  if (auto held = loaded[key].lock()) return held;
  auto content = std::make_shared<const GameDatabase>(root);
  if (content->get_all_species().empty()) {
    error = "the game content folder " + root.string() + " holds no species ([game] content_dir)";
    return nullptr;
  }
  loaded[key] = content;
  return content;
}

GameRoutes::GameRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
                       std::shared_ptr<const GameDatabase> content)
    : _config(config),
      _schema(schema),
      _store(store),
      _api(api),
      _content(std::move(content)),
      _resimulator(config.content_dir, static_cast<size_t>(config.resimulate_queue)),
      _uploads(config, schema, store, api, _content),
      _masters(schema, store, api) {}

bool GameRoutes::handles(std::string_view path) const {
  return path == SETTLE_RUN_PATH || path == ADMIN_DISPUTES_PATH || path == ADMIN_RESIMULATE_PATH ||
         UploadRoutes::handles(path) || MasterRoutes::handles(path);
}

ApiResponse GameRoutes::serve(std::string_view method, std::string_view path, const ApiRequest& request) {
  try {
    if (UploadRoutes::handles(path)) {
      if (method != "POST") return error_response(405, "Use POST.");
      return _uploads.battle_upload(request);
    }
    if (path == MASTER_RANK_PATH || path == MASTER_LEADERBOARD_PATH) {
      if (method != "GET") return error_response(405, "Use GET.");
      return path == MASTER_RANK_PATH ? _masters.rank(request) : _masters.leaderboard(request);
    }
    if (path == SETTLE_RUN_PATH) {
      if (method != "POST") return error_response(405, "Use POST.");
      return settle_run(request);
    }
    if (path == ADMIN_DISPUTES_PATH) {
      if (method != "GET") return error_response(405, "Use GET.");
      return list_disputes(request);
    }
    if (path == ADMIN_RESIMULATE_PATH) {
      if (method != "POST") return error_response(405, "Use POST.");
      return resimulate(request);
    }
  } catch (const std::exception& e) {
    log_error(LOG, std::string("failure while settling a run: ") + e.what());
    return error_response(500, "Something went wrong while serving the request.");
  }
  return error_response(404, "No such route.");
}

std::string GameRoutes::known_user_id(const Caller& caller) {
  std::string bound = dict_str(caller.account, "user_id");
  if (!bound.empty()) return bound;
  std::lock_guard lock(_known_mutex);
  auto it = _known_user_ids.find(caller.id);
  return it == _known_user_ids.end() ? std::string() : it->second;
}

void GameRoutes::remember_user_id(const Caller& caller, const std::string& user_id) {
  if (user_id.empty() || dict_str(caller.account, "user_id") == user_id) return;
  std::lock_guard lock(_known_mutex);
  // Only a guess: forgetting them all now and then keeps the memory bounded.
  if (_known_user_ids.size() >= KNOWN_USER_IDS_KEPT) _known_user_ids.clear();
  _known_user_ids[caller.id] = user_id;
}

ApiResponse GameRoutes::settle_run(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid player token.");
  Dict body;
  if (!json_nesting_within(request.body, MAX_SETTLE_DEPTH) ||
      !read_json_bounded(request.body, body, JsonLimits::server_body()) || !body.is_object())
    return error_response(400, "The request body must be a JSON object.");
  const Dict* record_at = dict_get(body, "record");
  if (!record_at || !record_at->is_object() || dict_str(*record_at, "run_id").empty())
    return error_response(400, "The request needs a run record with its run_id.");
  const Dict& record = *record_at;
  const std::string run_id = dict_str(record, "run_id");
  const bool ranked = dict_bool(record, "is_ranked");
  const CollectionSpec* profiles = _schema.find("player_profiles");
  const CollectionSpec* settled = _schema.find("settled_runs");
  if (!profiles || !settled) return error_response(500, "The schema lacks the settlement collections.");

  // The run's rows, for the player's game user id.
  struct RunReads {
    FilterParse same, disputes, entries;
    size_t disputed_at = SIZE_MAX, entries_at = SIZE_MAX;
    EvidenceReads evidence_at;
  };
  auto add_run_reads = [&](const std::string& user_id, RunReads& at, std::vector<BatchRead>& reads) {
    const std::string of_run = run_rows(user_id, run_id);
    at.same = parse_filter(of_run);
    at.disputes = parse_filter(of_run + " && disputed=true");
    at.entries = parse_filter(of_run + " && index>=0");
    if (!at.same.ok || !at.disputes.ok || !at.entries.ok) return false;
    auto add_page = [&reads](const CollectionSpec* spec, const FilterNode& filter, int64_t limit) {
      if (!spec) return SIZE_MAX;
      BatchRead read;
      read.spec = spec;
      read.query.filter = &filter;
      read.query.per_page = limit;
      read.query.skip_total = true;
      reads.push_back(std::move(read));
      return reads.size() - 1;
    };
    at.disputed_at = add_page(_schema.find("battle_inputs"), at.disputes.root, 1);
    // A ranked run's evidence holds its entries; a casual one reads them apart.
    at.evidence_at = ranked ? add_run_evidence_reads(_schema, at.same.root, reads) : EvidenceReads{};
    at.entries_at =
        ranked ? SIZE_MAX : add_page(_schema.find("run_ledger_history"), at.entries.root, HISTORY_DELETE_BATCH);
    return true;
  };
  // The player's game user id as this account's profile last held it: the
  // run's rows are then read in the profile's own batch.
  const std::string expected_user_id = known_user_id(*caller);

  Dict verdict;
  bool no_profile = false;
  std::string player_id;  // the profile's game user id, once read
  std::vector<Dict> audited;
  const StoreStatus status = _store.transact([&](RecordStore& unit) {
    verdict = Dict::object();
    no_profile = false;
    audited.clear();
    // The profile is read under its row lock, so that a second settlement of
    // this player (another device) waits for this one and rates from what it
    // wrote, instead of both rating from the same profile and the later write
    // dropping the earlier one. The live season comes with it, and the run's
    // rows when the player's id is known; reads after the lock in one batch
    // see what the lock holder committed.
    std::vector<BatchRead> first(1);
    first[0].spec = profiles;
    first[0].query.owner = caller->id;
    first[0].query.per_page = 1;
    first[0].query.skip_total = true;
    first[0].lock = true;
    const bool seasons = add_live_season_read(_schema, first);
    RunReads expected;
    const bool sent_ahead = !expected_user_id.empty() && add_run_reads(expected_user_id, expected, first);
    unit.read_batch(first);
    if (first[0].status != StoreStatus::OK) return first[0].status;
    ListResult& found = first[0].page;
    if (found.items.empty()) {
      no_profile = true;
      return StoreStatus::OK;
    }
    Dict& row = found.items[0];
    const std::string user_id = dict_str(row, "user_id");
    player_id = user_id;
    remember_user_id(*caller, user_id);

    RunReads apart;
    std::vector<BatchRead> apart_reads;
    const bool ahead = sent_ahead && user_id == expected_user_id;
    if (!ahead) {
      if (!add_run_reads(user_id, apart, apart_reads)) return StoreStatus::FAILED;
      unit.read_batch(apart_reads);
    }
    std::vector<BatchRead>& second = ahead ? first : apart_reads;
    const RunReads& run_at = ahead ? expected : apart;
    const size_t disputed_at = run_at.disputed_at;
    const EvidenceReads evidence_at = run_at.evidence_at;
    const size_t entries_at = run_at.entries_at;

    // A settlement sent again (its answer was lost) is answered, never
    // applied twice. Every answer that keeps a verdict finds an earlier one
    // by the settled runs' uniqueness: its insert is refused, the unit rolls
    // back and the kept verdict is answered (below, after the unit). Only the
    // answers that keep none look for it first.
    std::optional<Dict> kept_before;
    auto find_kept = [&]() {
      const StoreStatus read = kept_answer(unit, *settled, user_id, run_id, kept_before);
      if (kept_before) verdict = *kept_before;
      return read;
    };
    StoreStatus step = StoreStatus::OK;

    Dict user_data = Dict::object();
    if (Dict* stored = row.contains("user_data") ? &row["user_data"] : nullptr; stored && stored->is_object())
      user_data = std::move(*stored);
    int live = 0;
    if (seasons) {
      if (first[1].status != StoreStatus::OK) return first[1].status;
      live = live_season_of(first[1]);
    }
    const bool caught_up = catch_up_user_data(user_data, live);
    UserData profile = UserData::from_dictionary(user_data);

    auto write_profile = [&](Dict data) {
      Dict changes{{"user_data", std::move(data)}, {"updated", RecordApi::timestamp_now()}};
      shape_profile_write(changes);
      return unit.update_unread(*profiles, dict_str(row, "id"), "", changes);
    };
    // An accepted run is answered "already settled" from then on: only a
    // refusal needs its words kept.
    auto keep_verdict = [&](bool accepted) {
      const std::string now = RecordApi::timestamp_now();
      return unit.insert(*settled, Dict{{"id", random_id()},
                                        {"created", now},
                                        {"updated", now},
                                        {"user_id", user_id},
                                        {"run_id", run_id},
                                        {"is_ranked", ranked},
                                        {"accepted", accepted},
                                        {"verdict", accepted ? Dict{{"accepted", true}} : verdict}});
    };

    if (ProfileRules::is_run_settled(profile, run_id)) {
      if (step = find_kept(); step != StoreStatus::OK || kept_before) return step;
      verdict = Dict{{"accepted", true}, {"already_settled", true}};
      return caught_up ? write_profile(std::move(user_data)) : StoreStatus::OK;
    }
    if (dict_int(record, "season_number", profile.season_number) < profile.season_number) {
      if (step = find_kept(); step != StoreStatus::OK || kept_before) return step;
      verdict = Dict{{"accepted", true}, {"season_closed", true}};
      return caught_up ? write_profile(std::move(user_data)) : StoreStatus::OK;
    }

    std::string reason = check_record_shape(record);
    if (reason.empty() && ranked) {
      const Dict* version = dict_get(body, "version");
      if (!version || !version->is_number() || to_int(*version) != _config.balance_version) reason = WRONG_VERSION;
    }
    if (reason.empty() && ranked) {
      RunEvidence evidence;
      step = take_run_evidence(second, evidence_at, evidence);
      if (step != StoreStatus::OK) return step;
      reason = check_against_ledger(record, std::move(evidence), *_content);
    }
    if (reason.empty() && disputed_at != SIZE_MAX) {
      if (second[disputed_at].status != StoreStatus::OK) return second[disputed_at].status;
      if (!second[disputed_at].page.items.empty()) reason = DISPUTED_BATTLE;
    }
    if (reason == ENDLESS) {
      if (step = find_kept(); step != StoreStatus::OK || kept_before) return step;
    }
    if (!reason.empty()) {
      verdict = refusal(reason);
      if (caught_up) {
        step = write_profile(std::move(user_data));
        if (step != StoreStatus::OK) return step;
      }
      // An endless run is no settlement at all; every other refusal stands
      // for the run, so a later copy of it is answered alike.
      if (reason == ENDLESS) return StoreStatus::OK;
      commit_with_next_write();
      return keep_verdict(false);
    }

    const Dict applied_record = server_record(record, profile);
    RecordApplication applied = ProfileRules::apply_record_deltas(profile, applied_record, false, _content.get());
    Dict updated = std::move(user_data);
    Dict shaped = profile.to_dictionary();
    for (auto& [key, value] : shaped.items()) updated[key] = std::move(value);
    Dict answered = answered_profile(updated);
    const bool audit = ranked && drawn_for_audit(_config.resimulate_percent);
    // The trail has served its purpose once the run is settled. Its entries
    // were read above; only a run of more than one read's worth reads again.
    const size_t kept_at = ranked ? evidence_at.history : entries_at;
    auto has_entries = [&](const BatchRead& kept) {
      return std::any_of(kept.page.items.begin(), kept.page.items.end(),
                         [](const Dict& entry) { return dict_int(entry, "index", -1) >= 0; });
    };
    const bool trail_gone = kept_at == SIZE_MAX ||
                            (second[kept_at].status == StoreStatus::OK &&
                             static_cast<int64_t>(second[kept_at].page.items.size()) < second[kept_at].query.per_page &&
                             !has_entries(second[kept_at]));
    step = write_profile(std::move(updated));
    if (step != StoreStatus::OK) return step;
    verdict = Dict{{"accepted", true},
                   {"settled", "server"},
                   {"profile", std::move(answered)},
                   {"rank_change", applied.rank_change},
                   {"mmr_change", applied_record["mmr_change"]},
                   {"star_delta", applied_record["star_delta"]}};
    // With nothing left to write after it, the verdict takes the commit along.
    if (!audit && trail_gone) commit_with_next_write();
    step = keep_verdict(true);
    if (step != StoreStatus::OK) return step;
    if (audit) {
      step = keep_ledger_results(unit, user_id, run_id, audited);
      if (step != StoreStatus::OK) return step;
    }
    if (kept_at == SIZE_MAX) return StoreStatus::OK;
    const BatchRead& kept = second[kept_at];
    if (kept.status != StoreStatus::OK) return kept.status;
    if (static_cast<int64_t>(kept.page.items.size()) >= kept.query.per_page)
      return forget_ledger_entries(unit, _schema, user_id, run_id);
    const CollectionSpec* history = _schema.find("run_ledger_history");
    for (const Dict& entry : kept.page.items) {
      if (dict_int(entry, "index", -1) < 0) continue;  // the closing mark stays
      step = unit.remove(*history, dict_str(entry, "id"), "");
      if (step != StoreStatus::OK && step != StoreStatus::NOT_FOUND) return step;
    }
    return StoreStatus::OK;
  });
  if (status == StoreStatus::CONFLICT) {
    // The run was settled before (or by a copy that raced this one): its
    // kept verdict is the answer.
    std::optional<Dict> kept;
    kept_answer(_store, *settled, player_id, run_id, kept);
    return answer(kept ? std::move(*kept) : Dict{{"accepted", true}, {"already_settled", true}});
  }
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (status != StoreStatus::OK) return error_response(500, "The database failed; nothing was changed.");
  if (no_profile) return error_response(412, "The account has no profile to settle the run into.");
  for (Dict& input : audited) audit_battle(std::move(input));
  return answer(std::move(verdict));
}

StoreStatus GameRoutes::keep_ledger_results(RecordStore& unit, const std::string& user_id, const std::string& run_id,
                                            std::vector<Dict>& audited) {
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  if (!inputs) return StoreStatus::OK;
  ListResult found;
  StoreStatus step = list_where(unit, *inputs, run_rows(user_id, run_id), ROUNDS_PER_RUN, found);
  if (step != StoreStatus::OK) return step;
  if (found.items.empty()) return StoreStatus::OK;
  // One read of the run's ledger serves every battle of it.
  RunEvidence evidence;
  step = read_run_evidence(unit, _schema, user_id, run_id, evidence);
  if (step != StoreStatus::OK) return step;
  for (Dict& input : found.items) {
    const Dict* run = dict_get(input, "run");
    const std::optional<bool> won =
        ledger_outcome(evidence, dict_int(input, "round"), run && run->is_object() ? dict_int(*run, "wins") : 0);
    // A battle the ledger shows no result for has nothing to be checked against.
    if (!won) continue;
    Dict changed;
    step = unit.update(*inputs, dict_str(input, "id"), "", Dict{{"ledger_result", *won ? "won" : "lost"}}, changed);
    if (step != StoreStatus::OK) return step;
    input["ledger_result"] = *won ? "won" : "lost";
    audited.push_back(std::move(input));
  }
  return StoreStatus::OK;
}

void GameRoutes::audit_battle(Dict input) {
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  if (!inputs) return;
  const std::string id = dict_str(input, "id");
  auto keep = [this, inputs, id](const std::string& verdict) {
    Dict changed;
    if (_store.update(*inputs, id, "", Dict{{"audit", verdict}, {"updated", RecordApi::timestamp_now()}}, changed) !=
        StoreStatus::OK)
      log_warning(LOG, "the audit of battle input " + id + " could not be stored");
  };
  if (other_balance(input)) {
    keep("unverifiable");
    return;
  }
  Dict run = dict_get(input, "run") ? input["run"] : Dict::object();
  Dict opponent = dict_get(input, "opponent") ? input["opponent"] : Dict::object();
  const bool queued =
      _resimulator.submit_then(std::move(run), std::move(opponent), [this, input, keep](const BattleReplay& replay) {
        int status = 200;
        const Dict verdict = judge_replay(input, replay, kept_ledger_result(input), status);
        keep(status == 200 ? dict_str(verdict, "verdict") : "failed");
      });
  if (!queued) keep("dropped");
}

ApiResponse GameRoutes::list_disputes(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid token.");
  if (!caller->admin) return error_response(403, "Only administrators may do this.");
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  if (!inputs) return error_response(500, "The schema lacks the battle inputs.");
  FilterParse parsed = parse_filter("suspicious=true");
  if (!parsed.ok) return error_response(500, "Something went wrong while serving the request.");
  ListQuery query;
  query.filter = &parsed.root;
  query.sort = {SortKey{"updated", true}};
  query.per_page = 500;
  query.skip_total = true;
  ListResult found;
  const StoreStatus status = _store.list(*inputs, query, found);
  if (status != StoreStatus::OK) return error_response(500, "The database failed.");
  Dict rounds = Dict::array();
  for (const Dict& row : found.items)
    rounds.push_back(Dict{{"user_id", dict_str(row, "user_id")},
                          {"run_id", dict_str(row, "run_id")},
                          {"round", dict_int(row, "round")},
                          {"opponent", dict_get(row, "opponent") ? row["opponent"] : Dict::object()},
                          {"other_opponents", dict_array(row, "other_opponents")}});
  return answer(Dict{{"suspicious_rounds", std::move(rounds)}});
}

ApiResponse GameRoutes::resimulate(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid token.");
  if (!caller->admin) return error_response(403, "Only administrators may do this.");
  Dict body;
  if (!read_json_bounded(request.body, body, JsonLimits::server_body()) || !body.is_object())
    return error_response(400, "The request body must be a JSON object.");
  const std::string user_id = dict_str(body, "user_id");
  const std::string run_id = dict_str(body, "run_id");
  const Dict* round = dict_get(body, "round");
  if (user_id.empty() || run_id.empty() || !round || !round->is_number_integer())
    return error_response(400, "The request needs user_id, run_id and a whole round.");
  int status = 200;
  Dict verdict = resimulate_round(user_id, run_id, to_int(*round), status);
  if (status != 200) return error_response(status, dict_str(verdict, "message"));
  return answer(std::move(verdict));
}

Dict GameRoutes::resimulate_round(const std::string& user_id, const std::string& run_id, int64_t round, int& status) {
  status = 200;
  auto fail = [&](int code, std::string_view message) {
    status = code;
    return Dict{{"message", message}};
  };
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  if (!inputs) return fail(500, "The schema lacks the battle inputs.");
  ListResult found;
  StoreStatus step =
      list_where(_store, *inputs, run_rows(user_id, run_id) + " && round=" + std::to_string(round), 1, found);
  if (step != StoreStatus::OK) return fail(503, "The database cannot be reached right now.");
  if (found.items.empty()) return fail(404, "No battle is recorded for that round.");
  const Dict input = std::move(found.items[0]);
  Dict verdict{{"user_id", user_id}, {"run_id", run_id}, {"round", round}};

  // Another balance fights another battle: nothing to hold against the player.
  if (other_balance(input)) {
    verdict["verdict"] = "unverifiable";
    return verdict;
  }
  const Dict run = dict_get(input, "run") ? input["run"] : Dict::object();
  const Dict opponent = dict_get(input, "opponent") ? input["opponent"] : Dict::object();
  std::optional<std::future<BattleReplay>> queued = _resimulator.submit(run, opponent);
  if (!queued) return fail(503, "The replay queue is full; try again later.");
  if (queued->wait_for(REPLAY_WAIT) != std::future_status::ready)
    return fail(503, "The replay is still waiting its turn; try again later.");
  // A settled run's ledger is gone; its result was kept on the recorded battle.
  std::optional<bool> ledger = kept_ledger_result(input);
  if (!ledger) ledger = ledger_outcome(_store, _schema, user_id, run_id, round, dict_int(run, "wins"));
  return judge_replay(input, queued->get(), ledger, status);
}

bool GameRoutes::other_balance(const Dict& input) const {
  // A battle of no known balance may have been fought under any rules: it is
  // never judged by ours.
  const Dict* version = dict_get(input, "version");
  return !version || !version->is_number() || to_int(*version) != _config.balance_version;
}

Dict GameRoutes::judge_replay(const Dict& input, const BattleReplay& replay, std::optional<bool> ledger, int& status) {
  status = 200;
  const std::string user_id = dict_str(input, "user_id");
  const std::string run_id = dict_str(input, "run_id");
  const int64_t round = dict_int(input, "round");
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  Dict verdict{{"user_id", user_id}, {"run_id", run_id}, {"round", round}};
  if (!replay.ran) {
    verdict["verdict"] = "unreadable";
    return verdict;
  }
  verdict["replay_won"] = replay.won;
  verdict["ticks"] = replay.ticks;
  if (!ledger) {
    verdict["verdict"] = "unplaced";
    return verdict;
  }
  verdict["ledger_won"] = *ledger;
  if (*ledger == replay.won) {
    verdict["verdict"] = "confirmed";
    return verdict;
  }

  // The ledger claims a result the rules do not give: the run's boards leave the pool.
  int64_t quarantined = 0;
  if (!inputs) {
    status = 500;
    return Dict{{"message", "The schema lacks the battle inputs."}};
  }
  const StoreStatus step = _store.transact([&](RecordStore& unit) {
    quarantined = 0;
    Dict changed;
    StoreStatus marked = unit.update(*inputs, dict_str(input, "id"), "",
                                     Dict{{"disputed", true},
                                          {"replay", Dict{{"won", replay.won}, {"ticks", replay.ticks}}},
                                          {"updated", RecordApi::timestamp_now()}},
                                     changed);
    if (marked != StoreStatus::OK) return marked;
    for (const char* pool : {"teams", "teams_ranked"}) {
      const CollectionSpec* spec = _schema.find(pool);
      if (!spec) continue;
      ListResult rows;
      marked = list_where(unit, *spec, run_rows(user_id, run_id), POOL_ROWS_PER_RUN, rows);
      if (marked != StoreStatus::OK) return marked;
      for (const Dict& row : rows.items) {
        if (dict_bool(row, "quarantined")) continue;
        marked = unit.update(*spec, dict_str(row, "id"), "", Dict{{"quarantined", true}}, changed);
        if (marked != StoreStatus::OK) return marked;
        ++quarantined;
      }
    }
    return StoreStatus::OK;
  });
  if (step != StoreStatus::OK) {
    status = 503;
    return Dict{{"message", "The dispute could not be stored; try again."}};
  }
  log_warning(LOG, "battle disputed: user " + user_id + ", run " + run_id + ", round " + std::to_string(round));
  verdict["verdict"] = "disputed";
  verdict["quarantined"] = quarantined;
  return verdict;
}

Dict GameRoutes::resimulate_run(const std::string& user_id, const std::string& run_id, int& status) {
  status = 200;
  const CollectionSpec* inputs = _schema.find("battle_inputs");
  if (!inputs) {
    status = 500;
    return Dict{{"message", "The schema lacks the battle inputs."}};
  }
  ListResult found;
  if (list_where(_store, *inputs, run_rows(user_id, run_id), ROUNDS_PER_RUN, found, {SortKey{"round", false}}) !=
      StoreStatus::OK) {
    status = 503;
    return Dict{{"message", "The database cannot be reached right now."}};
  }
  Dict rounds = Dict::array();
  for (const Dict& row : found.items) {
    int one = 200;
    Dict verdict = resimulate_round(user_id, run_id, dict_int(row, "round"), one);
    if (one != 200) verdict["status"] = one;
    rounds.push_back(std::move(verdict));
  }
  return Dict{{"rounds", std::move(rounds)}};
}

}  // namespace kelvari::server
