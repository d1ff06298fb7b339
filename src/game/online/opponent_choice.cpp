/*
 * Weighs candidate boards by how hard they counter the player's team, draws one, and keeps the
 * run's record of whom it has faced. The draw runs from exposure_of through counter_penalty to
 * pick_candidate, where a higher penalty means a smaller weight but not exclusion. A separate
 * check tells whether a row's team data names content that the game database knows. The ids that
 * record_faced_opponent writes are what OpponentLadder's rematch filters read in later rounds, so
 * both sides must agree on their shape.
 */
#include "game/online/opponent_choice.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/model/monster_instance.h"
#include "game/online/opponent_ladder.h"
#include "game/run/run_data.h"

namespace kelvari::online::matchmaking {

namespace {

constexpr std::string_view COMPONENT = "";  // the lines name themselves

// The view points into the row's own string, so it is valid only while that row lives unchanged. A
// missing key and a value of another type both come back as empty text.
std::string_view text_of(const Dict& row, std::string_view key) {
  const Dict* v = dict_get(row, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

// One static object, so team_data_field can return a reference that outlives the call even when
// the row has no team data.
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

// A missing or non-array list passes, since it names nothing; a single entry that is not a string
// fails the whole list.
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

// The two counts are independent: a tier-1 creature with an ongoing ability raises both.
Exposure exposure_of(const RunData& run) {
  Exposure out;
  for (const MonsterRef& m : run.team) {
    if (!m) continue;
    if (m->data && m->data->tier == 1) ++out.commons;
    if (m->ability_instance && m->ability_instance->has_ongoing_update()) ++out.ongoing;
  }
  return out;
}

// Penalties add up over the board's slots. A shiny dirgefin against three commons costs 8 + 0.75 *
// 2 + 1 = 10.5; a level 4 reapra costs 5.5 whatever the player fields.
double counter_penalty(const Dict& row, const Exposure& exposure) {
  double penalty = 0.0;
  for (const Dict& slot : board_of(team_data_field(row))) {
    if (!slot.is_object()) continue;
    const std::string_view species = text_of(slot, "species_id");
    const bool shiny = dict_bool(slot, "is_shiny", false);
    if (species == "dirgefin") {
      // Without this guard a team with no commons would still be charged the base, less one extra
      // step.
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

// An empty list also answers 0, so the caller must check that there is a candidate before indexing
// with the result.
size_t pick_candidate(const std::vector<const Dict*>& items, const RunData* run) {
  if (items.size() <= 1 || !run) return 0;
  const Exposure exposure = exposure_of(*run);
  std::vector<double> penalties;
  std::vector<double> weights;
  double total = 0.0;
  for (const Dict* item : items) {
    const double p = item ? counter_penalty(*item, exposure) : 0.0;
    penalties.push_back(p);
    // The weight stays above zero, so a strong counter can still be drawn. With penalties 0 and 8
    // the weights are 1 and 1/9, and the first is taken nine times in ten.
    weights.push_back(1.0 / (1.0 + p * COUNTER_AVOIDANCE));
    total += weights.back();
  }
  Pcg32 rng = run->pick_rng(run->current_round, "candidate");
  double roll = rng.randf() * total;
  // Rounding can leave the roll a hair above zero after the last subtraction; the last candidate
  // then takes it.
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
    // Empty slots and slots without a species id name nothing unknown, so they do not fail the
    // row.
    if (!slot.is_object() || slot.empty()) continue;
    const std::string_view species = text_of(slot, "species_id");
    if (!species.empty() && !db.get_species_by_id(species)) return false;
  }
  const std::string_view trainer = text_of(team_data, "trainer_id");
  if (!trainer.empty() && !db.get_trainer_by_id(trainer)) return false;
  return ids_known(team_data, "trinket_ids", false) && ids_known(team_data, "mask_trainer_choices", true);
}

// An enemy with no matched user id leaves the run untouched. The MMR sample is written before the
// bot test, so bots are sampled but do not enter the rematch lists.
void record_faced_opponent(RunData* run, const RunData* enemy) {
  if (!run || !enemy || enemy->_matched_user_id.empty()) return;
  const std::string& uid = enemy->_matched_user_id;
  run->record_faced_opponent_mmr(uid, enemy->_matched_opponent_mmr, enemy->current_round,
                                 enemy->_matched_mmr_is_ranked);
  if (OpponentLadder::_is_bot_id(uid)) return;
  if (std::find(run->faced_user_ids.begin(), run->faced_user_ids.end(), uid) == run->faced_user_ids.end())
    run->faced_user_ids.push_back(uid);
  if (!run->faced_run_ids.is_object()) run->faced_run_ids = Dict::object();
  // The user id is listed once, but a run id is added for each match, even an empty one. The
  // list's length is thus the number of meetings that the ladder compares with
  // MAX_MATCHES_PER_PLAYER.
  Dict& runs = run->faced_run_ids[uid];
  if (!runs.is_array()) runs = Dict::array();
  runs.push_back(enemy->_matched_run_id);
}

std::string name_from_pool(const std::vector<std::string>& pool, const std::string& own) {
  std::vector<const std::string*> others;
  for (const std::string& name : pool)
    if (!name.empty() && name != own) others.push_back(&name);
  // Repeated names in the pool count separately, both towards this minimum and in the odds of the
  // draw.
  if (others.size() < DISPLAY_NAME_POOL_MIN) return "";
  return *others[static_cast<size_t>(unseeded_rng().randi_range(0, static_cast<int64_t>(others.size()) - 1))];
}

}  // namespace kelvari::online::matchmaking
