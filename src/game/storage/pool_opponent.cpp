/*
 * Builds opponent runs from a pool row's nested team_data or from the player's own run, and writes
 * that team data in the first place. enemy_from_item and self_clone both put a display name into a
 * team dictionary and send it through convert_dict_to_rundata, so the player's own board passes
 * the same limits as a stranger's. The match fields are set afterwards, on the run that comes
 * back. team_data_of writes the keys that the conversion reads, and also shop_rank, which the
 * conversion leaves aside.
 */
#include "game/storage/pool_opponent.h"

#include <algorithm>

#include "engine/core/dict_limits.h"
#include "engine/core/ranged_read.h"
#include "game/model/creature_lists.h"
#include "game/model/monster_instance.h"
#include "game/run/run_data.h"
#include "game/run/run_save.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/storage/opponent_pool.h"

namespace kelvari::pool {

namespace {

// The view points into the row's own text, so it must not outlive the row; callers that keep it
// make a std::string. A missing or non-text value gives an empty view.
std::string_view text_of(const Dict& row, std::string_view key) {
  const Dict* v = dict_get(row, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

Dict team_data_field(const Dict& row) {
  const Dict* team = dict_get(row, "team_data");
  return team && team->is_object() ? *team : Dict::object();
}

}  // namespace

std::shared_ptr<RunData> convert_dict_to_rundata(const Dict& entry, int round_num) {
  namespace limits = run_save_limits;
  // Another player's board: bounded as a whole before any field is looked at, then read through the opponent
  // form, whose reader bounds every list, text, number and creature it keeps.
  const Dict data = entry.is_object() ? bounded_copy(entry, limits::OPPONENT_DICT) : Dict::object();
  // Only the keys named here reach the save reader, so a row cannot set other saved state, such as
  // a run id or a seed, by carrying extra keys.
  Dict form = Dict::object();
  form["save_version"] = RunData::SAVE_VERSION;
  for (const char* key : {"display_name", "trainer_id", "trinket_ids", "used_trinket_ids", "mask_trainer_choices"})
    if (const Dict* v = dict_get(data, key)) form[key] = *v;
  if (const Dict* board = dict_get(data, "board")) form["team"] = utils::sanitize_collection(*board, TEAM_SLOTS);
  if (const Dict* bb = dict_get(data, "run_blackboard"); bb && bb->is_object()) form["blackboard"] = *bb;

  std::shared_ptr<RunData> run = RunData::from_dictionary(form);
  // The form has no id, seed, set, shop rank or pending start, so a new run supplies them.
  const std::shared_ptr<RunData> fresh = RunData::create_new();
  run->run_id = fresh->run_id;
  run->seeds().current_seed = fresh->seeds().current_seed;
  run->active_set_id = fresh->active_set_id;
  run->shop_rank = fresh->shop_rank.get();
  run->pending_round_start = fresh->pending_round_start;
  // The round is set first because it is the upper limit for the wins below; a negative round
  // becomes 0 and leaves room for 0 wins only.
  run->current_round = std::max(0, round_num);
  run->current_wins = static_cast<int>(dict_ranged_whole(data, "wins", 0, 0, run->current_round));
  run->vitals().lives_lost =
      static_cast<int>(dict_ranged_whole(data, "lives_lost", 0, 0, RunData::max_snapshot_lives_lost()));
  // The test looks at the row's value, so a missing, empty or non-text trainer gets the default.
  if (text_of(data, "trainer_id").empty()) run->trainer_id = DEFAULT_TRAINER;
  const Dict* bb = dict_get(data, "run_blackboard");
  run->blackboard = bb && bb->is_object() ? bounded_copy(*bb, limits::BLACKBOARD_DICT) : Dict::object();
  const std::string trainer = run->trainer_id;
  run->equip_trainer(trainer);
  return run;
}

Dict team_data_of(const RunData& run) {
  auto ids = [](const std::vector<std::string>& values) {
    Dict out = Dict::array();
    for (const std::string& v : values) out.push_back(v);
    return out;
  };
  Dict out = Dict::object();
  out["trainer_id"] = run.trainer_id;
  out["trinket_ids"] = ids(run.trinkets().held);
  out["used_trinket_ids"] = ids(run.trinkets().used);
  out["mask_trainer_choices"] = ids(run.trinkets().mask_choices);
  out["run_blackboard"] = run.blackboard.is_object() ? run.blackboard : Dict::object();
  out["wins"] = run.current_wins;
  out["lives_lost"] = run.vitals().lives_lost;
  out["shop_rank"] = run.shop_rank.get();
  MonsterList slots = run.team;
  slots.resize(TEAM_SLOTS);
  out["board"] = utils::serialize_monsters(slots);
  return out;
}

std::shared_ptr<RunData> enemy_from_item(const Dict& item, int target_round, bool mmr_is_ranked,
                                         const std::string& display_name) {
  if (!item.is_object()) return nullptr;
  Dict team = team_data_field(item);
  // This replaces any display_name inside team_data, so the caller's name wins.
  team["display_name"] = display_name;
  std::shared_ptr<RunData> enemy = convert_dict_to_rundata(team, target_round);
  if (!enemy) return nullptr;
  enemy->_matched_user_id = std::string(text_of(item, "user_id"));
  enemy->_matched_opponent_mmr = dict_int(item, "mmr", -1);
  enemy->_matched_mmr_is_ranked = mmr_is_ranked;
  enemy->_matched_run_id = std::string(text_of(item, "run_id"));
  enemy->_matched_row_id = std::string(text_of(item, "id"));
  const std::string_view set_id = text_of(item, "set_id");
  // A set id that is empty or too long is passed over, and the set given by the conversion stays.
  if (!set_id.empty() && set_id.size() <= run_save_limits::ID_TEXT) enemy->active_set_id = std::string(set_id);
  return enemy;
}

std::shared_ptr<RunData> self_clone(const RunData* run, int target_round, const std::string& display_name) {
  // none_of is also true for an empty list, so a team without slots gives no clone, just like one
  // with only empty slots.
  if (!run || std::none_of(run->team.begin(), run->team.end(), [](const MonsterRef& m) { return m != nullptr; }))
    return nullptr;
  Dict team = team_data_of(*run);
  team["display_name"] = display_name;
  std::shared_ptr<RunData> enemy = convert_dict_to_rundata(team, target_round);
  enemy->_matched_user_id = "";
  enemy->_matched_opponent_mmr = -1;
  enemy->_matched_run_id = "";
  enemy->_matched_row_id = std::string(RunData::OWN_BOARD_ROW);
  // The conversion took its set from a new run, so the player's own is put back here.
  enemy->active_set_id = run->active_set_id;
  return enemy;
}

}  // namespace kelvari::pool
