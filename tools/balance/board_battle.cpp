#include "balance/board_battle.h"

#include "game/model/creature_lists.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"

namespace kelvari::tools {

namespace {
std::vector<std::string> string_list(const Dict& d, std::string_view key) {
  std::vector<std::string> out;
  for (const Dict& v : dict_array(d, key))
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}
}  // namespace

// The run's own reader serves when the save form has installed it; otherwise
// the fields a battle needs are read here.
RunRef read_board(const Dict& d) {
  // The stored form carries trainer and trinket ids only; their passives are
  // built here, as the game does for every opponent it reads back.
  if (const auto& codec = RunData::opponent_codec(); codec.from_dictionary)
    if (RunRef run = codec.from_dictionary(d)) {
      run->_rebuild_active_passives(false);
      return run;
    }
  RunRef run = RunData::create();
  run->display_name = dict_str(d, "display_name");
  run->active_set_id = dict_str(d, "set_id", run->active_set_id);
  run->trainer_id = dict_str(d, "trainer_id", run->trainer_id);
  run->trinkets().held = string_list(d, "trinket_ids");
  run->trinkets().used = string_list(d, "used_trinket_ids");
  run->trinkets().mask_choices = string_list(d, "mask_trainer_choices");
  run->current_round = dict_int32(d, "round", 1);
  run->current_wins = dict_int32(d, "wins", 0);
  run->seeds().current_seed = dict_int(d, "seed", 0);
  run->blackboard = dict_object(d, "blackboard");
  run->team = utils::deserialize_monsters(utils::sanitize_collection(dict_array(d, "team"), RunData::TEAM_SIZE),
                                          RunData::TEAM_SIZE);
  run->bench.resize(RunData::BENCH_SIZE);
  run->_rebuild_active_passives(false);
  return run;
}

BoardBattleResult play_board_battle(RunRef side0, RunRef side1,
                                    const std::function<void(BattleSimulation&, const int& tick)>& watch) {
  auto sim = BattleSimulation::create();
  sim->initialize(std::move(side0), std::move(side1));
  BoardBattleResult result;
  if (watch) watch(*sim, result.ticks);
  sim->resolve_start_phase();
  while (!sim->data->battle_over && result.ticks < BattleSimulation::MAX_TICKS) {
    ++result.ticks;
    sim->update(BattleSimulation::TICK_DELTA);
  }
  const BattleData& d = *sim->data;
  result.over = d.battle_over;
  result.winner = d.battle_over ? sim->winner() : -1;
  result.seconds = d.time_elapsed;
  result.health[0] = d.player_health[0];
  result.health[1] = d.player_health[1];
  return result;
}

}  // namespace kelvari::tools
