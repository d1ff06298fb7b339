// What one player gives the shared backend: the board of every battle as a
// pool row (and, for ranked players of some standing, a slim statistics row),
// and the trainer and result logs. Uploads are fire and forget: the board is
// taken when the battle commits, the sending waits for sign-in on its own.
//
// The server takes the row's user id, rating, tier and name from the token
// and its own profile; the client still sends them so that the collection
// fallback of an older server gets the row it expects.

#include <cmath>

#include "engine/core/log.h"
#include "game/model/creature_lists.h"
#include "game/online/opponent_choice.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/pocketbase_text.h"
#include "game/online/rest.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/services/user_services.h"

namespace kelvari::online {

namespace {

constexpr std::string_view CLOUD = "Cloud";
constexpr const char* BOT_PREFIX = "bot_";
constexpr const char* METRIC_KEYS[] = {"power_level", "opponent_power_level", "battle_duration"};
// What the statistics row leaves out of the pool row: who played, and the opponent's side.
constexpr const char* NOT_IN_STATS[] = {"user_id",   "display_name", "ranked",
                                        "rank_tier", "run_id",       "opponent_power_level"};

bool is_bot(const std::string& user_id) { return user_id.rfind(BOT_PREFIX, 0) == 0; }

Dict text_list(const std::vector<std::string>& values) {
  Dict out = Dict::array();
  for (const std::string& value : values) out.push_back(value);
  return out;
}

// Counts a request object from its start to its answer.
struct InFlight {
  int* count;
  std::weak_ptr<const void> life;
  explicit InFlight(int* c, std::weak_ptr<const void> l) : count(c), life(std::move(l)) { ++*count; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  ~InFlight() {
    if (!life.expired()) --*count;
  }
};

}  // namespace

// The same team data the self clone of the opponent draw is built from.
Dict PocketbaseProvider::_build_team_data(const RunData& run) { return matchmaking::team_data_of(run); }

Dict PocketbaseProvider::_build_team_stats_payload(const Dict& pool_row) {
  Dict out = Dict::object();
  for (const auto& [key, value] : pool_row.items()) {
    bool dropped = false;
    for (const char* left_out : NOT_IN_STATS) dropped = dropped || key == left_out;
    if (dropped) continue;
    if (key != "team_data") {
      out[key] = value;
      continue;
    }
    Dict slim = Dict::object();
    slim["trainer_id"] = dict_str(value, "trainer_id");
    slim["trinket_ids"] = dict_array(value, "trinket_ids");
    Dict board = Dict::array();
    for (const Dict& entry : dict_array(value, "board")) {
      if (entry.is_object() && entry.contains("species_id"))
        board.push_back(Dict{{"species_id", entry["species_id"]},
                             {"level", dict_int(entry, "level", 1)},
                             {"is_shiny", dict_bool(entry, "is_shiny", false)}});
      else
        board.push_back(Dict::object());
    }
    slim["board"] = std::move(board);
    out["team_data"] = std::move(slim);
  }
  out["mode"] = "ranked";
  return out;
}

PocketbaseProvider::UploadParts PocketbaseProvider::build_upload(const RunData& run, bool won_battle,
                                                                 const std::string& override_user_id, int override_mmr,
                                                                 const Dict& battle_metrics) const {
  UploadParts parts;
  parts.ranked = run.is_ranked;
  parts.run_id = run.run_id;
  const std::string user_id = override_user_id.empty() ? _get_user_id() : override_user_id;
  const bool bot = is_bot(user_id);
  const int mmr = override_mmr != -1 ? override_mmr : registered_mmr_for(&run);
  const std::optional<ProfileSummary> profile = registered_profile();
  const std::string tier = bot || !profile || profile->rank_tier.empty() ? "bronze" : profile->rank_tier;

  Dict row = Dict::object();
  row["user_id"] = user_id;
  row["round"] = run.current_round;
  row["mmr"] = mmr;
  row["ranked"] = run.is_ranked;
  row["rank_tier"] = tier;
  row["won"] = won_battle;
  row["is_endless"] = run.is_endless_mode;
  row["version"] = BALANCE_VERSION;
  row["set_id"] = run.active_set_id;
  row["run_id"] = run.run_id;
  row["team_data"] = _build_team_data(run);
  for (const char* key : METRIC_KEYS)
    if (const Dict* metric = dict_get(battle_metrics, key); metric && metric->is_number())
      row[key] = std::isfinite(metric->get<double>()) ? metric->get<double>() : 0.0;
  if (!bot && profile && !profile->display_name.empty()) row["display_name"] = profile->display_name;

  if (run.should_upload_to_matchmaking()) parts.team = row;
  if (!bot && !run.is_endless_mode && run.is_ranked && mmr >= TEAM_STATS_MIN_MMR)
    parts.stats = _build_team_stats_payload(row);
  return parts;
}

void PocketbaseProvider::upload_team(RunData& run_data, bool won_battle, const std::string& override_user_id,
                                     int override_mmr, const Dict& battle_metrics) {
  // The board is taken now: the battle's result is applied to the run right after this call.
  if (CuratedRun::is_active(&run_data)) return;
  [](Task<UploadAnswer> sending) -> Task<void> { co_await std::move(sending); }(
      send_upload(build_upload(run_data, won_battle, override_user_id, override_mmr, battle_metrics)))
      .detach();
}

Task<PocketbaseProvider::UploadAnswer> PocketbaseProvider::upload_team_answered(RunData& run_data, bool won_battle,
                                                                                const std::string& override_user_id,
                                                                                int override_mmr,
                                                                                const Dict& battle_metrics) {
  co_await owned_by(_life);
  if (CuratedRun::is_active(&run_data)) co_return UploadAnswer{};
  co_return co_await send_upload(build_upload(run_data, won_battle, override_user_id, override_mmr, battle_metrics));
}

HttpTransfer PocketbaseProvider::start_post(const std::string& url, std::string body) {
  HttpRequest request;
  request.method = HttpMethod::POST;
  request.url = url;
  request.headers = _get_headers();
  request.body = std::move(body);
  request.timeout_sec = REQUEST_TIMEOUT;
  return http().start(std::move(request));
}

Task<PocketbaseProvider::UploadAnswer> PocketbaseProvider::send_upload(UploadParts parts) {
  co_await owned_by(_life);
  const InFlight counted(&_uploads_in_flight, _life.weak());
  UploadAnswer out;
  co_await _ensure_authenticated();
  if (_token.empty()) {
    log_error(CLOUD, "skipping team upload — no authenticated session.");
    co_return out;
  }
  if (parts.empty()) co_return out;
  if (!_battle_upload_route_missing) {
    const Dict body{{"ranked", parts.ranked}, {"team", parts.team}, {"stats", parts.stats}, {"run_id", parts.run_id}};
    HttpTransfer upload = start_post(database_url() + BATTLE_UPLOAD_ROUTE, to_json(body));
    if (upload.start_error() != HttpStartError::NONE) {
      log_error(CLOUD, "Failed to start battle upload request.");
      co_return out;
    }
    const HttpResponse answer = co_await std::move(upload);
    out.sent = true;
    out.result = answer.result;
    out.status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
    out.body = answer.body;
    if (answer.status != 404) co_return out;
    _battle_upload_route_missing = true;
  }
  // An older server: the rows go straight into their collections, each on its own request.
  std::vector<std::pair<std::string, Dict>> rows;
  if (!parts.team.is_null())
    rows.emplace_back(parts.ranked ? TEAMS_COLLECTION_RANKED : TEAMS_COLLECTION_CASUAL, std::move(parts.team));
  if (!parts.stats.is_null()) rows.emplace_back(TEAM_STATS_COLLECTION, std::move(parts.stats));
  std::vector<HttpTransfer> sent;
  for (const auto& [collection, row] : rows) {
    HttpTransfer transfer = start_post(database_url() + records_path(collection), to_json(row));
    if (transfer.start_error() != HttpStartError::NONE)
      log_error(CLOUD, format_line("Failed to start %s upload request.", collection.c_str()));
    else
      sent.push_back(std::move(transfer));
  }
  // The first row's answer stands for the upload: the pool row, when there is one.
  bool first = true;
  for (HttpTransfer& transfer : sent) {
    const HttpResponse answer = co_await std::move(transfer);
    if (!first) continue;
    first = false;
    out.sent = true;
    out.result = answer.result;
    out.status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
    out.body = answer.body;
  }
  co_return out;
}

Task<void> PocketbaseProvider::send_log(std::string collection, Dict record) {
  co_await owned_by(_life);
  const InFlight counted(&_uploads_in_flight, _life.weak());
  co_await _ensure_authenticated();
  // The server keeps no log without a token; sending one would only add a refused request.
  if (_token.empty()) co_return;
  HttpTransfer transfer = start_post(database_url() + records_path(collection), to_json(record));
  if (transfer.start_error() == HttpStartError::NONE) co_await std::move(transfer);
}

void PocketbaseProvider::log_trainer_choices(const std::vector<std::string>& offered, const std::string& picked,
                                             const std::string& mode, int mmr, const std::string& run_id) {
  Dict record{{"offered_trainers", text_list(offered)},
              {"picked_trainer", picked},
              {"mode", mode},
              {"mmr", mmr},
              {"version", BALANCE_VERSION}};
  if (!run_id.empty()) record["run_id"] = run_id;
  send_log("trainer_selections", std::move(record)).detach();
}

void PocketbaseProvider::log_run_results(const Dict& results) {
  Dict picks = Dict::array();
  for (const Dict& pick : dict_array(results, "event_picks"))
    if (pick.is_object())
      picks.push_back(
          Dict{{"event_id", dict_str(pick, "event_id")}, {"choice_index", dict_int(pick, "choice_index", -1)}});
  Dict record{{"trainer_id", dict_str(results, "trainer_id")},
              {"wins", dict_int(results, "wins")},
              {"trinket_ids", dict_array(results, "trinket_ids")},
              {"event_picks", std::move(picks)},
              {"monster_species_ids", dict_array(results, "monster_species_ids")},
              {"mode", dict_str(results, "mode", "casual")},
              {"mmr", dict_int(results, "mmr")},
              {"version", BALANCE_VERSION},
              {"set_id", dict_str(results, "set_id")}};
  if (const std::string run_id = dict_str(results, "run_id"); !run_id.empty()) record["run_id"] = run_id;
  send_log("run_results", std::move(record)).detach();
}

}  // namespace kelvari::online
