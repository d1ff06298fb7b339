/*
 * Normalises UTC times to the API's fixed-width form and moves the game from one ranked season to
 * the next. start_season stores its end time as given, so callers must pass it through api_time
 * first. The change itself runs as one store transaction that reads the seasons, closes the active
 * ones and inserts the new one.
 */
#include "server/seasons.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "server/auth_crypto.h"
#include "server/record_api.h"

namespace kelvari::server {

std::optional<std::string> api_time(std::string_view text) {
  std::string value(text);
  while (!value.empty() && (value.back() == 'Z' || value.back() == 'z')) value.pop_back();
  for (char& c : value)
    if (c == 'T' || c == 't') c = ' ';
  // %n puts the count of characters read into `used` and is not counted in sscanf's result, so 6
  // means all six numbers were found and `used` marks where a fraction may begin.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(value.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
    return std::nullopt;
  int millis = 0;
  std::string_view rest = std::string_view(value).substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    if (rest[0] != '.' || rest.size() < 2) return std::nullopt;
    int digits = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      // Digits past the third are checked but dropped: ".5" gives 5 and is padded to 500 below,
      // ".1239" gives 123.
      if (digits++ < 3) millis = millis * 10 + (c - '0');
    }
    for (; digits < 3; ++digits) millis *= 10;
  }
  // Round-tripped through the calendar: "2026-02-30" is no day.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm also normalises `tm` in place, so the check compares with the parsed numbers instead:
  // 30 February comes back as 2 March, and 2 is not 30.
  const time_t unix = timegm(&tm);
  std::tm back{};
  if (year < 1970 || unix < 0 || !gmtime_r(&unix, &back) || back.tm_mday != day || back.tm_mon != month - 1 ||
      back.tm_hour != hour || back.tm_min != minute || back.tm_sec != second)
    return std::nullopt;
  char out[96];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", year, month, day, hour, minute, second, millis);
  return std::string(out);
}

bool start_season(RecordStore& store, const Schema& schema, int64_t number, const std::string& ends_at,
                  std::string& error) {
  const CollectionSpec* seasons = schema.find("seasons");
  if (!seasons) {
    error = "the schema has no seasons";
    return false;
  }
  if (number <= 0) {
    error = "the season number must be above 0";
    return false;
  }
  bool too_low = false;
  int64_t highest = 0;
  const StoreStatus status = store.transact([&](RecordStore& unit) {
    // Set afresh inside the unit, so that a repeated run would not start from an earlier run's
    // result.
    too_low = false;
    highest = 0;
    ListQuery query;
    query.sort = {SortKey{"number", true}};
    query.per_page = 1000;
    query.skip_total = true;
    ListResult found;
    StoreStatus step = unit.list(*seasons, query, found);
    if (step != StoreStatus::OK) return step;
    for (const Dict& row : found.items) highest = std::max(highest, dict_int(row, "number"));
    // Gaps are allowed: after season 4, 5 and 7 pass and 4 is refused. With no seasons yet
    // `highest` is 0, so any positive number passes.
    if (number <= highest) {
      too_low = true;
      return StoreStatus::FAILED;
    }
    // One stamp for the whole change, so a closed season's `updated` equals the new one's
    // `starts_at`.
    const std::string now = RecordApi::timestamp_now();
    for (const Dict& row : found.items) {
      if (dict_str(row, "status") != "active") continue;
      Dict changed;
      step = unit.update(*seasons, dict_str(row, "id"), "", Dict{{"status", "closed"}, {"updated", now}}, changed);
      if (step != StoreStatus::OK) return step;
    }
    return unit.insert(*seasons, Dict{{"id", random_id()},
                                      {"created", now},
                                      {"updated", now},
                                      {"number", number},
                                      {"status", "active"},
                                      {"starts_at", now},
                                      {"ends_at", ends_at}});
  });
  // Tested before the status, because a refused number also leaves the unit as FAILED.
  if (too_low) {
    error = "season " + std::to_string(number) + " is not above the last season, " + std::to_string(highest);
    return false;
  }
  if (status != StoreStatus::OK) {
    error = "the database failed; no season was changed";
    return false;
  }
  return true;
}

}  // namespace kelvari::server
