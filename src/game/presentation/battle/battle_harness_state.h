#pragma once
// The battle screen as the game shows it until the battle's own screen state
// takes over: the round driver's committed battle fought in slices of each
// frame, the watched battle the driver makes of the same boards shown by a
// BattleView in ticks of 1/30 s of the scaled frame time (at most five a
// frame), the end sequence 0.3 s after the watched battle ends, then the
// player's choice: watch it again, or go on to the screen the rules chose.
// The development start (--screen battle) and the play-through kit drive it.

#include <memory>
#include <string>

#include "engine/core/task.h"
#include "game/battle/battle_simulation.h"
#include "game/presentation/battle/battle_tick_clock.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class RoundDriver;

class BattleHarnessState : public GameState {
  KELVARI_NODE(BattleHarnessState, GameState)

 public:
  // Seconds of game time between the watched battle's end and the end sequence.
  static constexpr double END_SEQUENCE_DELAY = 0.3;
  // Wall time the committed battle may take of a frame.
  static constexpr double COMMIT_BUDGET_SECONDS = 0.002;

  BattleHarnessState();
  ~BattleHarnessState() override;

  void enter(const Dict& data) override;
  void exit() override;

  BattleView* view() const { return _view; }
  RoundDriver* driver() const { return _driver.get(); }
  const BattleSimulationRef& watched() const { return _watched; }
  // The watched battle is being stepped (after its start phase, until it ends).
  bool ticking() const { return _ticking; }
  int watched_ticks() const { return _watched_ticks; }
  int replays() const { return _replays; }

 protected:
  void process(double delta) override;

 private:
  Task<> run();
  // Shows one watched battle from its set-up to the player's choice; true to watch again.
  Task<bool> watch(bool replay);
  BattleFieldSetup field_setup(bool replay) const;
  void leave(const std::string& screen, Dict data);

  BattleView* _view = nullptr;
  std::unique_ptr<RoundDriver> _driver;
  BattleSimulationRef _watched;
  TickClock _clock;
  bool _ticking = false;
  bool _paused = false;
  bool _leaving = false;
  int _watched_ticks = 0;
  int _replays = 0;
  // The player's standing as the battle was entered, for the set-up and the end.
  int _round = 1;
  int _wins = 0;
  int _lives = 0;
  bool _endless = false;
};

}  // namespace kelvari
