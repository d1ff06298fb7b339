#include "server/game_routes.h"

#include <algorithm>
#include <chrono>
#include <future>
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

ProvedRun refused_proof(std::string reason) {
  ProvedRun out;
  out.refusal = std::move(reason);
  return out;
}

// The record the server applies: the player's own record for what only the
// game can know (collection marks, flags, the team shown in the history),
// with every number that moves ratings, ranks or counters worked out here.
Dict server_record(const Dict& record, const UserData& profile, int64_t now, const ProvedRun* proved) {
  // The trails and the analytics only serve the checks and the logs.
  Dict out = Dict::object();
  for (const auto& [key, value] : record.items())
    if (key != "trail" && key != "analytics" && key != "battles") out[key] = value;
  const bool ranked = dict_bool(record, "is_ranked");
  const int wins = static_cast<int>(dict_int(record, "total_wins"));
  const std::string outcome = dict_str(record, "outcome");
  const bool finished = outcome != "abandoned";
  const bool won = finished && wins >= ProfileRules::WINS_TO_WIN_RUN;

  // A proved run is rated against the opponents the server fought it against;
  // the record's own samples are the device's word.
  std::vector<int64_t> faced;
  if (proved)
    faced = proved->faced;
  else if (const Dict* samples = dict_get(record, "faced_opponent_mmrs"); samples && samples->is_array())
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
  entry["ended_at"] = now;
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
// Whether a read of a run's trail found all of it, and no entry in it (the
// closing mark aside).
bool no_trail_left(const BatchRead& kept) {
  return kept.status == StoreStatus::OK && static_cast<int64_t>(kept.page.items.size()) < kept.query.per_page &&
         std::none_of(kept.page.items.begin(), kept.page.items.end(),
                      [](const Dict& entry) { return dict_int(entry, "index", -1) >= 0; });
}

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
      _masters(schema, store, api),
      _dashboard(config, schema, store, api) {}

void GameRoutes::add_routes(RouteTable& table) {
  using T = RouteThread;
  _uploads.add_routes(table);
  _masters.add_routes(table);
  _dashboard.add_routes(table);
  table.add("POST", std::string(SETTLE_RUN_PATH), T::WORKERS, "settles a finished run: rating, rank and counters",
            [this](const ApiRequest& r) { return settle_run(r); });
  table.add("GET", std::string(ADMIN_DISPUTES_PATH), T::WORKERS,
            "administrators: the rounds whose battle met more than one opponent",
            [this](const ApiRequest& r) { return list_disputes(r); });
  table.add("POST", std::string(ADMIN_RESIMULATE_PATH), T::WORKERS,
            "administrators: replays a recorded battle against its ledger",
            [this](const ApiRequest& r) { return resimulate(r); });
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

// A settlement as it passes its steps: the request as read, then what its
// unit of work found and decided (again on each try of the unit).
struct GameRoutes::Settlement {
  Caller caller;
  Dict body;
  const Dict* record = nullptr;  // inside `body`
  std::string run_id;
  bool ranked = false;
  const CollectionSpec* profiles = nullptr;
  const CollectionSpec* settled = nullptr;
  // The player's game user id as this account's profile last held it: the
  // run's rows are then read in the profile's own batch.
  std::string expected_user_id;

  // The proof of a ranked run, made before the unit for the player it names.
  std::optional<ProvedRun> proof;
  std::string proved_for;
  std::string proof_key;

  Dict verdict;
  bool no_profile = false;
  std::string player_id;  // the profile's game user id, once read
  std::vector<Dict> audited;
};

// Where a batch holds the run's rows for one game user id.
struct GameRoutes::RunReads {
  FilterParse same, disputes, entries;
  size_t disputed_at = SIZE_MAX, entries_at = SIZE_MAX;
  EvidenceReads evidence_at;
};

// One try of the unit of work, once the profile is read.
struct GameRoutes::SettleUnit {
  RecordStore& unit;
  Settlement& s;
  std::string profile_id;
  std::string user_id;
  std::vector<BatchRead>& reads;  // the run's rows
  const RunReads& at;
  Dict user_data;  // the profile's, caught up with the live season
  bool caught_up;  // and whether that changed it
  UserData profile;
};

ApiResponse GameRoutes::settle_run(const ApiRequest& request) {
  Settlement s;
  if (std::optional<ApiResponse> refused = read_settlement(request, s)) return std::move(*refused);
  if (std::optional<ApiResponse> limited = limit_settlements(s.caller)) return std::move(*limited);
  if (s.ranked)
    if (std::optional<ApiResponse> unproved = prove_settlement(s)) return std::move(*unproved);
  const StoreStatus status = _store.transact([&](RecordStore& unit) { return settle_in(unit, s); });
  return answer_settlement(status, s);
}

std::optional<ApiResponse> GameRoutes::read_settlement(const ApiRequest& request, Settlement& s) {
  std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid player token.");
  s.caller = std::move(*caller);
  JsonLimits limits = JsonLimits::server_body();
  limits.max_depth = MAX_SETTLE_DEPTH;
  if (std::optional<ApiResponse> refused = read_object_body(request, s.body, limits)) return refused;
  const Dict* record = dict_get(s.body, "record");
  if (!record || !record->is_object() || dict_str(*record, "run_id").empty())
    return error_response(400, "The request needs a run record with its run_id.");
  // Every text the profile or the settled row may keep is bounded; the trail,
  // the analytics, the battles and the boards have checks of their own.
  if (const std::string at =
          text_over(*record, MAX_ROUTE_TEXT_BYTES, "record", {"trail", "analytics", "battles", "team"});
      !at.empty())
    return text_too_long(at, MAX_ROUTE_TEXT_BYTES);
  s.record = record;
  s.run_id = dict_str(*record, "run_id");
  s.ranked = dict_bool(*record, "is_ranked");
  s.profiles = _schema.find("player_profiles");
  s.settled = _schema.find("settled_runs");
  if (!s.profiles || !s.settled) return error_response(500, "The schema lacks the settlement collections.");
  s.expected_user_id = known_user_id(s.caller);
  return std::nullopt;
}

std::optional<ApiResponse> GameRoutes::limit_settlements(const Caller& caller) {
  if (caller.admin) return std::nullopt;
  const RunLogVerdict verdict =
      _api.admit_counted(caller.id, "settle-run", static_cast<int>(_config.settlements_per_minute));
  if (verdict == RunLogVerdict::UNAVAILABLE) return unavailable_response();
  if (verdict == RunLogVerdict::ADMITTED) return std::nullopt;
  ApiResponse refused = error_response(429, "Too many settlements from this account; try again in a minute.");
  refused.retry_after_seconds = static_cast<int>(RunLogLimiter::WINDOW_SECONDS);
  return refused;
}

std::optional<ApiResponse> GameRoutes::prove_settlement(Settlement& s) {
  const Dict& record = *s.record;
  // Nothing but the battles fought here rates a ranked run. A run left
  // before its first battle claims none: it is rated as won by none, which
  // only its own player can lose by.
  std::vector<BattleClaim> claims;
  if (std::string refused = read_battle_claims(record, claims); !refused.empty()) {
    const bool fought_none =
        refused == NO_BATTLES && dict_int(record, "total_wins", -1) == 0 && dict_int(record, "round", 0) <= 1;
    s.proof = fought_none ? ProvedRun{} : refused_proof(refused);
    return std::nullopt;
  }
  // The cheap checks first: a record they refuse is never fought again (the
  // unit of work refuses it with their reason).
  const Dict* version = dict_get(s.body, "version");
  if (!check_record_shape(record).empty() || !version || !version->is_number() ||
      to_int(*version) != _config.balance_version)
    return std::nullopt;
  ListResult profiles;
  ListQuery query;
  query.owner = s.caller.id;
  query.per_page = 1;
  query.skip_total = true;
  StoreStatus step = _store.list(*s.profiles, query, profiles);
  if (step == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (step != StoreStatus::OK) return error_response(500, "The database failed; nothing was changed.");
  if (profiles.items.empty()) return std::nullopt;  // answered 412 by the unit
  const Dict& row = profiles.items[0];
  const UserData profile = UserData::from_dictionary(dict_object(row, "user_data"));
  if (ProfileRules::is_run_settled(profile, s.run_id)) return std::nullopt;
  ProofContext context{dict_str(row, "user_id"), s.run_id,         dict_str(record, "set_id"),
                       profile.rank_tier,        profile.ranked_mmr, _config.balance_version};

  s.proved_for = context.user_id;
  s.proof_key = proof_key(claims);
  if (std::string refused = settled_elsewhere(s); !refused.empty()) {
    s.proof = refused_proof(refused);
    return std::nullopt;
  }
  RunEvidence evidence;
  step = read_run_evidence(_store, _schema, context.user_id, s.run_id, evidence);
  if (step == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (step != StoreStatus::OK) return error_response(500, "The database failed; nothing was changed.");
  evidence.from_trail = evidence.snapshots.empty() && evidence.last.empty();
  if (!check_against_ledger(record, evidence, *_content).empty()) return std::nullopt;
  // A board the run never showed is refused before any battle is fought.
  if (std::string refused = check_claims_against_evidence(claims, record, evidence); !refused.empty()) {
    s.proof = refused_proof(refused);
    return std::nullopt;
  }
  std::map<std::string, PoolOpponent> pool;
  step = read_claimed_opponents(claims, pool);
  if (step == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (step != StoreStatus::OK) return error_response(500, "The database failed; nothing was changed.");

  auto done = std::make_shared<std::promise<ProvedRun>>();
  std::future<ProvedRun> proved = done->get_future();
  const bool queued = _resimulator.submit_task([done, claims = std::move(claims), &record, pool = std::move(pool),
                                                context = std::move(context)] {
    try {
      done->set_value(prove_battles(claims, record, pool, context));
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  auto busy = [] {
    ApiResponse out = error_response(503, "The server is busy fighting other runs again; try again shortly.");
    out.retry_after_seconds = 5;
    return out;
  };
  if (!queued) return busy();
  // The proof reads the record in place: the request waits for it however
  // long the bounded queue ahead of it takes.
  proved.wait();
  try {
    s.proof = proved.get();
  } catch (const std::exception& e) {
    log_error(LOG, std::string("the proof of run ") + s.run_id + " failed: " + e.what());
    return busy();
  }
  return std::nullopt;
}

std::string GameRoutes::settled_elsewhere(const Settlement& s) {
  ListResult found;
  const std::string filter = "(run_id=" + filter_literal(s.run_id) + " && user_id!=" + filter_literal(s.proved_for) +
                             ") || proof_key=" + filter_literal(s.proof_key);
  // Unread, the run is taken as new: the unit's own checks still hold, and
  // the proof key's uniqueness refuses a copy.
  if (list_where(_store, *s.settled, filter, 2, found) != StoreStatus::OK) return "";
  for (const Dict& row : found.items) {
    if (dict_str(row, "run_id") != s.run_id) return REPLAYED_RUN;
    if (dict_str(row, "user_id") != s.proved_for) return FOREIGN_RUN;
  }
  return "";
}

StoreStatus GameRoutes::read_claimed_opponents(const std::vector<BattleClaim>& claims,
                                               std::map<std::string, PoolOpponent>& out) {
  const std::vector<std::string> ids = claimed_opponent_ids(claims);
  if (ids.empty()) return StoreStatus::OK;
  std::string filter;
  for (const std::string& id : ids) filter += (filter.empty() ? "id=" : " || id=") + filter_literal(id);
  for (const auto& [pool, ranked] : {std::pair{"teams_ranked", true}, std::pair{"teams", false}}) {
    const CollectionSpec* spec = _schema.find(pool);
    if (!spec) continue;
    ListResult rows;
    const StoreStatus step = list_where(_store, *spec, filter, static_cast<int64_t>(ids.size()), rows);
    if (step != StoreStatus::OK) return step;
    for (Dict& row : rows.items) {
      std::string id = dict_str(row, "id");
      out.emplace(std::move(id), PoolOpponent{std::move(row), ranked});
    }
  }
  return StoreStatus::OK;
}

bool GameRoutes::add_run_reads(const Settlement& s, const std::string& user_id, RunReads& at,
                               std::vector<BatchRead>& reads) const {
  const std::string of_run = run_rows(user_id, s.run_id);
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
  at.evidence_at = s.ranked ? add_run_evidence_reads(_schema, at.same.root, reads) : EvidenceReads{};
  at.entries_at =
      s.ranked ? SIZE_MAX : add_page(_schema.find("run_ledger_history"), at.entries.root, HISTORY_DELETE_BATCH);
  return true;
}

StoreStatus GameRoutes::settle_in(RecordStore& unit, Settlement& s) {
  s.verdict = Dict::object();
  s.no_profile = false;
  s.audited.clear();
  // The profile is read under its row lock, so that a second settlement of
  // this player (another device) waits for this one and rates from what it
  // wrote, instead of both rating from the same profile and the later write
  // dropping the earlier one. The live season comes with it, and the run's
  // rows when the player's id is known; reads after the lock in one batch
  // see what the lock holder committed.
  std::vector<BatchRead> first(1);
  first[0].spec = s.profiles;
  first[0].query.owner = s.caller.id;
  first[0].query.per_page = 1;
  first[0].query.skip_total = true;
  first[0].lock = true;
  const bool seasons = add_live_season_read(_schema, first);
  RunReads expected;
  const bool sent_ahead = !s.expected_user_id.empty() && add_run_reads(s, s.expected_user_id, expected, first);
  unit.read_batch(first);
  if (first[0].status != StoreStatus::OK) return first[0].status;
  ListResult& found = first[0].page;
  if (found.items.empty()) {
    s.no_profile = true;
    return StoreStatus::OK;
  }
  Dict& row = found.items[0];
  const std::string user_id = dict_str(row, "user_id");
  s.player_id = user_id;
  remember_user_id(s.caller, user_id);

  RunReads apart;
  std::vector<BatchRead> apart_reads;
  const bool ahead = sent_ahead && user_id == s.expected_user_id;
  if (!ahead) {
    if (!add_run_reads(s, user_id, apart, apart_reads)) return StoreStatus::FAILED;
    unit.read_batch(apart_reads);
  }
  int live = 0;
  if (seasons) {
    if (first[1].status != StoreStatus::OK) return first[1].status;
    live = live_season_of(first[1]);
  }
  Dict user_data = Dict::object();
  if (Dict* stored = row.contains("user_data") ? &row["user_data"] : nullptr; stored && stored->is_object())
    user_data = std::move(*stored);
  const bool caught_up = catch_up_user_data(user_data, live);
  UserData profile = UserData::from_dictionary(user_data);
  SettleUnit u{unit,
               s,
               dict_str(row, "id"),
               user_id,
               ahead ? first : apart_reads,
               ahead ? expected : apart,
               std::move(user_data),
               caught_up,
               std::move(profile)};
  return settle_profile(u);
}

StoreStatus GameRoutes::settle_profile(SettleUnit& u) {
  const Dict& record = *u.s.record;
  if (ProfileRules::is_run_settled(u.profile, u.s.run_id))
    return answer_settled_before(u, Dict{{"accepted", true}, {"already_settled", true}});
  if (dict_int(record, "season_number", u.profile.season_number) < u.profile.season_number)
    return answer_settled_before(u, Dict{{"accepted", true}, {"season_closed", true}});
  StoreStatus step = StoreStatus::OK;
  const std::string reason = refusal_reason(u, step);
  if (step != StoreStatus::OK) return step;
  if (!reason.empty()) return refuse_settlement(u, reason);
  return apply_settlement(u);
}

// A settlement sent again (its answer was lost) is answered, never applied
// twice. Every answer that keeps a verdict finds an earlier one by the
// settled runs' uniqueness: its insert is refused, the unit rolls back and
// the kept verdict is answered (after the unit). Only the answers that keep
// none look for it first.
StoreStatus GameRoutes::find_kept(SettleUnit& u, bool& found) {
  std::optional<Dict> kept;
  const StoreStatus read = kept_answer(u.unit, *u.s.settled, u.user_id, u.s.run_id, kept);
  found = kept.has_value();
  if (kept) u.s.verdict = std::move(*kept);
  return read;
}

StoreStatus GameRoutes::answer_settled_before(SettleUnit& u, Dict verdict) {
  bool kept = false;
  if (StoreStatus step = find_kept(u, kept); step != StoreStatus::OK || kept) return step;
  u.s.verdict = std::move(verdict);
  return u.caught_up ? write_profile(u, std::move(u.user_data)) : StoreStatus::OK;
}

std::string GameRoutes::refusal_reason(SettleUnit& u, StoreStatus& step) {
  const Dict& record = *u.s.record;
  std::string reason = check_record_shape(record);
  if (reason.empty() && u.s.ranked) {
    const Dict* version = dict_get(u.s.body, "version");
    if (!version || !version->is_number() || to_int(*version) != _config.balance_version) reason = WRONG_VERSION;
  }
  if (reason.empty() && u.s.ranked) {
    RunEvidence evidence;
    step = take_run_evidence(u.reads, u.at.evidence_at, evidence);
    if (step != StoreStatus::OK) return "";
    reason = check_against_ledger(record, std::move(evidence), *_content);
  }
  if (reason.empty() && u.at.disputed_at != SIZE_MAX) {
    const BatchRead& disputed = u.reads[u.at.disputed_at];
    step = disputed.status;
    if (step != StoreStatus::OK) return "";
    if (!disputed.page.items.empty()) reason = DISPUTED_BATTLE;
  }
  // Rated only once every battle was fought again, for the player the profile holds now.
  if (reason.empty() && u.s.ranked) {
    if (!u.s.proof) {
      // The proof stopped at a check this unit saw pass (a ledger write came
      // between): the game sends the settlement again and it is proved then.
      step = StoreStatus::UNAVAILABLE;
      return "";
    }
    if (!u.s.proved_for.empty() && u.s.proved_for != u.user_id)
      reason = BOARD_UNPROVED;
    else
      reason = u.s.proof->refusal;
  }
  return reason;
}

StoreStatus GameRoutes::refuse_settlement(SettleUnit& u, const std::string& reason) {
  StoreStatus step = StoreStatus::OK;
  if (reason == ENDLESS) {
    bool kept = false;
    if (step = find_kept(u, kept); step != StoreStatus::OK || kept) return step;
  }
  u.s.verdict = refusal(reason);
  // A forged board or result is kept with its round for the operators.
  if (reason == RESULT_MISMATCH || reason == BOARD_UNPROVED) {
    const int64_t round = u.s.proof ? u.s.proof->disputed_round : -1;
    u.s.verdict["round"] = round;
    log_warning(LOG, "the battles of a ranked run were not borne out (" + reason + "): user " + u.user_id + ", run " +
                         u.s.run_id + ", round " + std::to_string(round));
  }
  if (u.caught_up) {
    step = write_profile(u, std::move(u.user_data));
    if (step != StoreStatus::OK) return step;
  }
  // An endless run is no settlement at all; every other refusal stands for
  // the run, so a later copy of it is answered alike.
  if (reason == ENDLESS) return StoreStatus::OK;
  commit_with_next_write();
  return keep_verdict(u, false);
}

StoreStatus GameRoutes::apply_settlement(SettleUnit& u) {
  Settlement& s = u.s;
  const ProvedRun* proved = s.ranked && s.proof ? &*s.proof : nullptr;
  const Dict applied_record = server_record(*s.record, u.profile, _config.time().unix_seconds(), proved);
  RecordApplication applied = ProfileRules::apply_record_deltas(u.profile, applied_record, false, _content.get());
  Dict updated = std::move(u.user_data);
  Dict shaped = u.profile.to_dictionary();
  for (auto& [key, value] : shaped.items()) updated[key] = std::move(value);
  Dict answered = answered_profile(updated);
  const bool audit = s.ranked && drawn_for_audit(_config.resimulate_percent);
  // The trail has served its purpose once the run is settled. Its entries
  // were read above; only a run of more than one read's worth reads again.
  const size_t kept_at = s.ranked ? u.at.evidence_at.history : u.at.entries_at;
  const bool trail_gone = kept_at == SIZE_MAX || no_trail_left(u.reads[kept_at]);
  StoreStatus step = write_profile(u, std::move(updated));
  if (step != StoreStatus::OK) return step;
  s.verdict = Dict{{"accepted", true},
                   {"settled", "server"},
                   {"profile", std::move(answered)},
                   {"rank_change", applied.rank_change},
                   {"mmr_change", applied_record["mmr_change"]},
                   {"star_delta", applied_record["star_delta"]}};
  if (proved) s.verdict["proved_wins"] = proved->wins;
  // With nothing left to write after it, the verdict takes the commit along.
  if (!audit && trail_gone) commit_with_next_write();
  step = keep_verdict(u, true);
  if (step != StoreStatus::OK) return step;
  if (audit) {
    step = keep_ledger_results(u.unit, u.user_id, s.run_id, s.audited);
    if (step != StoreStatus::OK) return step;
  }
  return kept_at == SIZE_MAX ? StoreStatus::OK : forget_trail(u, u.reads[kept_at]);
}

StoreStatus GameRoutes::forget_trail(SettleUnit& u, const BatchRead& kept) {
  if (kept.status != StoreStatus::OK) return kept.status;
  if (static_cast<int64_t>(kept.page.items.size()) >= kept.query.per_page)
    return forget_ledger_entries(u.unit, _schema, u.user_id, u.s.run_id);
  const CollectionSpec* history = _schema.find("run_ledger_history");
  for (const Dict& entry : kept.page.items) {
    if (dict_int(entry, "index", -1) < 0) continue;  // the closing mark stays
    const StoreStatus step = u.unit.remove(*history, dict_str(entry, "id"), "");
    if (step != StoreStatus::OK && step != StoreStatus::NOT_FOUND) return step;
  }
  return StoreStatus::OK;
}

StoreStatus GameRoutes::write_profile(SettleUnit& u, Dict user_data) {
  Dict changes{{"user_data", std::move(user_data)}, {"updated", _config.time().timestamp()}};
  shape_profile_write(changes);
  return u.unit.update_unread(*u.s.profiles, u.profile_id, "", changes);
}

// An accepted run is answered "already settled" from then on: only a
// refusal needs its words kept.
StoreStatus GameRoutes::keep_verdict(SettleUnit& u, bool accepted) {
  const std::string now = _config.time().timestamp();
  return u.unit.insert(*u.s.settled, Dict{{"id", random_id()},
                                          {"created", now},
                                          {"updated", now},
                                          {"user_id", u.user_id},
                                          {"run_id", u.s.run_id},
                                          {"is_ranked", u.s.ranked},
                                          {"accepted", accepted},
                                          {"verdict", accepted ? Dict{{"accepted", true}} : u.s.verdict},
                                          {"proof_key", accepted && !u.s.proof_key.empty() ? Dict(u.s.proof_key)
                                                                                           : Dict()}});
}

ApiResponse GameRoutes::answer_settlement(StoreStatus status, Settlement& s) {
  if (status == StoreStatus::CONFLICT) {
    // The run was settled before (or by a copy that raced this one): its
    // kept verdict is the answer.
    std::optional<Dict> kept;
    kept_answer(_store, *s.settled, s.player_id, s.run_id, kept);
    return answer(kept ? std::move(*kept) : Dict{{"accepted", true}, {"already_settled", true}});
  }
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (status != StoreStatus::OK) return error_response(500, "The database failed; nothing was changed.");
  if (s.no_profile) return error_response(412, "The account has no profile to settle the run into.");
  for (Dict& input : s.audited) audit_battle(std::move(input));
  return answer(std::move(s.verdict));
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
    if (_store.update(*inputs, id, "", Dict{{"audit", verdict}, {"updated", _config.time().timestamp()}}, changed) !=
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
  const CollectionSpec* settled = _schema.find("settled_runs");
  if (!inputs || !settled) return error_response(500, "The schema lacks the battle inputs.");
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
  // Ranked runs refused because their battles, fought again, were not borne out.
  Dict refused = Dict::array();
  ListResult mismatched;
  const std::string filter = std::string("accepted=false && (verdict.reason='") + RESULT_MISMATCH +
                             "' || verdict.reason='" + BOARD_UNPROVED + "')";
  if (list_where(_store, *settled, filter, 500, mismatched, {SortKey{"updated", true}}) != StoreStatus::OK)
    return error_response(500, "The database failed.");
  for (const Dict& row : mismatched.items)
    refused.push_back(Dict{{"user_id", dict_str(row, "user_id")},
                           {"run_id", dict_str(row, "run_id")},
                           {"reason", dict_str(dict_object(row, "verdict"), "reason")},
                           {"round", dict_int(dict_object(row, "verdict"), "round", -1)},
                           {"at", dict_str(row, "updated")}});
  return answer(Dict{{"suspicious_rounds", std::move(rounds)}, {"refused_runs", std::move(refused)}});
}

ApiResponse GameRoutes::resimulate(const ApiRequest& request) {
  const std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid token.");
  if (!caller->admin) return error_response(403, "Only administrators may do this.");
  Dict body;
  if (std::optional<ApiResponse> refused = read_object_body(request, body, JsonLimits::server_body())) return *refused;
  const std::string user_id = dict_str(body, "user_id");
  const std::string run_id = dict_str(body, "run_id");
  const Dict* round = dict_get(body, "round");
  if (user_id.empty() || run_id.empty() || !round || !round->is_number_integer())
    return error_response(400, "The request needs user_id, run_id and a whole round.");
  for (const char* field : {"user_id", "run_id"})
    if (dict_str(body, field).size() > MAX_ROUTE_TEXT_BYTES) return text_too_long(field, MAX_ROUTE_TEXT_BYTES);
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
                                          {"updated", _config.time().timestamp()}},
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
