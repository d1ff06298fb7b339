// The run save and the ledger of the cloud provider: two coalescing queues
// (one waiting payload, the newest wins, one write on the wire), the save read
// with its concluded-run marker, the save clear and the ledger row's delete.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "engine/core/services.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/pocketbase_text.h"
#include "game/online/rest.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"

namespace kelvari::online {

namespace {

constexpr std::string_view CLOUD = "Cloud";
constexpr std::string_view POCKETBASE = "PocketBase";
// Words looked for in the lowercased body of a 400 answer to a run save. A match means the saves
// guard turned the write down, so on_save_answer gives it up instead of sending it again.
constexpr const char* GUARD_WORDS[] = {"session_conflict", "stale_run", "progress_rollback", "impossible_wins"};

std::string lower_text(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A row can exist and still hold no run. Null, a non-object, an empty object and an object with
// the concluded-run marker all count as blank, so load_run and check_has_save_async agree on what
// a save is.
bool blank_run_data(const Dict* run_data) {
  return !run_data || !run_data->is_object() || run_data->empty() ||
         run_data->contains(PocketbaseProvider::CONCLUDED_RUN_ID_KEY);
}

// The pointer returned points into `list`, so callers keep the parsed answer in a named variable
// for as long as they use the row. A null or malformed list gives nullptr, the same as an empty
// one.
const Dict* first_row(const Dict& list) {
  const Dict* items = dict_get(list, "items");
  if (!items || !items->is_array() || items->empty() || !(*items)[0].is_object()) return nullptr;
  return &(*items)[0];
}

// "Sun, 06 Nov 1994 08:49:37 GMT" in Unix seconds; -1 when it is not such a date.
int64_t parse_http_date(const std::string& text) {
  std::tm tm{};
  char month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The weekday is skipped and does not count towards the six fields. "Sun, 06 Nov 1994 08:49:37
  // GMT" fills day 6, month "Nov", year 1994 and the time 8:49:37.
  if (std::sscanf(text.c_str(), "%*3s, %d %3s %d %d:%d:%d", &day, month, &year, &hour, &minute, &second) != 6)
    return -1;
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int mon = -1;
  for (int i = 0; i < 12; ++i)
    if (std::string_view(month) == MONTHS[i]) mon = i;
  if (mon < 0) return -1;
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, where mktime would shift them by the device's time zone. The
  // date above gives 784111777.
  return static_cast<int64_t>(timegm(&tm));
}

// Header names compare without regard to case, as HTTP requires, and the first match wins. Spaces
// around the value and a trailing carriage return are cut off, so "date: abc\r" gives "abc" for
// "Date". A missing header gives an empty text.
std::string header_value(const std::vector<std::string>& headers, std::string_view name) {
  const std::string wanted = lower_text(name);
  for (const std::string& line : headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || lower_text(line.substr(0, colon)) != wanted) continue;
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    size_t end = line.size();
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == ' ')) --end;
    return line.substr(start, end - start);
  }
  return "";
}

RunManager* live_manager() { return RunManager::find(); }

}  // namespace

std::string PocketbaseProvider::user_filter(const std::string& user_id) const {
  // The id is quoted as a literal before the whole expression is URL-encoded. In the other order
  // the quotes would reach the query string unencoded.
  return url_encode("user_id=" + quote_filter_literal(user_id));
}

int64_t PocketbaseProvider::parse_row_time(const Dict& value) {
  if (!value.is_string()) return 0;
  std::string text = value.get<std::string>();
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // The text is brought to one form before scanning: "2024-05-01 12:00:00.123Z" becomes
  // "2024-05-01T12:00:00", which gives 1714564800. Fractions of a second are dropped, not rounded.
  std::replace(text.begin(), text.end(), ' ', 'T');
  while (!text.empty() && text.back() == 'Z') text.pop_back();
  if (const size_t dot = text.find('.'); dot != std::string::npos) text.resize(dot);
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) return 0;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(timegm(&tm));
}

// Sends one write without a retry of its own; the callers decide what a failure means. Status -1
// says that the request never started, which the queues tell apart from status 0, a request that
// went out and got no HTTP answer.
Task<ReadResult> PocketbaseProvider::send_write(RequestSlot& request_slot, HttpMethod method, std::string url,
                                                std::string body) {
  co_await owned_by(_life);
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.headers = _get_headers();
  request.body = std::move(body);
  request.timeout_sec = REQUEST_TIMEOUT;
  // A slot carries one request at a time, so whatever is still under way on it ends before its
  // transfer is replaced.
  request_slot.cancel();
  request_slot.transfer = http().start(std::move(request));
  if (request_slot.transfer.start_error() != HttpStartError::NONE) {
    ReadResult not_started;
    not_started.status = -1;
    co_return not_started;
  }
  ++request_slot.generation;
  HttpResponse response = co_await request_slot.transfer;
  ReadResult out;
  // A cancelled request is reported as a failed connection, so callers have one network failure to
  // handle instead of two.
  out.result = response.result == HttpResult::CANCELLED ? HttpResult::CANNOT_CONNECT : response.result;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.body = std::move(response.body);
  co_return out;
}

// ------------------------------------------------------------------ run saves

bool PocketbaseProvider::save_run(RunData& run_data) {
  // The run is turned into a dictionary right here, so changes the game makes while the write
  // waits do not leak into it. The new body replaces one still waiting. If a drain is running, its
  // loop picks the body up on its next pass, so a second drain is not started.
  Dict body = Dict::object();
  body["user_id"] = _get_user_id();
  body["run_data"] = run_data.to_dictionary();
  body["session_id"] = _session_id;
  _save_slot = std::move(body);
  ++_save_slot_generation;
  if (!_save_busy) drain_save().detach();
  return true;
}

void PocketbaseProvider::put_save_back(Dict body, uint64_t slot_generation) {
  // An older body must not displace a newer one. If a body was taken at generation 7 and save_run
  // has since raised the count to 8, the old body is dropped, even when the slot is empty again.
  if (_save_slot_generation != slot_generation || _save_slot) return;
  // The claim is not stored with a waiting body. Each pass of drain_save adds it afresh while
  // _claim holds, so a claim that has been settled meanwhile is not repeated.
  body.erase("session_claim");
  _save_slot = std::move(body);
}

Task<bool> PocketbaseProvider::session_for_write(const std::optional<Dict>& slot, bool& busy, uint64_t epoch) {
  co_await owned_by(_life);
  if (!slot) {
    busy = false;
    co_return false;
  }
  // The flag goes up before the sign-in is awaited. A save_run during that wait then sees a busy
  // queue and leaves its body in the slot.
  busy = true;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return false;
  if (_token.empty()) {
    busy = false;
    co_return false;
  }
  co_return true;
}

Task<void> PocketbaseProvider::wait_while_pending(std::function<bool()> pending, int64_t timeout_ms,
                                                  const char* late_message) {
  co_await owned_by(_life);
  const int64_t started = now_ms();
  // The condition is polled once a frame and tested before the time limit, so work that finishes
  // on the last frame raises no warning. Giving up ends the wait alone; the write itself goes on.
  while (pending()) {
    if (now_ms() - started >= timeout_ms) {
      log_warning(POCKETBASE, format_line(late_message, static_cast<double>(now_ms() - started) / 1000.0));
      co_return;
    }
    co_await next_frame(_settings.scheduler);
  }
}

// Each pass sends one body, then looks at the slot again. That sends whatever arrived meanwhile,
// and also carries out the retries that on_save_answer asks for by refilling the slot. The loop
// ends when the slot is empty, a step fails before the write starts, or the identity changes.
Task<void> PocketbaseProvider::drain_save() {
  co_await owned_by(_life);
  for (;;) {
    const uint64_t epoch = _epoch;
    if (!co_await session_for_write(_save_slot, _save_busy, epoch)) co_return;
    // The slot was checked before the sign-in, but other code can run during that wait, so it is
    // checked again before it is dereferenced.
    if (!_save_slot) {
      _save_busy = false;
      co_return;
    }
    Dict body = std::move(*_save_slot);
    _save_slot.reset();
    // Remembered so that put_save_back can tell whether a newer save has come in since this body
    // was taken.
    const uint64_t generation = _save_slot_generation;
    // Whatever becomes of this save, a draw waiting for the salt it asks for
    // need not wait longer than the answer (or its failure).
    const std::string salt_asked_for = dict_str(body, "match_request_for");
    auto end_salt_wait = [&salt_asked_for] {
      // The manager is looked up when the wait ends, not kept from the start, because the run
      // manager may be gone or replaced after the awaits in between.
      if (RunManager* manager = live_manager()) manager->end_match_salt_wait(salt_asked_for);
    };
    if (_claim) body["session_claim"] = true;
    // Without a row id, the server is asked for an existing row before anything is created. A POST
    // on an unknown state could give the player a second row.
    if (_save_row_id.empty()) {
      const std::string user_id = _get_user_id();
      if (user_id.empty()) {
        put_save_back(std::move(body), generation);
        _save_busy = false;
        end_salt_wait();
        co_return;
      }
      RequestSlot search;
      search.name = "HTTPSaveSearch";
      const ReadResult found = co_await _get_with_auth_retry(
          search, database_url() + records_path("saves") + "?filter=" + user_filter(user_id) + "&perPage=1");
      // After an identity change the pass leaves without touching the slot or the busy flag, which
      // belong to the next account's queue by then.
      if (_epoch != epoch) co_return;
      _record_outcome(found.result, found.status);
      // A failed search does not prove that there is no row. The body goes back and the queue goes
      // idle until another save_run starts it.
      if (found.status != 200) {
        put_save_back(std::move(body), generation);
        _save_busy = false;
        end_salt_wait();
        co_return;
      }
      const Dict found_list = parse_or_null(found.body);
      if (const Dict* row = first_row(found_list)) _save_row_id = dict_str(*row, "id");
    }
    const bool patching = !_save_row_id.empty();
    const std::string url = database_url() + (patching ? record_path("saves", _save_row_id) : records_path("saves"));
    // Kept because on_save_answer may have to queue this very body again, after `body` itself is
    // out of its reach.
    _last_sent_save = body;
    const ReadResult answer =
        co_await send_write(slot("HTTPSave"), patching ? HttpMethod::PATCH : HttpMethod::POST, url, to_json(body));
    if (_epoch != epoch) co_return;
    if (answer.status < 0) {
      put_save_back(std::move(body), generation);
      _save_busy = false;
      end_salt_wait();
      co_return;
    }
    // The answer is handled first because it may deliver the match salt. Ending the wait before
    // that would release a waiting draw without the salt it asked for.
    on_save_answer(answer, patching);
    end_salt_wait();
    _record_outcome(answer.result, answer.status);
  }
}

void PocketbaseProvider::on_save_answer(const ReadResult& answer, bool patching) {
  // The status counts only when the transfer succeeded. Everything else becomes 0, which matches
  // none of the branches for HTTP codes and ends in the general failure at the bottom.
  const int status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
  if (is_2xx(status)) {
    log_info(CLOUD, "Save Successful.");
    const Dict reply = parse_or_null(answer.body);
    if (reply.is_object()) {
      if (_save_row_id.empty()) _save_row_id = dict_str(reply, "id");
      if (RunManager* manager = live_manager()) {
        // The reply can carry the salts for the seed and for the match. They are handed over as
        // pairs with the "for" field, which names what each salt belongs to.
        manager->receive_round_salt(dict_str(reply, "seed_salt_for"), dict_str(reply, "seed_salt"));
        manager->receive_match_salt(dict_str(reply, "match_salt_for"), dict_str(reply, "match_salt"));
      }
    }
    _save_recovery = false;
    _claim = false;
    return;
  }
  if (status == 400) {
    const std::string lowered = lower_text(answer.body);
    for (const char* word : GUARD_WORDS) {
      if (lowered.find(word) == std::string::npos) continue;
      log_error(CLOUD, "Save rejected by the server saves guard: " + answer.body.substr(0, GUARD_LOG_BODY_CHARS));
      // A refused save is final: a newer body waiting in the slot is dropped too, so the loop in
      // drain_save stops. Listeners of session_conflict hear of it for each of the four guard
      // words, not just the one of that name.
      _save_slot.reset();
      _save_recovery = false;
      if (SignalBus* bus = services().find<SignalBus>()) bus->session_conflict.emit();
      return;
    }
  }
  if (status == 404 && patching) {
    log_error(CLOUD, "Save PATCH returned 404 — cached record gone, recreating");
    // With the id forgotten, the next pass searches again and creates a row if none is found. The
    // last body is queued again unless a newer one already waits, since the newer one holds the
    // later state.
    _save_row_id.clear();
    if (!_save_slot) {
      Dict again = _last_sent_save;
      again.erase("session_claim");
      _save_slot = std::move(again);
    }
    _save_recovery = false;
    return;
  }
  // A refused POST may mean that a row exists after all, so one more pass searches for it and can
  // PATCH it. _save_recovery limits this to one round: a second 400 in a row falls through to the
  // failure below instead of looping.
  if (status == 400 && !patching && !_save_recovery) {
    log_error(CLOUD, "Save POST returned 400 — re-searching for existing record");
    _save_recovery = true;
    if (!_save_slot) {
      Dict again = _last_sent_save;
      again.erase("session_claim");
      _save_slot = std::move(again);
    }
    return;
  }
  log_error(CLOUD, "Save Failed with Code: " + std::to_string(status));
  _save_recovery = false;
}

Task<void> PocketbaseProvider::wait_for_save_flush() {
  co_await owned_by(_life);
  // The busy flag spans sign-in, search, write and any follow-up pass, so this waits for the whole
  // chain and not just for the request on the wire.
  co_await wait_while_pending([this] { return _save_busy; }, SAVE_FLUSH_TIMEOUT_MS,
                              "save write still pending after %.1fs — proceeding without it.");
}

Task<void> PocketbaseProvider::wait_for_ledger_flush() {
  co_await owned_by(_life);
  // A ledger queue that pauses between retries is not busy, so this wait can end while a payload
  // still sits in the slot for a later timer.
  co_await wait_while_pending([this] { return _ledger_busy; }, SAVE_FLUSH_TIMEOUT_MS,
                              "ledger write still pending after %.1fs — proceeding without it.");
}

Task<std::shared_ptr<RunData>> PocketbaseProvider::load_run() {
  co_await owned_by(_life);
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return nullptr;
  const std::string user_id = _get_user_id();
  if (user_id.empty()) {
    _last_concluded_run_id.clear();
    _last_row_updated = 0;
    _last_load_result = LoadRunResult::LOAD_FAILED;
    co_return nullptr;
  }
  const ReadResult answer = co_await _get_with_auth_retry(
      slot("HTTPLoad"), database_url() + records_path("saves") + "?filter=" + user_filter(user_id));
  if (_epoch != epoch) co_return nullptr;
  _record_outcome(answer.result, answer.status);
  // The results of the previous load are cleared once this answer is known to belong to the
  // current player, and they start as a failure. The early returns below then report LOAD_FAILED
  // without setting it themselves.
  _last_concluded_run_id.clear();
  _last_row_updated = 0;
  _last_load_result = LoadRunResult::LOAD_FAILED;
  // Without a token, an empty list says nothing about the player's row, so it must not be read as
  // NO_SAVE.
  if (_token.empty()) co_return nullptr;
  const Dict list = parse_or_null(answer.body);
  if (answer.status != 200 || !list.is_object() || !list.contains("items")) co_return nullptr;
  _last_load_result = LoadRunResult::NO_SAVE;
  const Dict* row = first_row(list);
  if (!row) {
    _save_row_id.clear();
    co_return nullptr;
  }
  _save_row_id = dict_str(*row, "id");
  int64_t updated = parse_row_time(row->contains("updated") ? (*row)["updated"] : Dict());
  const int64_t server_now = parse_http_date(header_value(answer.headers, "Date"));
  if (updated > 0 && server_now > 0) {
    // The difference between the two clocks is added. With a row time of 1000, a server Date of
    // 1060 and a device clock at 1360, the result is 1300: still 60 seconds ago, as the device
    // counts. Without a usable Date the server time stays as it is.
    updated += static_cast<int64_t>(std::llround(os().unix_time())) - server_now;
  }
  _last_row_updated = updated;
  const Dict* run_data = dict_get(*row, "run_data");
  // The marker is read before the blank check returns. A concluded run therefore yields no run and
  // NO_SAVE, but its id is still available from get_last_concluded_run_id.
  if (run_data && run_data->is_object()) _last_concluded_run_id = dict_str(*run_data, CONCLUDED_RUN_ID_KEY);
  if (blank_run_data(run_data)) co_return nullptr;
  _last_load_result = LoadRunResult::LOADED;
  std::shared_ptr<RunData> run = RunData::from_dictionary(*run_data);
  if (run) run->adopt_round_salt(dict_str(*row, "seed_salt_for"), dict_str(*row, "seed_salt"));
  co_return run;
}

Task<void> PocketbaseProvider::clear_save(std::string concluded_run_id) {
  co_await owned_by(_life);
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return;
  Dict blank = Dict::object();
  // The row is overwritten, not deleted. Its run_data becomes an empty object, or one holding just
  // the marker, and blank_run_data treats both as no save.
  if (!concluded_run_id.empty()) blank[CONCLUDED_RUN_ID_KEY] = concluded_run_id;
  const std::string user_id = _get_user_id();
  if (_save_row_id.empty() && !user_id.empty()) {
    HttpRequest search;
    search.url = database_url() + records_path("saves") + "?filter=" + user_filter(user_id);
    search.headers = _get_headers();
    search.timeout_sec = REQUEST_TIMEOUT;
    const ReadResult found = co_await send_plain(std::move(search));
    if (_epoch != epoch) co_return;
    const Dict found_list = found.status == 200 ? parse_or_null(found.body) : Dict();
    if (const Dict* row = first_row(found_list)) _save_row_id = dict_str(*row, "id");
  }
  if (_save_row_id.empty()) co_return;
  // Up to three attempts, as the constant counts the retries after the first. Only network
  // failures and statuses outside 2xx and 4xx reach another round; a 4xx would be answered the
  // same way again.
  for (int attempt = 0; attempt <= SAVE_CLEAR_RETRY_ATTEMPTS; ++attempt) {
    Dict body{{"run_data", blank}, {"session_id", _session_id}};
    // Remembered for this attempt, so that success settles the claim only if this request carried
    // it, not one armed while it was under way.
    const bool claimed = _claim;
    if (claimed) body["session_claim"] = true;
    RequestSlot fresh;
    fresh.name = "HTTPClearSave";
    const ReadResult answer = co_await send_write(fresh, HttpMethod::PATCH,
                                                  database_url() + record_path("saves", _save_row_id), to_json(body));
    if (_epoch != epoch) co_return;
    const int status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
    // A request that never started has status -1, but its result is CANNOT_CONNECT, so it is
    // already 0 here and is retried like a lost connection.
    _record_outcome(answer.result, std::max(status, 0));
    if (is_2xx(status)) {
      if (claimed) _claim = false;
      co_return;
    }
    if (status == 404) {
      _save_row_id.clear();
      co_return;
    }
    if (status >= 400 && status <= 499) {
      log_error(CLOUD, "Save clear PATCH rejected with code " + std::to_string(status));
      co_return;
    }
    if (attempt == SAVE_CLEAR_RETRY_ATTEMPTS) break;
    co_await wait_seconds(NETWORK_RETRY_BACKOFF, {Clock::REAL, true}, _settings.scheduler);
    if (_epoch != epoch) co_return;
    // Other operations can forget the row id during the pause, and without it there is no row
    // address to send the PATCH to.
    if (_save_row_id.empty()) co_return;
  }
}

Task<bool> PocketbaseProvider::check_has_save_async() {
  co_await owned_by(_life);
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return false;
  const std::string user_id = _get_user_id();
  if (user_id.empty()) co_return false;
  const ReadResult answer = co_await _get_with_auth_retry(
      slot("HTTPCheck"), database_url() + records_path("saves") + "?filter=" + user_filter(user_id) + "&perPage=1");
  if (_epoch != epoch) co_return false;
  _record_outcome(answer.result, answer.status);
  if (answer.status != 200) co_return false;
  const Dict answer_list = parse_or_null(answer.body);
  const Dict* row = first_row(answer_list);
  if (!row) {
    // An empty list removes the cached id only when it was read with a session; otherwise the row
    // may well exist and the id stays good.
    if (!_token.empty()) _save_row_id.clear();
    co_return false;
  }
  _save_row_id = dict_str(*row, "id");
  co_return !blank_run_data(dict_get(*row, "run_data"));
}

// ------------------------------------------------------------------ the ledger

Dict PocketbaseProvider::build_ledger_payload(const RunData& run, const std::string& user_id) {
  // The run's own trainer comes first, followed by the mask choices in their order, so the list
  // has at least one entry.
  Dict trainers = Dict::array();
  trainers.push_back(run.trainer_id);
  for (const std::string& id : run.trinkets().mask_choices) trainers.push_back(id);
  const Dict counts = run.ledger_trinket_counts();
  Dict payload = Dict::object();
  payload["user_id"] = user_id;
  payload["round"] = run.current_round;
  payload["wins"] = run.current_wins;
  payload["lives"] = run.vitals().lives;
  payload["gold"] = run.gold;
  payload["board"] = run.ledger_board();
  payload["run_id"] = run.run_id;
  payload["is_endless"] = run.is_endless_mode;
  payload["round_action_seq"] = dict_int(run.blackboard, "round_action_seq", 0);
  payload["untrusted"] = run.untrusted;
  // -1 stands for a round that was not recorded, so it cannot be mistaken for round 0.
  payload["fate_potion_round"] = dict_int(run.blackboard, "fate_potion_round", -1);
  payload["trainer_ids"] = std::move(trainers);
  payload["trinket_count"] = dict_int(counts, "tc");
  payload["tier6_count"] = dict_int(counts, "t6");
  payload["trail"] = run.ledger_trail_pending();
  payload["trail_end"] = run.ledger_trail_end();
  return payload;
}

// "trail_end" travels too: the server appends the trail by absolute index, so a
// write whose answer was lost can be sent again without doubling its entries.
std::string PocketbaseProvider::ledger_wire_form(const Dict& payload) { return to_json(payload); }

std::string PocketbaseProvider::ledger_commit_key(const Dict& payload) {
  // The trail is blanked but trail_end stays. After a write with three entries and trail_end 12,
  // an unchanged run with no new entries gives the same text and need not be sent, while a run
  // whose trail_end is 13 differs.
  Dict key = payload;
  key["trail"] = Dict::array();
  return to_json(key);
}

bool PocketbaseProvider::row_holds(const Dict& payload) const {
  const Dict* trail = dict_get(payload, "trail");
  // A payload with trail entries still has something to deliver, so it is not held by the row,
  // whatever the other fields say.
  if (trail && trail->is_array() && !trail->empty()) return false;
  return !_committed_key.empty() && to_json(payload) == _committed_key;
}

void PocketbaseProvider::drop_acknowledged(Dict& payload) const {
  Dict* trail = payload.contains("trail") ? &payload["trail"] : nullptr;
  if (!trail || !trail->is_array() || trail->empty()) return;
  RunManager* manager = live_manager();
  // The acknowledged count belongs to the live run. Applied to a payload of another run, it would
  // cut entries that were not delivered.
  if (!manager || !manager->data() || manager->data()->run_id != dict_str(payload, "run_id")) return;
  const int64_t size = static_cast<int64_t>(trail->size());
  // The absolute index of the first entry follows from the end and the length. With trail_end 12
  // and 5 entries it is 7; if 10 are acknowledged, the first 3 are dropped and the entries 10 and
  // 11 remain.
  const int64_t first_index = dict_int(payload, "trail_end") - size;
  const int64_t acked = manager->data()->ledger_trail_acked() - first_index;
  if (acked <= 0) return;
  const int64_t drop = std::min(acked, size);
  trail->erase(trail->begin(), trail->begin() + static_cast<std::ptrdiff_t>(drop));
}

bool PocketbaseProvider::update_ledger(RunData& run_data) {
  RunManager* manager = live_manager();
  // Compares addresses, not run ids: a copy of the live run is refused as well.
  if (!manager || manager->data().get() != &run_data) return false;
  if (run_data.run_id.empty()) return false;
  Dict payload = build_ledger_payload(run_data, _get_user_id());
  // Skipping is right only while the queue is idle. With a payload waiting or on the wire, the row
  // is about to change, and the committed key no longer tells what it will hold.
  if (!_ledger_slot && !_ledger_busy && row_holds(payload)) return true;
  _ledger_slot = std::move(payload);
  ++_ledger_slot_generation;
  if (_ledger_busy) return true;
  drain_ledger().detach();
  return true;
}

void PocketbaseProvider::report_unverified(const Dict& payload) {
  if (RunManager* manager = live_manager()) manager->note_ledger_write_failed(dict_str(payload, "run_id"));
}

void PocketbaseProvider::schedule_ledger_retry(double seconds) {
  // One timer at a time. Failures that arrive while it is pending share it, so retries do not pile
  // up.
  if (_ledger_retry_scheduled) return;
  _ledger_retry_scheduled = true;
  Scheduler& scheduler = _settings.scheduler ? *_settings.scheduler : Scheduler::main();
  std::weak_ptr<const void> life = _life.weak();
  scheduler.add_timer(seconds, {Clock::REAL, true}, [this, life] {
    // The timer can fire after the provider is destroyed. The weak reference is tested before any
    // member is touched.
    if (life.expired()) return;
    _ledger_retry_scheduled = false;
    if (!_ledger_busy) drain_ledger().detach();
  });
}

Task<void> PocketbaseProvider::drain_ledger() {
  co_await owned_by(_life);
  for (;;) {
    if (!_ledger_slot) {
      _ledger_busy = false;
      co_return;
    }
    // During a pause nothing is sent, even when update_ledger starts a drain; the payload waits
    // for the timer. The extra 0.1 s puts the timer just past the end: with 2500 ms left it fires
    // after 2.6 s.
    if (_ledger_backoff_end > 0 && now_ms() < _ledger_backoff_end) {
      _ledger_busy = false;
      schedule_ledger_retry(static_cast<double>(_ledger_backoff_end - now_ms()) / 1000.0 + 0.1);
      co_return;
    }
    _ledger_busy = true;
    const uint64_t epoch = _epoch;
    co_await _ensure_authenticated();
    if (_epoch != epoch) co_return;
    if (!_ledger_slot) {
      _ledger_busy = false;
      co_return;
    }
    if (_token.empty()) {
      _ledger_busy = false;
      report_unverified(*_ledger_slot);
      schedule_ledger_retry(_ledger_retry.next_seconds());
      co_return;
    }
    Dict payload = std::move(*_ledger_slot);
    _ledger_slot.reset();
    const uint64_t generation = _ledger_slot_generation;
    auto put_back = [&] {
      // Captures the payload by reference, so what goes back is the version trimmed by
      // drop_acknowledged below. A newer payload wins here as well.
      if (_ledger_slot_generation == generation && !_ledger_slot) _ledger_slot = payload;
    };
    // A payload can wait in the slot while an earlier write delivers part of its trail. Trimming
    // comes before the comparison because only a payload with an empty trail can match the row.
    drop_acknowledged(payload);
    if (row_holds(payload)) {
      _ledger_busy = false;
      co_return;
    }
    const std::string run_id = dict_str(payload, "run_id");
    // Each run has a ledger row of its own. Keeping the id across a change of run would PATCH the
    // new run's data over the old run's row.
    if (run_id != _ledger_run_id) {
      _ledger_row_id.clear();
      _ledger_run_id = run_id;
    }
    if (_ledger_row_id.empty()) {
      RequestSlot search;
      search.name = "HTTPLedgerSearch";
      const std::string filter = url_encode("user_id=" + quote_filter_literal(dict_str(payload, "user_id")) +
                                            " && run_id=" + quote_filter_literal(run_id));
      const ReadResult found = co_await _get_with_auth_retry(
          search, database_url() + records_path("run_ledger") + "?filter=" + filter + "&perPage=1");
      if (_epoch != epoch) co_return;
      _record_outcome(found.result, found.status);
      if (found.status != 200) {
        put_back();
        _ledger_busy = false;
        report_unverified(payload);
        schedule_ledger_retry(_ledger_retry.next_seconds());
        co_return;
      }
      const Dict found_list = parse_or_null(found.body);
      if (const Dict* row = first_row(found_list)) _ledger_row_id = dict_str(*row, "id");
    }
    const bool patching = !_ledger_row_id.empty();
    const std::string url =
        database_url() + (patching ? record_path("run_ledger", _ledger_row_id) : records_path("run_ledger"));
    _last_sent_ledger = payload;
    const ReadResult answer = co_await send_write(slot("HTTPLedger"), patching ? HttpMethod::PATCH : HttpMethod::POST,
                                                  url, ledger_wire_form(payload));
    if (_epoch != epoch) co_return;
    if (answer.status < 0) {
      put_back();
      _ledger_busy = false;
      report_unverified(payload);
      schedule_ledger_retry(_ledger_retry.next_seconds());
      co_return;
    }
    on_ledger_answer(answer, patching);
    _record_outcome(answer.result, answer.status);
  }
}

void PocketbaseProvider::on_ledger_answer(const ReadResult& answer, bool patching) {
  const int status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
  auto put_last_back = [this] {
    // The payload returns only if nothing newer waits; the loop in drain_ledger then takes it on
    // its next pass.
    if (!_ledger_slot) _ledger_slot = _last_sent_ledger;
  };
  if (is_2xx(status)) {
    const Dict reply = parse_or_null(answer.body);
    if (_ledger_row_id.empty() && reply.is_object()) _ledger_row_id = dict_str(reply, "id");
    _ledger_recovery = false;
    // Built from what was sent, not from what waits in the slot, so the key describes what the row
    // now holds.
    _committed_key = ledger_commit_key(_last_sent_ledger);
    if (RunManager* manager = live_manager())
      manager->note_ledger_write_acknowledged(dict_str(_last_sent_ledger, "run_id"),
                                              dict_int(_last_sent_ledger, "trail_end"));
    _ledger_failures = 0;
    _ledger_backoff_end = 0;
    _ledger_retry.reset();
    return;
  }
  if (status == 404 && patching) {
    log_error(CLOUD, "Ledger PATCH returned 404 — cached record gone, recreating");
    _ledger_row_id.clear();
    // The row is gone, so the key must go too. Otherwise row_holds could match the payload queued
    // again here, and the row would not be recreated.
    _committed_key.clear();
    put_last_back();
    _ledger_recovery = false;
    return;
  }
  if (status == 400 && !patching && !_ledger_recovery) {
    log_error(CLOUD, "Ledger POST returned 400 — re-searching for existing record");
    _ledger_recovery = true;
    put_last_back();
    return;
  }
  _ledger_recovery = false;
  report_unverified(_last_sent_ledger);
  // A refused payload is not queued again, as the same text would probably be refused again; a
  // later update_ledger builds a new one. The fifth such refusal without a success between starts
  // a 30 s pause, and the count begins anew.
  if (status >= 400 && status <= 499) {
    if (++_ledger_failures >= LEDGER_MAX_CONSECUTIVE_FAILURES) {
      _ledger_backoff_end = now_ms() + LEDGER_FAILURE_BACKOFF_MSEC;
      _ledger_failures = 0;
      log_error(CLOUD, format_line("Ledger write failing repeatedly (last code %d) — backing off %ds", status,
                                   static_cast<int>(LEDGER_FAILURE_BACKOFF_MSEC / 1000)));
    } else {
      log_error(CLOUD, "Ledger save failed with Code: " + std::to_string(status));
    }
    return;
  }
  // No answer or a server error may pass, so the payload stays queued. The loop in drain_ledger
  // finds it on the next pass, sees the pause set here and arms the timer: a pause of 5 s fires
  // after about 5.1 s.
  put_last_back();
  const double pause = _ledger_retry.next_seconds();
  _ledger_backoff_end = now_ms() + static_cast<int64_t>(pause * 1000);
  log_error(CLOUD, format_line("Ledger transient failure (code %d) — retrying in %.1fs", status, pause));
}

Task<void> PocketbaseProvider::clear_ledger() {
  co_await owned_by(_life);
  // Cleared even when there is no row to delete, so the next update_ledger is not skipped as
  // already held. A payload waiting in the slot is left alone; cancel_ledger_queue drops that.
  _committed_key.clear();
  if (_ledger_row_id.empty()) {
    _ledger_run_id.clear();
    co_return;
  }
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return;
  HttpRequest request;
  request.method = HttpMethod::DELETE_METHOD;
  request.url = database_url() + record_path("run_ledger", _ledger_row_id);
  request.headers = _get_headers();
  request.timeout_sec = REQUEST_TIMEOUT;
  co_await send_plain(std::move(request));
  if (_epoch != epoch) co_return;
  _ledger_row_id.clear();
  _ledger_run_id.clear();
}

}  // namespace kelvari::online
