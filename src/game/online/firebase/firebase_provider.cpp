/*
 * Keeps run saves, player profiles and the pool of opponent teams as JSON in a Firebase Realtime
 * Database, through its REST interface. Methods build an address with url_for() and go through
 * _send(), or through _send_and_forget() when nobody waits for the reply. Run saves leave one at a
 * time from a queue with a single place, and overlapping loads share one request. A request made
 * in a Slot cancels the earlier one there. Saves and profiles are filed under the id from
 * _get_user_id().
 */
#include "game/online/firebase/firebase_provider.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "engine/core/services.h"
#include "game/online/server_body.h"
#include "game/run/run_data.h"
#include "game/services/user_services.h"
#include "game/storage/opponent_pool.h"

namespace kelvari::online {

namespace {
constexpr std::string_view CLOUD = "Cloud";

// A JSON value from a reply body, or nothing when it is not JSON.
std::optional<Dict> parse_body(const std::string& body) {
  Dict parsed;
  if (!read_server_body(body, parsed)) return std::nullopt;
  return parsed;
}
// A status alone isn't enough: the transfer must also have finished successfully.
bool replied(const TimedAnswer& a, int status) { return a.result == HttpResult::SUCCESS && a.status == status; }
}  // namespace

// Flags the earlier request as cancelled and hands out a new flag. The old flag is not reused,
// because the earlier request still holds it and would otherwise see itself revived.
std::shared_ptr<const bool> FirebaseProvider::Slot::renew() {
  if (cancel) *cancel = true;
  cancel = std::make_shared<bool>(false);
  return cancel;
}

FirebaseProvider::FirebaseProvider(FirebaseSettings settings) : _settings(std::move(settings)) {
  while (!_settings.database_url.empty() && _settings.database_url.back() == '/') _settings.database_url.pop_back();
}

FirebaseProvider::~FirebaseProvider() {
  // Tasks still waiting end with the provider instead of resuming into it.
  for (Slot* slot : {&_enemy_slot, &_check_slot, &_save_user_slot})
    if (slot->cancel) *slot->cancel = true;
}

bool FirebaseProvider::offers(ProviderOp op) const {
  return op == ProviderOp::CLEAR_BOT_TEAMS || is_base_operation(op);
}

Pcg32& FirebaseProvider::rng() const { return _settings.rng ? *_settings.rng : unseeded_rng(); }

// The REST interface wants ".json" after the path: "saves/abc" with "shallow=true" becomes
// "<base>/saves/abc.json?shallow=true". The constructor has stripped trailing slashes from the
// base, so the one added here isn't doubled. Callers must escape the parts of the path themselves.
std::string FirebaseProvider::url_for(const std::string& path, const std::string& query) const {
  return _settings.database_url + "/" + path + ".json" + (query.empty() ? "" : "?" + query);
}

// The id is the first line of the id file, without a carriage return. A missing file or an empty
// first line leads to a new id, made from a random number and the time and then written back.
std::string FirebaseProvider::_get_user_id() const {
  const fs::path file = _settings.id_file.empty() ? user_data_dir() / ID_FILE : _settings.id_file;
  if (const std::optional<std::string> text = read_text_file(file, 4096)) {
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An older id form (an address, a dotted id) is used by its digest.
    if (line.find('.') != std::string::npos) return md5_hex(line);
    if (!line.empty()) return line;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string id = md5_hex("web_" + std::to_string(random_u32()) + "_" + std::to_string(now));
  if (!write_file_atomic(file, id + "\n")) log_warning(CLOUD, "could not keep the player id; it holds for this run");
  return id;
}

std::string FirebaseProvider::_save_path() const { return "saves/" + url_encode(_get_user_id()); }

Task<TimedAnswer> FirebaseProvider::_send(HttpMethod method, std::string url, std::string body, Slot* slot,
                                          size_t max_body) {
  // With a slot, starting this request cancels the one that last used it. Without one there is no
  // flag, and the request runs beside others.
  std::shared_ptr<const bool> cancel = slot ? slot->renew() : nullptr;
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.body = std::move(body);
  request.timeout_sec = _settings.request_timeout;
  request.max_body_bytes = max_body;
  HttpClient& http = _settings.http ? *_settings.http : http_client();
  co_return co_await send_timed(http, std::move(request), _settings.scheduler, {}, cancel);
}

Task<void> FirebaseProvider::_send_and_forget(HttpMethod method, std::string url, std::string body, Slot* slot,
                                              std::string start_error) {
  // The task is detached, so nothing else would end it when the provider goes away. A request that
  // doesn't start is logged only if the caller gave a message for it.
  co_await owned_by(_life);
  const TimedAnswer answer = co_await _send(method, std::move(url), std::move(body), slot);
  if (!answer.started && !start_error.empty()) log_error(CLOUD, start_error);
}

// ---------------------------------------------------------------- run saves

bool FirebaseProvider::save_run(RunData& run_data) {
  // The run is turned into text at once, so later changes to it don't leak into this save. A save
  // still waiting is replaced: with A in flight, B and then C leave only C to be sent next. The
  // return value means accepted, not stored.
  _pending_save_data = Pending{url_for(_save_path()), to_json(run_data.to_dictionary())};
  if (!_is_saving) _process_save_queue();
  return true;
}

void FirebaseProvider::_process_save_queue() {
  if (!_pending_save_data) {
    _is_saving = false;
    return;
  }
  // The job is moved out and its place emptied before the write starts, so a save arriving
  // meanwhile can wait there. One write at a time also keeps an older state from landing on top of
  // a newer one.
  _is_saving = true;
  Pending job = std::move(*_pending_save_data);
  _pending_save_data.reset();
  _write_save(std::move(job.url), std::move(job.body)).detach();
}

Task<void> FirebaseProvider::_write_save(std::string url, std::string body) {
  co_await owned_by(_life);
  const TimedAnswer answer = co_await _send(HttpMethod::PUT, std::move(url), std::move(body));
  if (!answer.started) {
    _is_saving = false;
    log_error(CLOUD, "Save Request Failed to Start");
    co_return;
  }
  if (answer.status == 200)
    log_info(CLOUD, "Save Successful.");
  else
    log_error(CLOUD, "Save Failed with Code: " + std::to_string(answer.status));
  // The newest waiting save goes next, whatever this one's answer was.
  _process_save_queue();
}

Task<std::shared_ptr<RunData>> FirebaseProvider::load_run() {
  // A second call while one is under way waits for the same reply.
  if (!_loading_run.running()) _loading_run = SharedTask<std::shared_ptr<RunData>>(_load_run_once());
  co_return co_await _loading_run;
}

Task<std::shared_ptr<RunData>> FirebaseProvider::_load_run_once() {
  co_await owned_by(_life);
  // The result is set to the worst case first and raised step by step, so an early return leaves
  // the right reason behind. A null run alone doesn't tell the caller whether there was no save or
  // the fetch failed.
  _last_load_run_result = LoadRunResult::LOAD_FAILED;
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for(_save_path()));
  if (!replied(answer, 200)) co_return nullptr;
  const std::optional<Dict> save = parse_body(answer.body);
  if (!save) co_return nullptr;
  _last_load_run_result = LoadRunResult::NO_SAVE;
  // The database answers 200 with a JSON null for a path that holds nothing, so a missing save is
  // not an error status.
  if (save->is_null() || save->empty()) co_return nullptr;
  _last_load_run_result = LoadRunResult::LOADED;
  co_return RunData::from_dictionary(*save);
}

Task<void> FirebaseProvider::clear_save(std::string) {
  co_await owned_by(_life);
  co_await _send(HttpMethod::DELETE_METHOD, url_for(_save_path()));
}

Task<bool> FirebaseProvider::check_has_save_async() {
  co_await owned_by(_life);
  // A shallow read returns keys without the data below them, which is enough to see whether a save
  // exists. A newer check cancels this one, which then answers false.
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for(_save_path(), "shallow=true"), "", &_check_slot);
  co_return replied(answer, 200) && answer.body != "null";
}

// ---------------------------------------------------------------- profile

void FirebaseProvider::save_user(const Dict& user_data) {
  // A new write cancels the one in flight: the last one sent stands.
  _send_and_forget(HttpMethod::PUT, url_for("users/" + url_encode(_get_user_id())), to_json(user_data),
                   &_save_user_slot, "")
      .detach();
}

Task<LoadUserAnswer> FirebaseProvider::load_user() {
  // Callers that overlap share one request, as in load_run().
  if (!_loading_user.running()) _loading_user = SharedTask<LoadUserAnswer>(_load_user_once());
  co_return co_await _loading_user;
}

Task<LoadUserAnswer> FirebaseProvider::_load_user_once() {
  co_await owned_by(_life);
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for("users/" + url_encode(_get_user_id())));
  if (!replied(answer, 200)) co_return LoadUserAnswer{};
  const std::optional<Dict> user = parse_body(answer.body);
  if (!user) co_return LoadUserAnswer{};
  // NEW_USER is stated only for a 200 reply that holds null or an empty value. A failed transfer,
  // another status or an unreadable body gives the default answer instead, so an outage isn't
  // reported here as a new player.
  if (user->is_null() || user->empty()) co_return LoadUserAnswer{LoadUserResult::NEW_USER, std::nullopt};
  log_info("Firebase Provider", "User profile loaded.");
  co_return LoadUserAnswer{LoadUserResult::LOADED, *user};
}

// ---------------------------------------------------------------- pool

void FirebaseProvider::upload_team(RunData& run_data, bool, const std::string& override_user_id, int override_mmr,
                                   const Dict&) {
  // Runs that don't qualify for matchmaking are dropped silently, before an id or a rating is
  // looked up.
  if (!run_data.should_upload_to_matchmaking()) return;
  const std::string user_id = override_user_id.empty() ? _get_user_id() : override_user_id;
  // -1 stands for "no override", so a rating of 0 can still be passed on purpose.
  const int mmr = override_mmr != -1 ? override_mmr : registered_mmr_for(&run_data);
  const std::optional<ProfileSummary> me = registered_profile();
  const Dict row = pool::flat_row(run_data, user_id, mmr, me ? me->rank_tier : "", true);
  // POST makes the database create a new key under the round, so uploads add rows and don't
  // replace earlier ones.
  _send_and_forget(HttpMethod::POST, url_for("teams/round_" + std::to_string(run_data.current_round)), to_json(row),
                   nullptr, "Failed to start upload request.")
      .detach();
}

Task<std::shared_ptr<RunData>> FirebaseProvider::get_enemy_run_data(int target_round,
                                                                    std::shared_ptr<RunData> current_run) {
  co_await owned_by(_life);
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for("teams/round_" + std::to_string(target_round)), "",
                                            &_enemy_slot, _settings.max_tree_bytes);
  // A newer search has taken the slot, which is expected, so this one ends without an error in the
  // log.
  if (answer.result == HttpResult::CANCELLED) co_return nullptr;
  if (!replied(answer, 200)) {
    log_error(CLOUD, "Failed to fetch enemies. Code: " + std::to_string(answer.status));
    co_return nullptr;
  }
  const std::optional<Dict> round = parse_body(answer.body);
  if (!round || !round->is_object() || round->empty()) co_return nullptr;

  // The database's order: generated keys sort by the time they were made.
  std::vector<std::string> keys;
  for (const auto& [key, value] : round->items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  const bool endless = current_run && current_run->is_endless_mode;
  std::vector<Dict> rows;
  for (const std::string& key : keys) {
    const Dict& row = (*round)[key];
    if (!row.is_object()) continue;
    // Endless teams are offered only to endless runs, but an endless run may also meet ordinary
    // teams. Without a current run the search counts as not endless.
    if (dict_bool(row, "is_endless", false) && !endless) continue;
    rows.push_back(row);
  }

  const std::optional<ProfileSummary> me = registered_profile();
  pool::PickInputs in;
  in.ranked = current_run && current_run->is_ranked;
  in.player_mmr = registered_mmr_for(current_run.get());
  in.player_is_master = rank_is_master(me);
  in.won_runs = me ? me->runs_won : 0;
  in.player_id = _get_user_id();
  // The pick is an index into the filtered `rows`, not into the reply, and is empty when no row
  // suits.
  const std::optional<size_t> picked = pool::pick_row(rows, in, pool::PickRules{}, rng());
  if (!picked) co_return nullptr;
  const Dict& row = rows[*picked];
  std::shared_ptr<RunData> opponent = pool::opponent_from_row(row, target_round);
  pool::note_match(row, *opponent, current_run.get());
  co_return opponent;
}

// Counts the masters rated above the given value and adds one; 0 means the rank couldn't be found
// out. With masters at 1600, 1500 and 1400, a rating of 1500 has one above it and ranks 2. Equal
// ratings share a rank, because the comparison is strict.
Task<int> FirebaseProvider::get_master_rank(int ranked_mmr) {
  co_await owned_by(_life);
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for("users"), "", nullptr, _settings.max_tree_bytes);
  if (answer.result == HttpResult::OTHER)
    log_warning(CLOUD, "the profile tree is over " + std::to_string(_settings.max_tree_bytes) +
                           " bytes; the master rank is not counted");
  if (!replied(answer, 200)) co_return 0;
  const std::optional<Dict> tree = parse_body(answer.body);
  if (!tree || !tree->is_object()) co_return 0;
  int above = 0;
  for (const auto& [id, user] : tree->items()) {
    if (!user.is_object()) continue;
    if (dict_str(user, "rank_tier", "bronze") != "master" || dict_bool(user, "shadowed", false)) continue;
    if (dict_int(user, "ranked_mmr", 1000) > ranked_mmr) ++above;
  }
  co_return above + 1;
}

// Reads the whole team tree and sends one delete per matching row. It returns without waiting for
// the deletes to be answered.
Task<void> FirebaseProvider::clear_bot_teams() {
  co_await owned_by(_life);
  log_info(CLOUD, "Fetching teams to clear bots...");
  const TimedAnswer answer = co_await _send(HttpMethod::GET, url_for("teams"), "", nullptr, _settings.max_tree_bytes);
  if (answer.result == HttpResult::OTHER)
    log_warning(CLOUD,
                "the team tree is over " + std::to_string(_settings.max_tree_bytes) + " bytes; no bot team is cleared");
  if (!replied(answer, 200)) co_return;
  const std::optional<Dict> tree = parse_body(answer.body);
  if (!tree || !tree->is_object()) co_return;
  int count = 0;
  for (const auto& [round_key, round] : tree->items()) {
    if (!round.is_object()) continue;
    for (const auto& [row_key, row] : round.items()) {
      if (!row.is_object()) continue;
      const std::string user_id = dict_str(row, "user_id");
      // Rows without a user id are removed along with the bots; only rows with another kind of id
      // stay.
      if (!user_id.empty() && !pool::is_bot_id(user_id)) continue;
      ++count;
      _send_and_forget(HttpMethod::DELETE_METHOD, url_for("teams/" + url_encode(round_key) + "/" + url_encode(row_key)),
                       "", nullptr, "")
          .detach();
    }
  }
  // The number counts the deletes handed out, not those the database has confirmed.
  log_info(CLOUD, "Deleting " + std::to_string(count) + " bot teams...");
}

}  // namespace kelvari::online
