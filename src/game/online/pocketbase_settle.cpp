// Settling a finished run on our server: the record goes to the settle route,
// which rates it from the server's own copy of the profile, and the answer
// comes back as a status the profile manager acts on.

#include "engine/core/log.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/pocketbase_text.h"

namespace kelvari::online {

namespace {

Dict settle_answer(const char* status, int code, Dict body) {
  return Dict{{"status", status}, {"code", code}, {"body", std::move(body)}};
}

}  // namespace

Task<Dict> PocketbaseProvider::settle_run(Dict record) {
  co_await owned_by(_life);
  if (_settle_route_missing) co_return settle_answer("missing", 404, Dict::object());
  const uint64_t epoch = _epoch;
  co_await _ensure_authenticated();
  if (_epoch != epoch || _token.empty()) co_return settle_answer("failed", 0, Dict::object());

  const std::string body = to_json(Dict{{"record", std::move(record)}, {"version", BALANCE_VERSION}});
  // A slot of its own: a replay's settlement must not cancel the one of a run that just ended.
  RequestSlot own{"HTTPSettleRun"};
  const ReadResult answer = co_await _post_with_auth_retry(own, database_url() + SETTLE_RUN_ROUTE, body);
  // The answer speaks of the account that sent it, not of the one signed in now.
  if (_epoch != epoch) co_return settle_answer("failed", 0, Dict::object());
  _record_outcome(answer.result, answer.status);

  Dict parsed = parse_or_null(answer.body);
  if (!parsed.is_object()) parsed = Dict::object();
  const int code = answer.result == HttpResult::SUCCESS ? answer.status : 0;
  if (code == 404) {
    _settle_route_missing = true;
    log_info("Cloud", "settle route missing; finished runs are settled locally for the rest of this session.");
    co_return settle_answer("missing", code, std::move(parsed));
  }
  if (code == 412) co_return settle_answer("no_profile", code, std::move(parsed));
  if (is_2xx(code)) co_return settle_answer("ok", code, std::move(parsed));
  co_return settle_answer("failed", code, std::move(parsed));
}

}  // namespace kelvari::online
