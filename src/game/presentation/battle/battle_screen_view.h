#pragma once
// What the battle screen asks of the battle it shows, and nothing more: the
// set-up and bindings of a watched simulation, the intro, the start phase told
// beat by beat, the fast-forward that follows the battle's time, and the end
// sequence that answers whether the player wants to watch again. The game's
// BattleView (with its start effect director) answers through
// `battle_view_port`; the screen's headless tests answer with a recording double.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/battle/battle_data.h"
#include "game/battle/battle_simulation.h"
#include "game/presentation/battle/battle_view.h"
#include "game/records/trainer_record.h"

namespace kelvari {

class BattleScreenView {
 public:
  virtual ~BattleScreenView() = default;

  // The player paused (true) or went on (false).
  Signal<bool> simulation_paused_toggled;

  // The simulation's status ticks, trinket lists and grants to the view; its
  // relay beats and knockout trails to the start effect director.
  virtual void connect_simulation(BattleSimulation& sim) = 0;
  virtual Task<> setup_battle_field(BattleDataRef data, BattleFieldSetup setup) = 0;
  virtual void bind_to_data(const BattleDataRef& data) = 0;
  virtual void setup_trainer_badges(const TrainerRef& player_trainer, const TrainerRef& enemy_trainer) = 0;
  virtual Task<> play_battle_start_sequence(TrainerRef player_trainer, TrainerRef enemy_trainer,
                                            std::string player_name, std::string enemy_name) = 0;
  virtual Task<> play_monster_intro_sequence() = 0;
  // Steps the simulation's start phase beat by beat, telling each.
  virtual Task<> play_start_phase(BattleSimulationRef sim) = 0;
  virtual void refresh_fast_forward_scale(double battle_time) = 0;
  // True when the player asked to watch the battle again.
  virtual Task<bool> play_battle_end_sequence(BattleEndContext context) = 0;
  // Stops a start phase being told (the screen is left).
  virtual void cancel_start_phase() = 0;
  // The game's view behind this, for pictures and the play-through kit; null for a double.
  virtual BattleView* battle_view() const { return nullptr; }
};

// The game's view as the battle screen sees it; `view` outlives the port.
std::unique_ptr<BattleScreenView> battle_view_port(BattleView& view);

}  // namespace kelvari
