/*
 * Serves runs, opponents, profile and season from JSON files in one folder, rereading or rewriting
 * a whole file per operation; between calls only the result of the last run load is remembered.
 * Uploads append rows to the same pool file that opponent draws later filter, pick from and turn
 * into a RunData. Operations that change a file create the folder first, except clear_bot_teams,
 * which writes only after it has read the pool from there. The leaderboard view comes from fixed
 * numbers, shifted around the registered profile when there is one.
 */
#include "game/storage/local_json_provider.h"

#include <cstdio>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/run/run_data.h"
#include "game/services/user_services.h"
#include "game/storage/opponent_pool.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "Local Provider";

// load_run and load_user answer differently for the first two: MISSING is the ordinary state of no
// save or a new user, while UNREADABLE is a failure.
enum class Read { MISSING, UNREADABLE, TEXT };
// The file's text, telling a missing file from one that cannot be read.
Read read_file(const fs::path& path, std::string& text) {
  // The error_code overload keeps a failed lookup from throwing out of the provider.
  std::error_code ec;
  if (!fs::exists(path, ec)) return Read::MISSING;
  std::optional<std::string> content = read_text_file(path, file_caps::SAVE);
  if (!content) return Read::UNREADABLE;
  text = std::move(*content);
  return Read::TEXT;
}

// The mock pool's {"teams": [...]} when the file holds one, else nothing.
std::optional<Dict> read_pool(const fs::path& path) {
  std::string text;
  if (read_file(path, text) != Read::TEXT) return std::nullopt;
  Dict parsed;
  // Everything returned from here has a "teams" array, possibly an empty one, so callers index
  // "teams" without checking again.
  if (!parse_json(text, parsed) || !parsed.is_object() || parsed.empty()) return std::nullopt;
  const Dict* teams = dict_get(parsed, "teams");
  if (!teams || !teams->is_array()) return std::nullopt;
  return parsed;
}
}  // namespace

// _dir is settled once here, so a later change to the caller's settings does not move the files.
LocalJSONProvider::LocalJSONProvider(LocalJsonSettings settings)
    : _settings(settings), _dir(settings.mock_dir.empty() ? content_path(MOCK_DIR) : settings.mock_dir) {}

// Clearing bot teams is offered on top of the base operations.
bool LocalJSONProvider::offers(ProviderOp op) const {
  return op == ProviderOp::CLEAR_BOT_TEAMS || is_base_operation(op);
}

// The generator is borrowed and looked up on each call, so one passed in the settings must outlive
// the provider. With a seeded one, the same pool and the same calls give the same picks.
Pcg32& LocalJSONProvider::rng() const { return _settings.rng ? *_settings.rng : unseeded_rng(); }

// Does nothing when the folder is there; otherwise create_directories also makes missing parents.
void LocalJSONProvider::_ensure_data_dir() {
  std::error_code ec;
  if (fs::is_directory(_dir, ec)) return;
  fs::create_directories(_dir, ec);
  log_info(COMPONENT, "Created '" + _dir.string() + "' directory.");
}

// The replace handler swaps invalid UTF-8 for the replacement character; the default handler would
// throw from dump, for instance on a bad display name.
bool LocalJSONProvider::_write(const fs::path& path, const Dict& value) {
  // Tab-indented, so the mock files stay easy to edit by hand.
  return write_file_atomic(path, value.dump(1, '\t', false, Dict::error_handler_t::replace));
}

// Writes {"teams": []}. read_pool accepts it because the object itself has a key, even though the
// array is empty.
void LocalJSONProvider::_create_default_mock_file() {
  _ensure_data_dir();
  _write(file(MOCK_FILE_PATH), Dict{{"teams", Dict::array()}});
  log_info(COMPONENT, "Created default mock file at " + file(MOCK_FILE_PATH).string());
}

// ---------------------------------------------------------------- opponents

Task<std::shared_ptr<RunData>> LocalJSONProvider::get_enemy_run_data(int round_num,
                                                                     std::shared_ptr<RunData> current_run) {
  // The wait comes before the file is read, so the draw sees teams uploaded meanwhile. Holding
  // current_run by value keeps the run alive across the suspension, which lets draw_now take a
  // plain pointer.
  co_await wait_seconds(DRAW_WAIT, {}, _settings.scheduler);
  co_return draw_now(round_num, current_run.get());
}

// current_run may be null: the draw then counts as unranked, not endless and for the "starter"
// set.
std::shared_ptr<RunData> LocalJSONProvider::draw_now(int round_num, RunData* current_run) {
  const fs::path path = file(MOCK_FILE_PATH);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log_info("LocalProvider", "Mock file missing. Generating default...");
    _create_default_mock_file();
  }
  // Read after the default file is made, so a first draw finds an empty pool and ends in the
  // fallback below with a new RunData, not in the error branch.
  const std::optional<Dict> mock = read_pool(path);
  if (!mock) {
    // Kept from the start: a development build plays on against an empty board.
    log_error("Mock Data Error", "Invalid JSON structure.");
    return RunData::create_new();
  }
  const Dict& teams = (*mock)["teams"];
  const bool endless = current_run && current_run->is_endless_mode;
  const std::string set_id = current_run ? current_run->active_set_id : "starter";
  std::vector<Dict> valid;
  for (const Dict& row : teams) {
    if (!row.is_object()) continue;
    const Dict* round = dict_get(row, "round");
    if (!round || !is_number(*round) || to_int(*round) != round_num) continue;
    // The endless rule works one way: an endless row is kept for endless runs, but an endless run
    // may also meet ordinary rows.
    if (dict_bool(row, "is_endless", false) && !endless) continue;
    // A row without a set_id counts as "starter", the same default a missing run gets.
    if (dict_str(row, "set_id", "starter") != set_id) continue;
    valid.push_back(row);
  }
  // The fallback drops the round, set and endless filters and takes one row from the whole pool.
  // Both bounds of randi_range count, hence size - 1: with 5 teams the index runs from 0 to 4.
  // After this block valid holds at least one row, which the later random pick relies on.
  if (valid.empty()) {
    log_info(COMPONENT, "No mock team found for Round " + std::to_string(round_num) + ". Using random fallback.");
    if (teams.empty()) return RunData::create_new();
    valid.push_back(teams[static_cast<size_t>(rng().randi_range(0, static_cast<int64_t>(teams.size()) - 1))]);
  }

  const std::optional<ProfileSummary> me = registered_profile();
  pool::PickInputs in;
  in.ranked = current_run && current_run->is_ranked;
  in.player_mmr = registered_mmr_for(current_run);
  in.player_is_master = rank_is_master(me);
  in.player_id = PLAYER_ID;
  pool::PickRules rules;
  // upload_team stamps rows with PLAYER_ID unless told otherwise, so skipping own rows would hide
  // the teams this player uploaded.
  rules.skip_own_rows = false;
  rules.casual_bot_roll = false;
  rules.log_steps = false;
  rules.emergency_list = false;
  std::optional<size_t> picked = pool::pick_row(valid, in, rules, rng());
  // A ranked run whose round holds casual rows only still meets one of them.
  if (!picked) picked = static_cast<size_t>(rng().randi_range(0, static_cast<int64_t>(valid.size()) - 1));
  // Refers into valid, which must stay unchanged until the opponent is built and the match noted.
  const Dict& row = valid[*picked];

  pool::ConvertOptions convert;
  convert.slot_keyed_board = false;
  convert.read_display_name = false;
  std::shared_ptr<RunData> opponent = pool::opponent_from_row(row, round_num, convert);
  pool::note_match(row, *opponent, current_run);
  return opponent;
}

// The battle result and metrics are not stored; the row is built from the run, user id, rating and
// rank tier.
void LocalJSONProvider::upload_team(RunData& run_data, bool, const std::string& override_user_id, int override_mmr,
                                    const Dict&) {
  if (!run_data.should_upload_to_matchmaking()) return;
  _ensure_data_dir();
  const fs::path path = file(MOCK_FILE_PATH);
  // Without a pool to read, the row starts a new one, so an upload does not depend on an earlier
  // draw having made the file.
  Dict mock = read_pool(path).value_or(Dict{{"teams", Dict::array()}});
  const std::string user_id = override_user_id.empty() ? PLAYER_ID : override_user_id;
  // -1 means no override, so 0 is still a usable rating; for the user id the empty string plays
  // that part.
  const int mmr = override_mmr != -1 ? override_mmr : registered_mmr_for(&run_data);
  const std::optional<ProfileSummary> me = registered_profile();
  mock["teams"].push_back(pool::flat_row(run_data, user_id, mmr, me ? me->rank_tier : "", false));
  if (!_write(path, mock)) {
    log_error("Mock Upload Error", "Could not write to " + path.string());
    return;
  }
  log_info("Mock Upload", "Saved Round " + std::to_string(run_data.current_round) + " team to " + path.string());
}

// Rewrites the pool with the kept rows in their old order. Without a readable pool it returns
// before writing, so no file is created.
Task<void> LocalJSONProvider::clear_bot_teams() {
  const fs::path path = file(MOCK_FILE_PATH);
  std::optional<Dict> mock = read_pool(path);
  if (!mock) co_return;
  Dict kept = Dict::array();
  int removed = 0;
  for (const Dict& row : (*mock)["teams"]) {
    const std::string user_id = dict_str(row, "user_id");
    // A row without a user_id has no player to belong to and is removed along with the bots.
    if (user_id.empty() || pool::is_bot_id(user_id))
      ++removed;
    else
      kept.push_back(row);
  }
  (*mock)["teams"] = std::move(kept);
  _write(path, *mock);
  log_info(COMPONENT, "Cleared " + std::to_string(removed) + " bot teams.");
}

// ---------------------------------------------------------------- run save

bool LocalJSONProvider::save_run(RunData& run_data) {
  // The folder may not exist yet on a fresh checkout or after a clean.
  _ensure_data_dir();
  // There is one save slot: each save replaces the run stored before it.
  const fs::path path = file(SAVE_FILE_PATH);
  if (!_write(path, run_data.to_dictionary())) {
    log_error("Local Provider Error", "Could not write save file.");
    error_occurred.emit("Failed to write to disk.");
    return false;
  }
  log_info(COMPONENT, "Run saved to " + path.string());
  return true;
}

// Every exit sets _last_load_run_result first, because a null run alone does not tell "no save"
// from "the load failed".
Task<std::shared_ptr<RunData>> LocalJSONProvider::load_run() {
  std::string text;
  switch (read_file(file(SAVE_FILE_PATH), text)) {
    case Read::MISSING:
      log_info(COMPONENT, "No save file found.");
      _last_load_run_result = LoadRunResult::NO_SAVE;
      co_return nullptr;
    case Read::UNREADABLE:
      log_error("Local Provider Error", "Could not open save file.");
      _last_load_run_result = LoadRunResult::LOAD_FAILED;
      co_return nullptr;
    case Read::TEXT:
      break;
  }
  Dict parsed;
  std::string error;
  if (!parse_json(text, parsed, &error)) {
    log_error("Local Provider JSON Error", error);
    _last_load_run_result = LoadRunResult::LOAD_FAILED;
    co_return nullptr;
  }
  _last_load_run_result = LoadRunResult::LOADED;
  co_return RunData::from_dictionary(parsed);
}

// The run id is ignored: the single save is removed whichever run it holds.
Task<void> LocalJSONProvider::clear_save(std::string) {
  const fs::path path = file(SAVE_FILE_PATH);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log_info(COMPONENT, "No save file to delete.");
    co_return;
  }
  fs::remove(path, ec);
  // A file that vanished after the exists check is no error here: remove then returns false and
  // leaves ec clear.
  if (ec)
    log_error("Local Provider Error", "Failed to delete save file. Error code: " + std::to_string(ec.value()));
  else
    log_info(COMPONENT, "Save file deleted.");
}

// Tests existence only; whether the contents can be loaded is found out by load_run.
bool LocalJSONProvider::has_save() const {
  std::error_code ec;
  return fs::exists(file(SAVE_FILE_PATH), ec);
}

// ---------------------------------------------------------------- profile and season

void LocalJSONProvider::save_user(const Dict& user_data) {
  _ensure_data_dir();
  if (!_write(file(USER_FILE_PATH), user_data)) {
    log_error("Local Provider Error", "Could not write user file.");
    return;
  }
  log_info(COMPONENT, "User profile saved.");
}

// NEW_USER is answered only when the file is missing. A file that is there but gives no profile
// yields the default LoadUserAnswer instead.
Task<LoadUserAnswer> LocalJSONProvider::load_user() {
  std::string text;
  switch (read_file(file(USER_FILE_PATH), text)) {
    case Read::MISSING:
      co_return LoadUserAnswer{LoadUserResult::NEW_USER, std::nullopt};
    case Read::UNREADABLE:
      co_return LoadUserAnswer{};
    case Read::TEXT:
      break;
  }
  Dict parsed;
  // empty() also catches {} and [], which parse well but hold no profile.
  if (!parse_json(text, parsed) || parsed.is_null() || parsed.empty()) co_return LoadUserAnswer{};
  log_info(COMPONENT, "User profile loaded.");
  co_return LoadUserAnswer{LoadUserResult::LOADED, parsed};
}

Task<Dict> LocalJSONProvider::get_active_season() {
  const Dict miss{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}};
  std::string text;
  if (read_file(file(SEASON_FILE_PATH), text) != Read::TEXT) co_return miss;
  Dict parsed;
  if (!parse_json(text, parsed) || !parsed.is_object()) co_return miss;
  // A missing number reads as 0 and so is a miss, while a missing end time is accepted: {"number":
  // 3} answers ok with number 3 and ends_at_unix 0.
  const int64_t number = dict_int(parsed, "number", 0);
  if (number <= 0) co_return miss;
  co_return Dict{{"ok", true}, {"number", number}, {"ends_at_unix", dict_int(parsed, "ends_at_unix", 0)}};
}

// ---------------------------------------------------------------- masters

int LocalJSONProvider::master_rank_now() const { return rank_is_master(registered_profile()) ? 1 : 0; }

// The rating passed in is ignored; the registered profile decides between 1 for a master and 0 for
// anyone else.
Task<int> LocalJSONProvider::get_master_rank(int) { co_return master_rank_now(); }

// The limit is ignored, since the list holds at most the player's own row. rank_is_master must
// stay false for an absent profile, because the row dereferences me.
Task<Dict> LocalJSONProvider::get_master_leaderboard(int) {
  Dict rows = Dict::array();
  const std::optional<ProfileSummary> me = registered_profile();
  if (rank_is_master(me))
    rows.push_back(Dict{{"rank", 1},
                        {"user_id", PLAYER_ID},
                        {"display_name", me->display_name},
                        {"ranked_mmr", me->ranked_mmr},
                        {"runs_won", me->runs_won},
                        {"games_played", me->games_played}});
  co_return rows;
}

Task<Dict> LocalJSONProvider::get_master_leaderboard_view() { co_return leaderboard_view_now(); }

// The numbers below stand in when no profile is registered. With one, the run counts are always
// taken over, the name only when it is not empty, and the rating only for a master.
Dict LocalJSONProvider::leaderboard_view_now() const {
  std::string name = "Player";
  int mmr = 2140;
  int runs_won = 41;
  int games_played = 133;
  if (const std::optional<ProfileSummary> me = registered_profile()) {
    if (!me->display_name.empty()) name = me->display_name;
    if (rank_is_master(me)) mmr = me->ranked_mmr;
    runs_won = me->runs_won;
    games_played = me->games_played;
  }
  const auto row = [](int rank, const std::string& row_name, int row_mmr, int won, int played, bool is_me) {
    return Dict{{"rank", rank},    {"name", row_name},       {"ranked_mmr", row_mmr},
                {"runs_won", won}, {"games_played", played}, {"me", is_me}};
  };
  constexpr int TOP_MMR[] = {3412, 3288, 3201, 3201, 3150, 3077, 2990, 2954, 2911, 2876};
  Dict top = Dict::array();
  int rank = 0;
  for (int i = 0; i < 10; ++i) {
    // Equal ratings share a rank and the next one skips ahead: the two 3201 entries are both 3 and
    // 3150 is 5. Testing i == 0 first keeps TOP_MMR[-1] from being read.
    if (i == 0 || TOP_MMR[i] != TOP_MMR[i - 1]) rank = i + 1;
    top.push_back(row(rank, MOCK_MASTER_NAMES[i], TOP_MMR[i], 160 - 9 * i, 410 - 17 * i, false));
  }
  // Offsets from the player's rating, falling so the list stays sorted; the 0 at index 5 is the
  // player's own place. With a rating of 2140 the first row shows 2201 and the last 2092.
  constexpr int GAPS[] = {61, 44, 30, 17, 6, 0, -9, -22, -35, -48};
  Dict around = Dict::array();
  for (int i = 0; i < 10; ++i) {
    // Puts the player at index 5 of ten rows: with rank 37 the list runs from 32 to 41. The other
    // names come from indexes 10 to 19, so none repeats from the top list, and row 3 has an empty
    // name.
    const int at = MOCK_PLAYER_RANK - 5 + i;
    if (i == 5)
      around.push_back(row(at, name, mmr, runs_won, games_played, true));
    else
      around.push_back(row(at, i == 3 ? "" : MOCK_MASTER_NAMES[10 + i], mmr + GAPS[i], 50 - 2 * i, 150 - 3 * i, false));
  }
  return Dict{{"me", Dict{{"rank", MOCK_PLAYER_RANK}, {"ranked_mmr", mmr}}}, {"around", around}, {"top", top}};
}

}  // namespace kelvari
