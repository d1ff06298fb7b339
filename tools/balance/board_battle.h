#pragma once
// Battles between saved boards, shared by the battle and balance commands:
// the opponent dictionary form read back into a run, and a committed battle
// of two such runs played to its end.

#include <functional>

#include "engine/core/dict.h"
#include "game/battle/battle_simulation.h"
#include "game/run/run_data.h"

namespace kelvari::tools {

// A run from the opponent dictionary form ("team", "seed", "trinket_ids", ...).
RunRef read_board(const Dict& board);

struct BoardBattleResult {
  bool over = false;
  int winner = -1;  // 0 or 1 once over
  int ticks = 0;
  double seconds = 0.0;
  double health[2] = {0.0, 0.0};
};

// Plays the committed battle of side0 (team 0) against side1 until it ends or
// runs out of ticks. `watch`, when given, is called once the simulation is set
// up and before its start phase, with the tick counter that the loop advances,
// so a caller can follow casts and knockouts as they happen.
BoardBattleResult play_board_battle(RunRef side0, RunRef side1,
                                    const std::function<void(BattleSimulation&, const int& tick)>& watch = {});

}  // namespace kelvari::tools
