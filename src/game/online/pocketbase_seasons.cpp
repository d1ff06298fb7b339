// The ranked season and the master tier as the backend sees them: the running
// season and its end, the player's position among masters, the leaderboard
// view around them and the plain list. Each read answers its miss (never an
// error of its own) and none waits longer than the request limit.

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "game/online/pocketbase_provider.h"
#include "game/online/pocketbase_text.h"
#include "game/online/rest.h"

namespace kelvari::online {

namespace {

// Reads season and master-tier data with HTTP GET requests and reshapes the JSON answers into
// small dicts or a rank number. The public reads share one path: wait for sign-in, send through
// get_once, hand the result to _record_outcome, then check the status and the type of each part
// they rely on. The player's rank and the view around them also wait for a pending profile write
// before asking; the season and the plain list do not.
constexpr const char* MASTER_RANK_ROUTE = "/api/rank/master";
constexpr const char* MASTER_LEADERBOARD_ROUTE = "/api/leaderboard/master";

// Carries the same keys as a found season, so a caller can read number and ends_at_unix without
// testing for them first.
Dict season_miss() { return Dict{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}}; }

// Has the shape of a filled view, which sets it apart from the bare empty object returned for a
// failed read.
Dict empty_view() {
  return Dict{{"me", Dict{{"rank", 0}, {"ranked_mmr", 0}}}, {"around", Dict::array()}, {"top", Dict::array()}};
}

// Copies six named fields and drops whatever else the server sent. Entries that are not objects
// are skipped, so the result can be shorter than the input.
Dict view_rows(const Dict& entries) {
  Dict out = Dict::array();
  for (const Dict& entry : entries) {
    if (!entry.is_object()) continue;
    out.push_back(Dict{{"rank", dict_int(entry, "rank")},
                       {"name", dict_str(entry, "name")},
                       {"ranked_mmr", dict_int(entry, "ranked_mmr")},
                       {"runs_won", dict_int(entry, "runs_won")},
                       {"games_played", dict_int(entry, "games_played")},
                       {"me", dict_bool(entry, "me")}});
  }
  return out;
}

}  // namespace

Task<ReadResult> PocketbaseProvider::get_once(std::string url, double timeout_sec) {
  co_await owned_by(_life);
  HttpRequest request;
  request.url = std::move(url);
  request.headers = _get_headers();
  request.timeout_sec = timeout_sec;
  HttpTransfer transfer = http().start(std::move(request));
  if (transfer.start_error() != HttpStartError::NONE) co_return ReadResult{};
  HttpResponse response = co_await std::move(transfer);
  ReadResult out;
  // A cancelled request is passed on as a failed connection, so no caller of get_once has to
  // handle CANCELLED.
  out.result = response.result == HttpResult::CANCELLED ? HttpResult::CANNOT_CONNECT : response.result;
  out.status = response.status;
  out.body = std::move(response.body);
  co_return out;
}

Task<Dict> PocketbaseProvider::get_active_season() {
  co_await owned_by(_life);
  co_await _ensure_authenticated();
  // Sorting by falling number with one row per page picks the newest season: if 3 and 4 are both
  // active, 4 comes back.
  const std::string url = database_url() + records_path("seasons") + "?filter=" + url_encode("(status='active')") +
                          "&sort=-number&perPage=1";
  const ReadResult answer = co_await get_once(url, CONNECTIVITY_TIMEOUT);
  _record_outcome(answer.result, answer.status);
  if (answer.status != 200) co_return season_miss();
  const Dict body = parse_or_null(answer.body);
  const Dict* items = dict_get(body, "items");
  if (!items || !items->is_array() || items->empty() || !(*items)[0].is_object()) co_return season_miss();
  const Dict& row = (*items)[0];
  const int64_t number = dict_int(row, "number");
  if (number <= 0) co_return season_miss();
  const Dict* ends_at = dict_get(row, "ends_at");
  // An end that is not text becomes 0 while ok stays true, so ok alone does not promise a usable
  // end time.
  const int64_t ends = ends_at && ends_at->is_string() ? parse_row_time(*ends_at) : 0;
  co_return Dict{{"ok", true}, {"number", number}, {"ends_at_unix", ends}};
}

// Starts a flush, then polls once per frame until no write is running or queued, or the deadline
// passes. It does not report which of these happened; the caller's read goes ahead either way.
Task<void> PocketbaseProvider::wait_for_profile_write() {
  co_await owned_by(_life);
  profile_flush_step();
  const int64_t deadline = now_ms() + MASTER_RANK_WRITE_WAIT_MS;
  while ((_profile_busy || _profile_slot.has_value()) && now_ms() < deadline) co_await next_frame(_settings.scheduler);
}

// Returns 0 when no rank could be read. The rating passed in matters only on the 404 path; the
// rank route is sent no rating, hence the wait for the profile write first.
Task<int> PocketbaseProvider::get_master_rank(int ranked_mmr) {
  co_await owned_by(_life);
  co_await _ensure_authenticated();
  co_await wait_for_profile_write();
  const ReadResult answer = co_await get_once(database_url() + MASTER_RANK_ROUTE, REQUEST_TIMEOUT);
  _record_outcome(answer.result, answer.status);
  if (answer.status == 404) {
    // An older server: count the masters above by the profile list.
    const std::string filter = format_line("(rank_tier='master' && shadowed!=true && ranked_mmr>%d)", ranked_mmr);
    // Only totalItems is used, so one row per page is enough. The strict comparison lets equal
    // ratings share a rank: at 1500, with masters at 1600, 1550 and 1500, the total is 2 and the
    // rank 3.
    const ReadResult count = co_await get_once(
        database_url() + records_path("player_profiles") + "?filter=" + url_encode(filter) + "&perPage=1",
        REQUEST_TIMEOUT);
    _record_outcome(count.result, count.status);
    if (count.status != 200) co_return 0;
    const Dict body = parse_or_null(count.body);
    const Dict* total = dict_get(body, "totalItems");
    if (!body.is_object() || !total || !total->is_number()) co_return 0;
    // A negative total counts as zero, so this path gives at least 1 once a count has been read.
    co_return static_cast<int>(std::max<int64_t>(0, to_int(*total))) + 1;
  }
  if (answer.status != 200) co_return 0;
  const Dict body = parse_or_null(answer.body);
  const Dict* rank = dict_get(body, "rank");
  if (!body.is_object() || !rank || !rank->is_number()) co_return 0;
  co_return static_cast<int>(to_int(*rank));
}

Task<Dict> PocketbaseProvider::get_master_leaderboard_view() {
  co_await owned_by(_life);
  co_await _ensure_authenticated();
  co_await wait_for_profile_write();
  const ReadResult answer = co_await get_once(database_url() + MASTER_LEADERBOARD_ROUTE, REQUEST_TIMEOUT);
  _record_outcome(answer.result, answer.status);
  // A 403 yields the empty view, other failures an object without keys, so callers can tell the
  // two apart.
  if (answer.status == 403) co_return empty_view();
  if (answer.status != 200) co_return Dict::object();
  const Dict body = parse_or_null(answer.body);
  if (!body.is_object()) co_return Dict::object();
  const Dict* around = dict_get(body, "around");
  const Dict* top = dict_get(body, "top");
  // Both lists must be arrays or the whole view is refused; a missing "me" is tolerated and read
  // from an empty object.
  if (!around || !around->is_array() || !top || !top->is_array()) co_return Dict::object();
  const Dict* me = dict_get(body, "me");
  const Dict mine = me && me->is_object() ? *me : Dict::object();
  co_return Dict{{"me", Dict{{"rank", dict_int(mine, "rank")}, {"ranked_mmr", dict_int(mine, "ranked_mmr")}}},
                 {"around", view_rows(*around)},
                 {"top", view_rows(*top)}};
}

// Zero or a negative limit selects the default, and anything above the maximum is cut to it.
int PocketbaseProvider::master_leaderboard_page_size(int limit) {
  return std::clamp(limit > 0 ? limit : MASTER_LEADERBOARD_DEFAULT_LIMIT, 1, MASTER_LEADERBOARD_MAX_LIMIT);
}

Task<Dict> PocketbaseProvider::get_master_leaderboard(int limit) {
  co_await owned_by(_life);
  co_await _ensure_authenticated();
  const std::string url = database_url() + records_path("player_profiles") +
                          "?filter=" + url_encode("(rank_tier='master')") +
                          "&sort=-ranked_mmr&perPage=" + std::to_string(master_leaderboard_page_size(limit));
  const ReadResult answer = co_await get_once(url, REQUEST_TIMEOUT);
  _record_outcome(answer.result, answer.status);
  Dict rows = Dict::array();
  // A failed read and a tier without masters both give an empty array.
  if (answer.status != 200) co_return rows;
  const Dict body = parse_or_null(answer.body);
  const Dict* items = dict_get(body, "items");
  if (!items || !items->is_array()) co_return rows;
  int rank = 0;
  for (const Dict& item : *items) {
    if (!item.is_object()) continue;
    const Dict user_data = dict_object(item, "user_data");
    const Dict* own = dict_get(item, "ranked_mmr");
    // The row's own rating wins over the copy in user_data: 1620 on the row and 1580 inside gives
    // 1620.
    const int64_t mmr = own && own->is_number() ? to_int(*own) : dict_int(user_data, "ranked_mmr");
    // Rank is the position among the rows kept, so a skipped item leaves no gap and equal ratings
    // still get different ranks.
    rows.push_back(Dict{{"user_id", dict_str(item, "user_id")},
                        {"display_name", dict_str(user_data, "display_name")},
                        {"ranked_mmr", mmr},
                        {"runs_won", dict_int(user_data, "runs_won")},
                        {"games_played", dict_int(user_data, "games_played")},
                        {"rank", ++rank}});
  }
  co_return rows;
}

}  // namespace kelvari::online
