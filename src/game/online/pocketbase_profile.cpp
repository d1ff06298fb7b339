// The player profile of the cloud provider: its read, its coalescing write
// queue with bounded retries and the two latches that stop writes to a row
// this session cannot own, and the desktop platform's display name.

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "engine/core/services.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/pocketbase_text.h"
#include "game/online/rest.h"
#include "game/services/signal_bus.h"

namespace kelvari::online {

namespace {

constexpr std::string_view CLOUD = "Cloud";
constexpr std::string_view POCKETBASE = "PocketBase";

void emit_profile_failed() {
  if (SignalBus* bus = services().find<SignalBus>()) bus->profile_save_failed.emit();
}

}  // namespace

Task<LoadUserAnswer> PocketbaseProvider::load_user() {
  co_await owned_by(_life);
  LoadUserAnswer failed;
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch) co_return failed;
  const std::string user_id = _get_user_id();
  if (user_id.empty()) co_return failed;
  // Without a token the list answers as if the player had no row; reading that
  // as a new player would save a fresh profile over theirs.
  if (_token.empty()) co_return failed;
  const ReadResult answer = co_await _get_with_auth_retry(
      slot("HTTPLoadUser"), database_url() + records_path("player_profiles") + "?filter=" + user_filter(user_id));
  if (_epoch != epoch) co_return failed;
  _record_outcome(answer.result, answer.status);
  const Dict list = parse_or_null(answer.body);
  if (answer.status != 200 || !list.is_object() || !list.contains("items") || !list["items"].is_array())
    co_return failed;
  const Dict& items = list["items"];
  if (items.empty() || !items[0].is_object()) {
    _profile_row_id.clear();
    co_return LoadUserAnswer{LoadUserResult::NEW_USER, std::nullopt};
  }
  const Dict& row = items[0];
  _profile_row_id = dict_str(row, "id");
  if (_profile_collision) {
    _profile_collision = false;
    _profile_disabled = false;
    _profile_slot.reset();
    log_info(CLOUD, "player_profiles row read after a POST collision — profile saves re-enabled.");
  }
  log_info("Pocketbase Provider", "User profile loaded.");
  co_return LoadUserAnswer{LoadUserResult::LOADED, dict_object(row, "user_data")};
}

void PocketbaseProvider::save_user(const Dict& user_data) {
  _profile_slot = Dict{{"user_id", _get_user_id()}, {"user_data", user_data}};
  ++_profile_slot_generation;
  _profile_write_ok = false;
  if (!_profile_busy) drain_profile().detach();
}

void PocketbaseProvider::profile_flush_step() {
  if (!_profile_busy && _profile_slot) drain_profile().detach();
}

bool PocketbaseProvider::profile_retry_rule() {
  if (_profile_attempts < NETWORK_RETRY_ATTEMPTS) {
    ++_profile_attempts;
    return true;
  }
  _profile_attempts = 0;
  return false;
}

Task<void> PocketbaseProvider::drain_profile() {
  co_await owned_by(_life);
  for (;;) {
    const uint64_t epoch = _epoch;
    if (!co_await session_for_write(_profile_slot, _profile_busy, epoch)) co_return;
    if (_profile_disabled) {
      _profile_slot.reset();
      _profile_busy = false;
      co_return;
    }
    if (!_profile_slot) {
      _profile_busy = false;
      co_return;
    }
    Dict body = std::move(*_profile_slot);
    _profile_slot.reset();
    const uint64_t generation = _profile_slot_generation;
    const bool patching = !_profile_row_id.empty();
    const std::string row_id = _profile_row_id;
    const std::string url =
        database_url() + (patching ? record_path("player_profiles", row_id) : records_path("player_profiles"));
    RequestSlot& writer = slot("HTTPSaveUser");
    ReadResult answer =
        co_await send_write(writer, patching ? HttpMethod::PATCH : HttpMethod::POST, url, to_json(body));
    if (_epoch != epoch) co_return;
    if (answer.status < 0) {
      if (_profile_slot_generation == generation && !_profile_slot) _profile_slot = std::move(body);
      _profile_busy = false;
      co_return;
    }
    _record_outcome(answer.result, answer.status);
    int status = answer.result == HttpResult::SUCCESS ? answer.status : 0;
    auto send_again = [&] {
      if (!_profile_slot) _profile_slot = body;
    };
    bool pause = false;
    if (is_2xx(status)) {
      _profile_attempts = 0;
      _profile_write_ok = true;
      if (_profile_row_id.empty()) {
        const Dict reply = parse_or_null(answer.body);
        if (reply.is_object()) _profile_row_id = dict_str(reply, "id");
      }
    } else if (status == 404 && patching) {
      _token.clear();
      co_await _ensure_authenticated();
      if (_epoch != epoch) co_return;
      int second = status;
      if (!_token.empty()) {
        answer = co_await send_write(writer, HttpMethod::PATCH, url, to_json(body));
        if (_epoch != epoch) co_return;
        second = answer.result == HttpResult::SUCCESS ? answer.status : 0;
        _record_outcome(answer.result, std::max(second, 0));
      }
      if (!_token.empty() && is_2xx(second)) {
        _profile_attempts = 0;
        _profile_write_ok = true;
      } else if (!_token.empty() && second == 404) {
        _profile_disabled = true;
        _profile_attempts = 0;
        log_error(CLOUD, "player_profiles PATCH 404 on record " + row_id +
                             " survived a re-auth — this session does not own the row (check its `owner` against "
                             "the account's users record). Profile saves disabled for the session.");
        emit_profile_failed();
      } else if (profile_retry_rule()) {
        send_again();
      } else {
        log_error(CLOUD,
                  format_line("player_profiles PATCH 404 on record %s could not be re-authenticated (last code %d) — "
                              "progress not saved this cycle.",
                              row_id.c_str(), second));
        emit_profile_failed();
      }
    } else if (status == 400 && !patching) {
      _profile_disabled = true;
      _profile_collision = true;
      _profile_attempts = 0;
      log_error(CLOUD,
                "player_profiles POST collided (row exists but wasn't loaded) — disabling profile saves until "
                "the row is read.");
    } else if (profile_retry_rule()) {
      send_again();
      pause = status != 401;
    } else {
      log_error(CLOUD, format_line("player_profiles write failed after %d attempts (code %d) — progress not saved.",
                                   NETWORK_RETRY_ATTEMPTS + 1, status));
      emit_profile_failed();
      if (status == 401 || status == 403 || _token.empty())
        if (AuthServices* a = auth()) a->mark_session_unrecoverable();
    }
    if (pause) {
      co_await wait_seconds(NETWORK_RETRY_BACKOFF, {Clock::REAL, true}, _settings.scheduler);
      if (_epoch != epoch) co_return;
    }
  }
}

Task<void> PocketbaseProvider::wait_for_profile_flush() {
  co_await owned_by(_life);
  profile_flush_step();
  co_await wait_while_pending([this] { return _profile_busy || _profile_slot.has_value(); }, USER_FLUSH_TIMEOUT_MS,
                              "profile write still pending after %.1fs — refreshing without it.");
}

Task<std::string> PocketbaseProvider::fetch_steam_persona() {
  co_await owned_by(_life);
  AuthServices* a = auth();
  if (!a || !a->is_steam_session()) co_return std::string();
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch || _token.empty()) co_return std::string();
  RequestSlot fresh;
  fresh.name = "HTTPSteamPersona";
  const std::string user_id = _get_user_id();
  Dict request = Dict::object();
  request["steam_id"] = user_id;
  const ReadResult answer =
      co_await _post_with_auth_retry(fresh, database_url() + "/api/steam/persona", to_json(request));
  // A name fetched for one account must never land in the next one's profile.
  if (_epoch != epoch) co_return std::string();
  _record_outcome(answer.result, answer.status);
  if (answer.status != 200) co_return std::string();
  const Dict reply = parse_or_null(answer.body);
  if (!reply.is_object()) co_return std::string();
  std::string name = dict_str(reply, "persona_name");
  const size_t first = name.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) co_return std::string();
  co_return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace kelvari::online
