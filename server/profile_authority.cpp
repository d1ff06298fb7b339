/*
 * Keeps a profile's rating, rank and season fields as the server holds them and moves them to the
 * live season. live_season finds that season and catch_up_user_data applies the change to one user
 * data object in memory. Two callers build on both: guard_profile_write for a write about to be
 * stored, catch_up_profile_rows for rows already read. User data changed here has to pass
 * shape_profile_write before it is stored, or the row's rank columns keep the old rating.
 */
#include "server/profile_authority.h"

#include "engine/core/log.h"
#include "game/profile/display_name.h"
#include "game/profile/profile_rules.h"
#include "game/profile/user_data.h"
#include "server/filter.h"

namespace kelvari::server {

namespace {

constexpr std::string_view LOG = "Server";

// The keys a season change rewrites.
constexpr std::array<std::string_view, 7> SEASON_KEYS = {"ranked_mmr",          "rank_tier",     "rank_sub",
                                                         "rank_stars",          "season_number", "season_tier_history",
                                                         "pending_season_recap"};

int season_of(const Dict& row) {
  const Dict* user_data = dict_get(row, "user_data");
  return user_data && user_data->is_object() ? static_cast<int>(dict_int(*user_data, "season_number")) : 0;
}

}  // namespace

// The filter is static because the query keeps only a pointer to its root, which must still be
// valid when the caller runs the batch. Sorting by number downwards and taking one row gives the
// highest active season.
bool add_live_season_read(const Schema& schema, std::vector<BatchRead>& reads) {
  static const FilterParse ACTIVE = parse_filter("status='active'");
  const CollectionSpec* seasons = schema.find("seasons");
  if (!seasons) return false;
  BatchRead read;
  read.spec = seasons;
  read.query.filter = &ACTIVE.root;
  read.query.sort = {SortKey{"number", true}};
  read.query.per_page = 1;
  read.query.skip_total = true;
  reads.push_back(std::move(read));
  return true;
}

int live_season_of(const BatchRead& read) {
  return read.page.items.empty() ? 0 : static_cast<int>(dict_int(read.page.items[0], "number"));
}

StoreStatus live_season(RecordStore& store, const Schema& schema, int& number) {
  number = 0;
  std::vector<BatchRead> reads;
  if (!add_live_season_read(schema, reads)) return StoreStatus::OK;
  BatchRead& read = reads[0];
  read.status = store.list(*read.spec, read.query, read.page);
  if (read.status != StoreStatus::OK) return read.status;
  number = live_season_of(read);
  return StoreStatus::OK;
}

// A key the stored data lacks is set to its default, not left as the client sent it, so a row
// older than a key cannot let a claimed value in.
void keep_server_owned(Dict& incoming, const Dict* stored) {
  const Dict defaults = UserData::create_new().to_dictionary();
  const Dict& source = stored && stored->is_object() ? *stored : defaults;
  for (std::string_view key : SERVER_OWNED_PROFILE_KEYS) {
    const std::string name(key);
    const Dict* value = dict_get(source, name);
    incoming[name] = value ? *value : defaults[name];
  }
}

bool catch_up_user_data(Dict& user_data, int live) {
  if (!user_data.is_object() || live <= dict_int(user_data, "season_number")) return false;
  UserData profile = UserData::from_dictionary(user_data);
  if (live <= profile.season_number) return false;
  SeasonCatchUp caught = ProfileRules::catch_up_seasons(profile, profile.season_number, live);
  if (!caught.changed) return false;
  if (!caught.warning.empty()) log_warning(LOG, caught.warning);
  if (!caught.recap.empty()) profile.pending_season_recap = caught.recap;
  const Dict shaped = profile.to_dictionary();
  // Only the season keys are copied back, so keys that UserData does not carry survive the round
  // trip.
  for (std::string_view key : SEASON_KEYS) user_data[std::string(key)] = shaped[std::string(key)];
  return true;
}

StoreStatus catch_up_profile_rows(RecordStore& store, const Schema& schema, const ServerClock& clock,
                                  std::vector<Dict>& rows) {
  const CollectionSpec* profiles = schema.find("player_profiles");
  if (!profiles || rows.empty()) return StoreStatus::OK;
  int live = 0;
  StoreStatus status = live_season(store, schema, live);
  if (status != StoreStatus::OK || live == 0) return status;
  for (Dict& row : rows) {
    // This first look uses the row as the caller read it and spares a unit of work for rows
    // already up to date. The row is read again inside the unit, and if another request caught it
    // up meanwhile, that newer row is what the caller gets.
    if (season_of(row) >= live || !row.contains("user_data")) continue;
    const std::string id = dict_str(row, "id");
    status = store.transact([&](RecordStore& unit) {
      Dict current;
      StoreStatus step = unit.get(*profiles, id, "", current);
      if (step != StoreStatus::OK) return step;
      Dict user_data = dict_get(current, "user_data") ? current["user_data"] : Dict::object();
      if (!catch_up_user_data(user_data, live)) {
        row = std::move(current);
        return StoreStatus::OK;
      }
      Dict changes{{"user_data", std::move(user_data)}, {"updated", clock.timestamp()}};
      shape_profile_write(changes);
      return unit.update(*profiles, id, "", changes, row);
    });
    if (status == StoreStatus::NOT_FOUND) continue;  // deleted meanwhile: shown as read
    if (status != StoreStatus::OK) return status;
  }
  return StoreStatus::OK;
}

void shape_profile_write(Dict& changes) {
  Dict* user_data = changes.contains("user_data") ? &changes["user_data"] : nullptr;
  if (!user_data || !user_data->is_object()) return;
  if (const Dict* name = dict_get(*user_data, "display_name"); name && name->is_string())
    (*user_data)["display_name"] = clean_display_name(name->get<std::string>());
  // Read before writing: new keys move the row's values in memory.
  std::string tier = dict_str(*user_data, "rank_tier");
  const int64_t mmr = dict_int(*user_data, "ranked_mmr");
  changes["rank_tier"] = std::move(tier);
  changes["ranked_mmr"] = mmr;
}

StoreStatus guard_profile_write(RecordStore& store, const Schema& schema, const Dict* current, Dict& changes) {
  if (!changes.contains("user_data") || !changes["user_data"].is_object()) return StoreStatus::OK;
  const Dict* stored = current ? dict_get(*current, "user_data") : nullptr;
  Dict& user_data = changes["user_data"];
  // Must come before the catch-up, which starts from season_number. With stored season 3, live
  // season 4 and a client claiming 9, catching up first would find nothing to do, and the row
  // would go back to season 3 without its reset.
  keep_server_owned(user_data, stored);
  int live = 0;
  const StoreStatus status = live_season(store, schema, live);
  if (status != StoreStatus::OK) return status;
  catch_up_user_data(user_data, live);
  return StoreStatus::OK;
}

}  // namespace kelvari::server
