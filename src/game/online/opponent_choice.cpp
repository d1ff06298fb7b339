#include "game/online/opponent_choice.h"

#include <algorithm>

#include "engine/core/dict_limits.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/ranged_read.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/model/monster_instance.h"
#include "game/online/opponent_ladder.h"
#include "game/run/run_data.h"
#include "game/run/run_save.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::online::matchmaking {

namespace {

constexpr std::string_view COMPONENT = "";  // the lines name themselves

std::string_view text_of(const Dict& row, std::string_view key) {
  const Dict* v = dict_get(row, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

const Dict& empty_object() {
  static const Dict EMPTY = Dict::object();
  return EMPTY;
}

const Dict& team_data_field(const Dict& row) {
  const Dict* team = dict_get(row, "team_data");
  return team && team->is_object() ? *team : empty_object();
}

Dict board_of(const Dict& team_data) {
  const Dict* board = dict_get(team_data, "board");
  return board ? utils::sanitize_collection(*board, TEAM_SLOTS) : Dict::array();
}

bool ids_known(const Dict& team_data, std::string_view key, bool trainers) {
  const Dict* ids = dict_get(team_data, key);
  if (!ids || !ids->is_array()) return true;
  const GameDatabase& db = GameDatabase::get();
  for (const Dict& id : *ids) {
    if (!id.is_string()) return false;
    const std::string& text = id.get_ref<const std::string&>();
    if (trainers ? !db.get_trainer_by_id(text) : !db.get_trinket_by_id(text)) return false;
  }
  return true;
}

}  // namespace

Exposure exposure_of(const RunData& run) {
  Exposure out;
  for (const MonsterRef& m : run.team) {
    if (!m) continue;
    if (m->data && m->data->tier == 1) ++out.commons;
    if (m->ability_instance && m->ability_instance->has_ongoing_update()) ++out.ongoing;
  }
  return out;
}

double counter_penalty(const Dict& row, const Exposure& exposure) {
  double penalty = 0.0;
  for (const Dict& slot : board_of(team_data_field(row))) {
    if (!slot.is_object()) continue;
    const std::string_view species = text_of(slot, "species_id");
    const bool shiny = dict_bool(slot, "is_shiny", false);
    if (species == "dirgefin") {
      if (exposure.commons > 0)
        penalty += COUNTER_BASE_DIRGEFIN + COUNTER_PER_EXTRA_DIRGEFIN * (exposure.commons - 1) +
                   (shiny ? COUNTER_SHINY_BONUS : 0.0);
    } else if (species == "celestia") {
      if (exposure.ongoing > 0)
        penalty += COUNTER_BASE_CELESTIA + COUNTER_PER_EXTRA_CELESTIA * (exposure.ongoing - 1) +
                   (shiny ? COUNTER_SHINY_BONUS : 0.0);
    } else if (species == "reapra") {
      penalty += COUNTER_BASE_REAPRA + (dict_int(slot, "level", 1) >= 4 ? COUNTER_REAPRA_LV4_BONUS : 0.0);
    }
  }
  return penalty;
}

size_t pick_candidate(const std::vector<const Dict*>& items, const RunData* run) {
  if (items.size() <= 1 || !run) return 0;
  const Exposure exposure = exposure_of(*run);
  std::vector<double> penalties;
  std::vector<double> weights;
  double total = 0.0;
  for (const Dict* item : items) {
    const double p = item ? counter_penalty(*item, exposure) : 0.0;
    penalties.push_back(p);
    weights.push_back(1.0 / (1.0 + p * COUNTER_AVOIDANCE));
    total += weights.back();
  }
  Pcg32 rng = run->pick_rng(run->current_round, "candidate");
  double roll = rng.randf() * total;
  size_t chosen = items.size() - 1;
  for (size_t i = 0; i < weights.size(); ++i) {
    roll -= weights[i];
    if (roll <= 0.0) {
      chosen = i;
      break;
    }
  }
  const double worst = *std::max_element(penalties.begin(), penalties.end());
  if (worst > 0.0)
    log_info(COMPONENT, format("Matchmaking: %d candidates, took #%d (counter penalty %.1f; worst in set %.1f).",
                               static_cast<int>(items.size()), static_cast<int>(chosen), penalties[chosen], worst));
  return chosen;
}

bool row_reconstructs_fully(const Dict& team_data) {
  if (!team_data.is_object()) return false;
  const Dict board = board_of(team_data);
  if (!board.is_array()) return false;
  const GameDatabase& db = GameDatabase::get();
  size_t index = 0;
  for (const Dict& slot : board) {
    if (index++ >= static_cast<size_t>(TEAM_SLOTS)) break;
    if (!slot.is_object() || slot.empty()) continue;
    const std::string_view species = text_of(slot, "species_id");
    if (!species.empty() && !db.get_species_by_id(species)) return false;
  }
  const std::string_view trainer = text_of(team_data, "trainer_id");
  if (!trainer.empty() && !db.get_trainer_by_id(trainer)) return false;
  return ids_known(team_data, "trinket_ids", false) && ids_known(team_data, "mask_trainer_choices", true);
}

std::shared_ptr<RunData> convert_dict_to_rundata(const Dict& entry, int round_num) {
  namespace limits = run_save_limits;
  // Another player's board: bounded as a whole before any field is looked at, then read through the opponent
  // form, whose reader bounds every list, text, number and creature it keeps.
  const Dict data = entry.is_object() ? bounded_copy(entry, limits::OPPONENT_DICT) : Dict::object();
  Dict form = Dict::object();
  form["save_version"] = RunData::SAVE_VERSION;
  for (const char* key : {"display_name", "trainer_id", "trinket_ids", "used_trinket_ids", "mask_trainer_choices"})
    if (const Dict* v = dict_get(data, key)) form[key] = *v;
  if (const Dict* board = dict_get(data, "board")) form["team"] = utils::sanitize_collection(*board, TEAM_SLOTS);
  if (const Dict* bb = dict_get(data, "run_blackboard"); bb && bb->is_object()) form["blackboard"] = *bb;

  std::shared_ptr<RunData> run = RunData::from_dictionary(form);
  const std::shared_ptr<RunData> fresh = RunData::create_new();
  run->run_id = fresh->run_id;
  run->seeds().current_seed = fresh->seeds().current_seed;
  run->active_set_id = fresh->active_set_id;
  run->shop_rank = fresh->shop_rank.get();
  run->pending_round_start = fresh->pending_round_start;
  run->current_round = std::max(0, round_num);
  run->current_wins = static_cast<int>(dict_ranged_whole(data, "wins", 0, 0, run->current_round));
  run->vitals().lives_lost =
      static_cast<int>(dict_ranged_whole(data, "lives_lost", 0, 0, RunData::max_snapshot_lives_lost()));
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
  team["display_name"] = display_name;
  std::shared_ptr<RunData> enemy = convert_dict_to_rundata(team, target_round);
  if (!enemy) return nullptr;
  enemy->_matched_user_id = std::string(text_of(item, "user_id"));
  enemy->_matched_opponent_mmr = dict_int(item, "mmr", -1);
  enemy->_matched_mmr_is_ranked = mmr_is_ranked;
  enemy->_matched_run_id = std::string(text_of(item, "run_id"));
  enemy->_matched_row_id = std::string(text_of(item, "id"));
  const std::string_view set_id = text_of(item, "set_id");
  if (!set_id.empty() && set_id.size() <= run_save_limits::ID_TEXT) enemy->active_set_id = std::string(set_id);
  return enemy;
}

std::shared_ptr<RunData> self_clone(const RunData* run, int target_round, const std::string& display_name) {
  if (!run || std::none_of(run->team.begin(), run->team.end(), [](const MonsterRef& m) { return m != nullptr; }))
    return nullptr;
  Dict team = team_data_of(*run);
  team["display_name"] = display_name;
  std::shared_ptr<RunData> enemy = convert_dict_to_rundata(team, target_round);
  enemy->_matched_user_id = "";
  enemy->_matched_opponent_mmr = -1;
  enemy->_matched_run_id = "";
  enemy->_matched_row_id = std::string(RunData::OWN_BOARD_ROW);
  enemy->active_set_id = run->active_set_id;
  return enemy;
}

void record_faced_opponent(RunData* run, const RunData* enemy) {
  if (!run || !enemy || enemy->_matched_user_id.empty()) return;
  const std::string& uid = enemy->_matched_user_id;
  run->record_faced_opponent_mmr(uid, enemy->_matched_opponent_mmr, enemy->current_round,
                                 enemy->_matched_mmr_is_ranked);
  if (OpponentLadder::_is_bot_id(uid)) return;
  if (std::find(run->faced_user_ids.begin(), run->faced_user_ids.end(), uid) == run->faced_user_ids.end())
    run->faced_user_ids.push_back(uid);
  if (!run->faced_run_ids.is_object()) run->faced_run_ids = Dict::object();
  Dict& runs = run->faced_run_ids[uid];
  if (!runs.is_array()) runs = Dict::array();
  runs.push_back(enemy->_matched_run_id);
}

std::string name_from_pool(const std::vector<std::string>& pool, const std::string& own) {
  std::vector<const std::string*> others;
  for (const std::string& name : pool)
    if (!name.empty() && name != own) others.push_back(&name);
  if (others.size() < DISPLAY_NAME_POOL_MIN) return "";
  return *others[static_cast<size_t>(unseeded_rng().randi_range(0, static_cast<int64_t>(others.size()) - 1))];
}

}  // namespace kelvari::online::matchmaking
