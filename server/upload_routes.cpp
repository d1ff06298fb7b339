/*
 * Takes a board met in battle over one POST route and stores it for the opponent pools and the
 * ranked statistics. A request is first read and checked in full without writing, then a single
 * unit of work looks up the player, judges the run and inserts the rows, and last the store's
 * status becomes the answer. One Upload object carries the state through these steps. What the
 * client says about its rating, tier and name is replaced by what the server holds, except for
 * bots, whose rating comes from the upload.
 */
#include "server/upload_routes.h"

#include <cmath>
#include <deque>

#include "engine/core/crypto/digest.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "server/auth_crypto.h"
#include "server/filter.h"
#include "server/save_guard.h"

namespace kelvari::server {

namespace {

constexpr std::string_view LOG = "Server";
constexpr const char* BOT_PREFIX = "bot_";
constexpr int MAX_BODY_DEPTH = 32;
constexpr int TEAM_SLOTS = 6;
constexpr int MIN_LEVEL = 1;
constexpr int MAX_LEVEL = 4;
// Equal to DEFAULT_MMR, and the test is >=, so a ranked player with no stored rating still counts
// for the statistics.
constexpr int64_t STATS_MIN_MMR = 1000;
constexpr int64_t DEFAULT_MMR = 1000;
// A real team's data is a few kilobytes; the pool is read by every player.
constexpr size_t MAX_TEAM_DATA_BYTES = 16 * 1024;
constexpr size_t MAX_ID_BYTES = MAX_ROUTE_TEXT_BYTES;
constexpr size_t MAX_ROW_TEXT_BYTES = 256;
constexpr size_t MAX_ID_LIST = 32;
constexpr int64_t MAX_UPLOAD_ROUND = 10000;
constexpr int64_t MAX_COUNT = 1000;

// The limit is in bytes, so a name in a non-Latin script reaches it with fewer characters.
bool short_text(const Dict& value, size_t limit) {
  return value.is_string() && value.get_ref<const std::string&>().size() <= limit;
}

// Judges the value and not its JSON spelling: for 1 to 4, both 3 and 3.0 pass, while 2.5 fails
// because its floor is 2. The finite test comes first so that NaN and infinity are refused.
bool whole_in(const Dict& value, int64_t lo, int64_t hi) {
  if (!value.is_number()) return false;
  const double real = value.get<double>();
  return std::isfinite(real) && real == std::floor(real) && real >= static_cast<double>(lo) &&
         real <= static_cast<double>(hi);
}

// A null pointer stands for an absent key and passes, as these lists are optional. An empty list
// passes too.
bool id_list(const Dict* value) {
  if (!value) return true;
  if (!value->is_array() || value->size() > MAX_ID_LIST) return false;
  for (const Dict& id : *value)
    if (!short_text(id, MAX_ID_BYTES)) return false;
  return true;
}

// Checks type and size by the schema's field type. JSON values pass unexamined here; the one that
// holds the board, team_data, goes through check_team_data afterwards.
bool value_of_type(FieldType type, const Dict& value) {
  switch (type) {
    case FieldType::TEXT:
      return short_text(value, MAX_ROW_TEXT_BYTES);
    case FieldType::NUMBER:
      return value.is_number() && std::isfinite(value.get<double>());
    case FieldType::BOOL:
      return value.is_boolean();
    case FieldType::JSON:
      return true;
  }
  return false;
}

// The standing the server holds for a player: rating for the mode, tier and shown name.
struct Standing {
  int64_t mmr = DEFAULT_MMR;
  std::string tier = "bronze";
  std::string name;
};

// In ranked mode the row's own ranked_mmr column wins over the copy inside user_data, and
// DEFAULT_MMR is the last resort: column 1450 with 1300 in user_data gives 1450. Unranked ratings
// are read from user_data alone. An empty tier in both places leaves "bronze".
Standing standing_of(const Dict& profile_row, bool ranked) {
  Standing out;
  const Dict user_data = dict_object(profile_row, "user_data");
  if (ranked) {
    const Dict* column = dict_get(profile_row, "ranked_mmr");
    out.mmr = column && column->is_number() ? to_int(*column) : dict_int(user_data, "ranked_mmr", DEFAULT_MMR);
  } else {
    out.mmr = dict_int(user_data, "mmr", DEFAULT_MMR);
  }
  std::string tier = dict_str(profile_row, "rank_tier");
  if (tier.empty()) tier = dict_str(user_data, "rank_tier");
  if (!tier.empty()) out.tier = tier;
  out.name = clean_display_name(dict_str(user_data, "display_name"));
  return out;
}

// A game user id is an account's when the account is bound to it or, for an
// anonymous account, when the account was made for it.
bool id_belongs(const Caller& caller, const std::string& user_id) {
  if (caller.admin) return true;
  const std::string bound = dict_str(caller.account, "user_id");
  // A bound account is judged by its binding alone; the username is not tried as a second chance.
  if (!bound.empty()) return user_id == bound;
  // An anonymous account's username is "u_" and the first 20 hex digits of the MD5 of its game
  // user id, so the claimed id is proved by computing the name again.
  return dict_str(caller.account, std::string(USERNAME_FIELD)) == "u_" + md5_hex(user_id).substr(0, 20);
}

}  // namespace

// Returns an empty string for a playable board, otherwise the first reason found, worded to fit
// into the 400 answer of check_upload_fields.
std::string check_team_data(const Dict& team_data, const GameDatabase& content) {
  if (!team_data.is_object()) return "team_data must be an object";
  // Measured on the value written out again as JSON, so whitespace in the request does not count.
  if (to_json(team_data).size() > MAX_TEAM_DATA_BYTES) return "team_data is too large";
  if (const Dict* trainer = dict_get(team_data, "trainer_id"); trainer && !short_text(*trainer, MAX_ID_BYTES))
    return "trainer_id must be a short text";
  for (const char* key : {"trinket_ids", "used_trinket_ids", "mask_trainer_choices"})
    if (!id_list(dict_get(team_data, key))) return std::string(key) + " must be a short list of ids";
  if (const Dict* board = dict_get(team_data, "run_blackboard"); board && !board->is_object())
    return "run_blackboard must be an object";
  for (const char* key : {"wins", "lives_lost", "shop_rank"})
    if (const Dict* count = dict_get(team_data, key); count && !whole_in(*count, 0, MAX_COUNT))
      return std::string(key) + " must be a whole number from 0 to " + std::to_string(MAX_COUNT);
  const Dict* board = dict_get(team_data, "board");
  if (!board || !board->is_array() || board->size() != TEAM_SLOTS) return "board must hold six slots";
  int creatures = 0;
  for (const Dict& slot : *board) {
    // Null and {} both mean an empty slot. They still take up a place, so a board with one
    // creature has to send five of them.
    if (slot.is_null() || (slot.is_object() && slot.empty())) continue;
    if (!slot.is_object()) return "a board slot must be a creature or empty";
    const Dict* species = dict_get(slot, "species_id");
    // short_text has to run before get<std::string>(), which throws on a value that is not a
    // string.
    if (!species || !short_text(*species, MAX_ID_BYTES) || !content.get_species_by_id(species->get<std::string>()))
      return "the board holds an unknown species";
    if (const Dict* level = dict_get(slot, "level"); level && !whole_in(*level, MIN_LEVEL, MAX_LEVEL))
      return "a creature's level must be from 1 to 4";
    if (const Dict* shiny = dict_get(slot, "is_shiny"); shiny && !shiny->is_boolean())
      return "is_shiny must be true or false";
    ++creatures;
  }
  if (creatures == 0) return "the board is empty";
  return "";
}

UploadRoutes::UploadRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
                           std::shared_ptr<const GameDatabase> content)
    : _config(config), _schema(schema), _store(store), _api(api), _content(std::move(content)) {}

// The handler captures `this`, so this object must outlive the route table's use of it.
void UploadRoutes::add_routes(RouteTable& table) {
  table.add("POST", std::string(BATTLE_UPLOAD_PATH), RouteThread::WORKERS,
            "a board met in battle, for the opponent pools and the statistics",
            [this](const ApiRequest& r) { return battle_upload(r); });
}

// An upload as it passes its steps: the request as read, then what its unit
// of work found (again on each try of the unit).
struct UploadRoutes::Upload {
  Caller caller;
  Dict body;
  bool ranked = false;
  Dict team;
  Dict stats;
  // Points into this same Upload. A copied or moved Upload would still point at the old one, which
  // is why the steps pass it by reference.
  const Dict* source = nullptr;  // the team, else the statistics: where the round and version are read
  bool bot = false;
  std::string user_id;  // empty: the player's own profile row names it
  int64_t round = 0;
  std::string run_id;
  std::string pool;
  const CollectionSpec* pool_spec = nullptr;
  const CollectionSpec* stats_spec = nullptr;
  const CollectionSpec* marks = nullptr;
  const CollectionSpec* profiles = nullptr;
  bool endless = false;

  Standing standing;  // the player's, as the server holds it
  // These flags are outcomes of the unit of work: store_upload clears them at the start of a try,
  // and answer_upload reads them.
  bool repeated = false;
  bool unknown_player = false;
  bool quarantined = false;
  bool stats_kept = false;
};

// The first two steps return a response when they refuse and nullopt when the upload may go on, so
// a refused request opens no unit of work.
ApiResponse UploadRoutes::battle_upload(const ApiRequest& request) {
  Upload u;
  if (std::optional<ApiResponse> refused = read_upload(request, u)) return std::move(*refused);
  if (std::optional<ApiResponse> refused = check_upload_fields(u)) return std::move(*refused);
  const StoreStatus status = _store.transact([&](RecordStore& unit) { return store_upload(unit, u); });
  return answer_upload(status, u);
}

std::optional<ApiResponse> UploadRoutes::read_upload(const ApiRequest& request, Upload& u) {
  std::optional<Caller> caller = _api.token_caller(request);
  if (!caller) return error_response(401, "The request requires a valid player token.");
  u.caller = std::move(*caller);
  JsonLimits limits = JsonLimits::board();
  limits.max_depth = MAX_BODY_DEPTH;
  if (std::optional<ApiResponse> refused = read_object_body(request, u.body, limits)) return refused;
  const Dict* ranked_at = dict_get(u.body, "ranked");
  if (!ranked_at || !ranked_at->is_boolean()) return error_response(400, "The upload needs \"ranked\": true or false.");
  u.ranked = ranked_at->get<bool>();
  // An absent part becomes a null Dict, so leaving "team" out and sending null are the same from
  // here on.
  u.team = dict_get(u.body, "team") ? u.body["team"] : Dict();
  u.stats = dict_get(u.body, "stats") ? u.body["stats"] : Dict();
  if ((!u.team.is_null() && !u.team.is_object()) || (!u.stats.is_null() && !u.stats.is_object()))
    return error_response(400, "\"team\" and \"stats\" must be objects or null.");
  if (u.team.is_null() && u.stats.is_null())
    return error_response(400, "The upload holds neither a team nor statistics.");
  // When both parts are sent, the team's version, round and endless flag hold for the statistics
  // as well.
  u.source = u.team.is_object() ? &u.team : &u.stats;

  if (std::optional<ApiResponse> refused = read_uploader(u)) return refused;

  const Dict* version = dict_get(*u.source, "version");
  // The current balance version and the one before are taken, so a client that has not updated yet
  // can still upload: at version 12, 11 and 12 pass.
  if (!version || !whole_in(*version, _config.balance_version - 1, _config.balance_version))
    return error_response(400, "The board is of a balance version this server no longer takes.");
  const Dict* round_at = dict_get(*u.source, "round");
  if (!round_at || !whole_in(*round_at, 1, MAX_UPLOAD_ROUND)) return error_response(400, "The upload needs its round.");
  // Converting is lossless here, as whole_in has already limited the value to whole numbers from 1
  // to MAX_UPLOAD_ROUND.
  u.round = to_int(*round_at);
  u.run_id = dict_str(u.team, "run_id");
  if (u.run_id.empty()) u.run_id = dict_str(u.body, "run_id");
  if (u.run_id.size() > MAX_ID_BYTES) return text_too_long("run_id", MAX_ID_BYTES);
  // A bot board may come without a run; its distrust marks are not looked up either.
  if (u.run_id.empty() && !u.bot) return error_response(400, "The upload needs its run_id.");
  u.endless = dict_bool(*u.source, "is_endless");
  return std::nullopt;
}

// Who uploads: the token's player; a bot's id only from an administrator.
std::optional<ApiResponse> UploadRoutes::read_uploader(Upload& u) {
  // A claim is read from the team alone. Statistics sent without a team go to the signed-in
  // account's own id.
  const std::string claimed = dict_str(u.team, "user_id");
  u.bot = claimed.rfind(BOT_PREFIX, 0) == 0;
  if (u.bot && !u.caller.admin) return error_response(403, "Only administrators may upload bot boards.");
  if (!u.bot && !claimed.empty() && !id_belongs(u.caller, claimed))
    return error_response(403, "The user_id does not belong to the signed-in account.");
  if (claimed.size() > MAX_ID_BYTES) return text_too_long("team.user_id", MAX_ID_BYTES);
  // May still be empty when the account is not bound to an id; read_player then takes it from the
  // profile row.
  u.user_id = claimed.empty() ? dict_str(u.caller.account, "user_id") : claimed;
  return std::nullopt;
}

// Every field must have its type before anything is written.
std::optional<ApiResponse> UploadRoutes::check_upload_fields(Upload& u) {
  u.pool = u.ranked ? "teams_ranked" : "teams";
  u.pool_spec = _schema.find(u.pool);
  u.stats_spec = _schema.find("team_stats");
  u.marks = _schema.find(BATTLE_UPLOADS_COLLECTION);
  u.profiles = _schema.find("player_profiles");
  // Tested once here, so that the later steps can use these pointers without a null check.
  if (!u.pool_spec || !u.stats_spec || !u.marks || !u.profiles)
    return error_response(500, "The schema lacks the upload collections.");
  for (const auto& [part, spec] : {std::pair{&u.team, u.pool_spec}, std::pair{&u.stats, u.stats_spec}}) {
    if (!part->is_object()) continue;
    for (const FieldSpec& field : spec->fields) {
      const Dict* value = dict_get(*part, field.name);
      // Null counts as not sent. A server_only field is not refused but skipped, and upload_rows
      // leaves the sent value out of the row.
      if (value && !value->is_null() && !field.server_only && !value_of_type(field.type, *value))
        return error_response(400, "The field \"" + field.name + "\" has the wrong type or size.");
    }
    // A part without team_data yields a null Dict, which check_team_data refuses, so statistics
    // need a playable board just as a team does.
    const std::string reason = check_team_data(dict_get(*part, "team_data") ? (*part)["team_data"] : Dict(), *_content);
    if (!reason.empty()) return error_response(400, "The board cannot be played: " + reason + ".");
  }
  return std::nullopt;
}

// The run's marks of distrust for `user_id`: untrusted in the ledger, or a
// battle of the run disputed. `filters` holds what the reads point at.
bool UploadRoutes::add_distrust_reads(const Upload& u, const std::string& user_id, std::deque<FilterParse>& filters,
                                      std::vector<BatchRead>& reads) const {
  const std::string run = "user_id=" + filter_literal(user_id) + " && run_id=" + filter_literal(u.run_id);
  for (const auto& [spec, mark] : {std::pair{_schema.find("run_ledger"), " && untrusted=true"},
                                   std::pair{_schema.find("battle_inputs"), " && disputed=true"}}) {
    // A schema without this collection can hold no such mark, so the read is left out instead of
    // failing the upload.
    if (!spec) continue;
    // The queries keep pointers into `filters`. A deque leaves its elements in place on push_back,
    // while a growing vector would move them and leave earlier reads dangling.
    filters.push_back(parse_filter(run + mark));
    if (!filters.back().ok) return false;
    BatchRead read;
    read.spec = spec;
    read.query.filter = &filters.back().root;
    // One row is enough, since read_player asks only whether a mark exists.
    read.query.per_page = 1;
    read.query.skip_total = true;
    reads.push_back(std::move(read));
  }
  return true;
}

// The reads travel together where the store can send them so: the profile,
// and the run's marks of distrust once the user id is known.
StoreStatus UploadRoutes::read_player(RecordStore& unit, Upload& u, Dict& profile, bool& has_profile) {
  std::vector<BatchRead> reads;
  std::deque<FilterParse> filters;
  // Can be run twice on different contents of `reads`; it returns the first status that is not OK.
  auto read_all = [&] {
    unit.read_batch(reads);
    for (const BatchRead& read : reads)
      if (read.status != StoreStatus::OK) return read.status;
    return StoreStatus::OK;
  };
  BatchRead mine;
  mine.spec = u.profiles;
  mine.query.owner = u.caller.id;
  mine.query.per_page = 1;
  mine.query.skip_total = true;
  reads.push_back(std::move(mine));
  // Noted before reading, because user_id may be filled in from the profile below and could no
  // longer tell which reads were sent. With a known id one batch is enough; otherwise the marks
  // need a second.
  const bool run_reads_sent = !u.user_id.empty();
  if (run_reads_sent && !add_distrust_reads(u, u.user_id, filters, reads)) return StoreStatus::FAILED;
  if (StoreStatus read = read_all(); read != StoreStatus::OK) return read;
  std::vector<Dict>& found_profile = reads[0].page.items;
  // A profile that names another id than the upload's is ignored, for example when an
  // administrator uploads for someone else. The standing then keeps its defaults.
  if (!found_profile.empty() && (u.user_id.empty() || dict_str(found_profile[0], "user_id") == u.user_id)) {
    profile = std::move(found_profile[0]);
    has_profile = true;
    if (u.user_id.empty()) u.user_id = dict_str(profile, "user_id");
  }
  if (u.user_id.empty()) {
    // Reported through the flag with status OK: store_upload stops before writing, and
    // answer_upload turns the flag into a 403.
    u.unknown_player = true;
    return StoreStatus::OK;
  }
  if (run_reads_sent) {
    // The profile read must go before the marks are counted. Its list still holds the moved-from
    // row, so it would pass for a mark and quarantine the player. `found_profile` refers into it
    // and must not be used after this.
    reads.erase(reads.begin());
  } else {
    reads.clear();
    if (!add_distrust_reads(u, u.user_id, filters, reads)) return StoreStatus::FAILED;
    if (StoreStatus read = read_all(); read != StoreStatus::OK) return read;
  }
  for (const BatchRead& read : reads) u.quarantined = u.quarantined || !read.page.items.empty();
  return StoreStatus::OK;
}

StoreStatus UploadRoutes::store_upload(RecordStore& unit, Upload& u) {
  // The work may be run again on the same Upload, so results of an earlier try are cleared first.
  // The user_id stays, which lets a later try send its reads in one batch.
  u.repeated = u.quarantined = u.stats_kept = u.unknown_player = false;
  Dict profile;
  bool has_profile = false;
  // Bots have no profile and no marks to read, so their boards are not quarantined.
  if (!u.bot) {
    const StoreStatus read = read_player(unit, u, profile, has_profile);
    if (read != StoreStatus::OK || u.unknown_player) return read;
  }
  u.standing = Standing();
  if (u.bot)
    u.standing.mmr = dict_int(*u.source, "mmr", DEFAULT_MMR);
  else if (has_profile)
    u.standing = standing_of(profile, u.ranked);
  // Statistics come from trusted ranked runs of real players. Endless runs are left out, and the
  // rating tested is the server's: 999 drops them, 1000 keeps them. A team sent along is stored
  // either way.
  u.stats_kept =
      u.stats.is_object() && !u.bot && u.ranked && !u.endless && u.standing.mmr >= STATS_MIN_MMR && !u.quarantined;
  std::vector<RecordStore::NewRow> rows = upload_rows(u);
  commit_with_next_write();
  return unit.insert_all(rows);
}

std::vector<RecordStore::NewRow> UploadRoutes::upload_rows(const Upload& u) const {
  const Standing& standing = u.standing;
  // Read once, so the rows of one upload share the same created and updated time.
  const std::string now = _config.time().timestamp();
  auto stamped = [&](Dict row) {
    row["id"] = random_id();
    row["created"] = now;
    row["updated"] = now;
    return row;
  };
  // The mark goes first: one already there (the upload was sent before)
  // refuses it, and the unit of work ends without a second row.
  std::vector<RecordStore::NewRow> rows;
  rows.push_back({u.marks, stamped(Dict{{"user_id", u.user_id},
                                        {"run_id", u.run_id},
                                        {"round", u.round},
                                        {"pool", u.pool},
                                        {"quarantined", u.quarantined},
                                        {"stats", u.stats_kept}})});
  if (u.team.is_object()) {
    Dict row = Dict::object();
    // Walks the schema's fields and not the client's keys, so keys unknown to the schema do not
    // reach the row.
    for (const FieldSpec& field : u.pool_spec->fields)
      if (const Dict* value = dict_get(u.team, field.name); value && !field.server_only) row[field.name] = *value;
    // These assignments must follow the copying loop: they overwrite what the client sent under
    // the same names, such as a made-up mmr.
    row["user_id"] = u.user_id;
    row["run_id"] = u.run_id;
    row["mmr"] = standing.mmr;
    row["ranked"] = u.ranked;
    row["rank_tier"] = standing.tier;
    // Without a name on the server, the client's display_name is removed, not shown as sent.
    if (standing.name.empty())
      row.erase("display_name");
    else
      row["display_name"] = standing.name;
    // A quarantined team is still stored, with the flag on its row.
    row["quarantined"] = u.quarantined;
    row[std::string(OWNER_COLUMN)] = u.caller.id;
    rows.push_back({u.pool_spec, stamped(std::move(row))});
  }
  if (u.stats_kept) {
    Dict row = Dict::object();
    for (const FieldSpec& field : u.stats_spec->fields)
      if (const Dict* value = dict_get(u.stats, field.name); value && !field.server_only) row[field.name] = *value;
    row["mmr"] = standing.mmr;
    // Fixed text is right here because stats_kept requires a ranked upload.
    row["mode"] = "ranked";
    rows.push_back({u.stats_spec, stamped(std::move(row))});
  }
  return rows;
}

ApiResponse UploadRoutes::answer_upload(StoreStatus status, Upload& u) {
  // Sent before, or racing a copy of itself: the other copy is stored.
  if (status == StoreStatus::CONFLICT) {
    // A conflict is answered as a success, so a client that lost the first answer can send again:
    // stored is false and already_stored true. The two verdicts are cleared because this try's
    // rows were not written.
    u.repeated = true;
    u.quarantined = u.stats_kept = false;
  }
  if (status == StoreStatus::UNAVAILABLE) return unavailable_response();
  if (status != StoreStatus::OK && status != StoreStatus::CONFLICT) {
    log_error(LOG, "a battle upload could not be stored");
    return error_response(500, "The database failed; nothing was stored.");
  }
  // Has to come before the success body, since an unknown player arrives here with status OK and
  // nothing stored.
  if (u.unknown_player) return error_response(403, "The account has no game user id; save a profile first.");
  ApiResponse out;
  // "team" says whether the request held a team, so it stays true for a repeated upload; "stats"
  // says whether statistics were kept by this one.
  out.body = Dict{{"stored", !u.repeated},
                  {"already_stored", u.repeated},
                  {"team", u.team.is_object()},
                  {"stats", u.stats_kept},
                  {"quarantined", u.quarantined}};
  return out;
}

}  // namespace kelvari::server
