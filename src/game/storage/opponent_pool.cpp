/*
 * Turns runs into flat pool rows, turns rows back into opponent runs and draws the row a player
 * meets. flat_row adds the row's own fields to team_fields, and opponent_from_row reads those team
 * keys again, so a key renamed on one side must be renamed on the other. pick_row returns an index
 * into the rows it was given, and that row is what opponent_from_row and note_match take.
 * Randomness comes from the caller's generator, so a result depends on its state as well as on the
 * rows.
 */
#include "game/storage/opponent_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "game/model/creature_lists.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::pool {

namespace {

Dict string_list(const std::vector<std::string>& values) {
  Dict out = Dict::array();
  for (const std::string& v : values) out.push_back(v);
  return out;
}

// Entries that are not text are skipped: ["a", 3, "b"] gives "a" and "b".
std::vector<std::string> read_strings(const Dict& row, std::string_view key) {
  std::vector<std::string> out;
  const Dict list = dict_array(row, key);
  for (const Dict& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The pool must not be empty, because the last index is its size minus one: three entries draw
// from 0 to 2, while none would ask for 0 to -1.
size_t draw(const std::vector<size_t>& pool, Pcg32& rng) {
  return pool[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(pool.size()) - 1))];
}

}  // namespace

// Searching backwards from position 0 can match only at the start, so "bot_7" is a bot and
// "my_bot_7" is not.
bool is_bot_id(const std::string& user_id) { return user_id.rfind(BOT_PREFIX, 0) == 0; }

Dict team_fields(const RunData& run, bool with_wins) {
  Dict out = Dict::object();
  out["trainer_id"] = run.trainer_id;
  out["trinket_ids"] = string_list(run.trinkets().held);
  out["used_trinket_ids"] = string_list(run.trinkets().used);
  out["mask_trainer_choices"] = string_list(run.trinkets().mask_choices);
  out["run_blackboard"] = run.blackboard.is_object() ? run.blackboard : Dict::object();
  if (with_wins) out["wins"] = run.current_wins;
  out["lives_lost"] = run.vitals().lives_lost;
  // The resize works on a copy, so the run's own team keeps its length. A team of four gains two
  // empty slots here, which keeps the board at six entries.
  MonsterList slots = run.team;
  slots.resize(TEAM_SLOTS);
  out["board"] = utils::serialize_monsters(slots);
  return out;
}

Dict flat_row(const RunData& run, const std::string& user_id, int mmr, const std::string& rank_tier, bool with_wins) {
  Dict row = Dict::object();
  row["user_id"] = user_id;
  row["mmr"] = mmr;
  row["ranked"] = run.is_ranked;
  // The "or" binds tighter than the choice, so a bot gets "bronze" whatever tier was passed in.
  row["rank_tier"] = is_bot_id(user_id) || rank_tier.empty() ? "bronze" : rank_tier;
  row["round"] = run.current_round;
  row["is_endless"] = run.is_endless_mode;
  const Dict team = team_fields(run, with_wins);
  // Team keys are copied last and would overwrite a row field of the same name, so a new key in
  // team_fields must differ from those set above.
  for (const auto& [key, value] : team.items()) row[key] = value;
  return row;
}

std::shared_ptr<RunData> opponent_from_row(const Dict& row, int round, const ConvertOptions& options) {
  std::shared_ptr<RunData> run = RunData::create_new();
  run->current_round = round;
  // Wins cannot exceed the round: for round 5 a stored 9 becomes 5 and a stored -2 becomes 0. The
  // inner max keeps the upper bound from falling below 0 for a negative round, which std::clamp
  // does not allow.
  run->current_wins = static_cast<int>(std::clamp<int64_t>(dict_int(row, "wins"), 0, std::max(0, round)));
  run->vitals().lives_lost =
      static_cast<int>(std::clamp<int64_t>(dict_int(row, "lives_lost"), 0, RunData::max_snapshot_lives_lost()));
  run->trainer_id = dict_str(row, "trainer_id", DEFAULT_TRAINER);
  run->trinkets().held = read_strings(row, "trinket_ids");
  run->trinkets().used = read_strings(row, "used_trinket_ids");
  run->trinkets().mask_choices = read_strings(row, "mask_trainer_choices");
  if (options.read_display_name) run->display_name = dict_str(row, "display_name");
  if (const Dict* bb = dict_get(row, "run_blackboard"); bb && bb->is_object()) run->blackboard = *bb;

  const Dict* board = dict_get(row, "board");
  Dict entries = Dict::array();
  if (board && options.slot_keyed_board)
    entries = utils::sanitize_collection(*board, TEAM_SLOTS);
  else if (board && board->is_array())
    entries = *board;
  const MonsterList creatures = utils::deserialize_monsters(entries, options.slot_keyed_board ? TEAM_SLOTS : -1);
  // The team has six slots whatever the board held: missing creatures stay null and any beyond the
  // sixth are left out.
  run->team.assign(TEAM_SLOTS, nullptr);
  for (size_t i = 0; i < creatures.size() && i < static_cast<size_t>(TEAM_SLOTS); ++i) run->team[i] = creatures[i];
  // Equipping comes after the trinkets, blackboard and team are in place, and it gets a copy of
  // the id, so writing to the run's field cannot change the argument.
  const std::string trainer = run->trainer_id;
  run->equip_trainer(trainer);
  return run;
}

void note_match(const Dict& row, RunData& opponent, RunData* player_run) {
  opponent._matched_opponent_mmr = dict_int(row, "mmr", -1);
  opponent._matched_mmr_is_ranked = dict_bool(row, "ranked", false);
  const std::string user_id = dict_str(row, "user_id");
  // The opponent's current_round is recorded too, so it must be set before this call. Without a
  // user id the opponent still gets its match fields, but nothing is recorded on the player's run.
  if (player_run && !user_id.empty())
    player_run->record_faced_opponent_mmr(user_id, opponent._matched_opponent_mmr, opponent.current_round,
                                          opponent._matched_mmr_is_ranked);
}

double casual_bot_chance(int won_runs) {
  switch (won_runs) {
    case 0:
      return 0.3;
    case 1:
      return 0.2;
    case 2:
      return 0.1;
    default:
      return won_runs < 0 ? 0.3 : 0.0;
  }
}

std::optional<size_t> pick_row(const std::vector<Dict>& rows, const PickInputs& in, const PickRules& rules,
                               Pcg32& rng) {
  const auto say = [&rules](std::string_view component, std::string_view text) {
    if (rules.log_steps) log_line(LogLevel::INFO, component, text);
  };
  // These hold indices into rows, not copies, and a row lands in at most one of the five.
  std::vector<size_t> ranked_bots, ranked_masters, ranked_others, casual_bots, casual_humans;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Dict& row = rows[i];
    const std::string user_id = dict_str(row, "user_id");
    const bool bot = is_bot_id(user_id);
    if (rules.skip_own_rows && !bot && user_id == in.player_id) continue;
    // A human ranked row without a rank_tier counts as bronze and so joins the non-masters.
    if (dict_bool(row, "ranked", false)) {
      if (bot)
        ranked_bots.push_back(i);
      else if (dict_str(row, "rank_tier", "bronze") == "master")
        ranked_masters.push_back(i);
      else
        ranked_others.push_back(i);
    } else {
      (bot ? casual_bots : casual_humans).push_back(i);
    }
  }
  const auto mmr_of = [&rows](size_t i) { return dict_int(rows[i], "mmr", 1000); };

  if (in.ranked) {
    const std::vector<size_t>& same = in.player_is_master ? ranked_masters : ranked_others;
    const std::vector<size_t>& other = in.player_is_master ? ranked_others : ranked_masters;
    // The windows widen until one holds somebody. For a player at 1200 with rows at 1450 and 1900,
    // 200 finds nobody, 500 finds only the first, and the row 700 away is not considered.
    for (int window : MMR_WINDOWS) {
      std::vector<size_t> near;
      for (size_t i : same)
        if (std::llabs(mmr_of(i) - in.player_mmr) <= window) near.push_back(i);
      if (!near.empty()) return draw(near, rng);
    }
    if (!same.empty()) {
      say("Matchmaking (Ranked)", "No window match, picking any same-tier human.");
      return draw(same, rng);
    }
    if (!other.empty()) {
      say("Matchmaking (Ranked)", "No same-tier opponents, dropping master/non-master constraint.");
      return draw(other, rng);
    }
    if (!ranked_bots.empty()) {
      say("Matchmaking (Ranked)", "No humans found. Falling back to bot...");
      return draw(ranked_bots, rng);
    }
  } else {
    if (rules.casual_bot_roll) {
      const double chance = casual_bot_chance(in.won_runs);
      // The roll comes before the test for bots, so the generator advances even when there are
      // none or the chance is 0. Swapping the two would change later draws for the same seed.
      if (rng.randf() < chance && !casual_bots.empty()) {
        char text[80];
        std::snprintf(text, sizeof text, "Bot match triggered (Chance: %.2f)", chance);
        say("Matchmaking (Casual)", text);
        return draw(casual_bots, rng);
      }
    }
    std::vector<size_t> lower;
    for (size_t i : casual_humans)
      if (mmr_of(i) <= in.player_mmr) lower.push_back(i);
    if (!lower.empty()) return draw(lower, rng);
    if (!casual_humans.empty()) {
      say("Matchmaking (Casual)", "No lower-MMR match, widening to any casual human.");
      return draw(casual_humans, rng);
    }
    // No tier or MMR filter applies here: masters and the others go into one list with equal
    // weight for each row.
    std::vector<size_t> ranked_humans = ranked_masters;
    ranked_humans.insert(ranked_humans.end(), ranked_others.begin(), ranked_others.end());
    if (!ranked_humans.empty()) {
      say("Matchmaking (Casual)", "No casual teams, falling back to ranked humans.");
      return draw(ranked_humans, rng);
    }
    if (!casual_bots.empty()) {
      say("Matchmaking (Casual)", "No humans found. Falling back to bot...");
      return draw(casual_bots, rng);
    }
    if (!ranked_bots.empty()) return draw(ranked_bots, rng);
  }
  // A ranked player offered nothing but casual rows gets here too, because the ranked branch does
  // not look at the casual pools.
  if (rules.emergency_list && !rows.empty()) {
    say("Matchmaking", "No other players found. Falling back to ghost clones (self)...");
    std::vector<size_t> all(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) all[i] = i;
    return draw(all, rng);
  }
  return std::nullopt;
}

}  // namespace kelvari::pool
