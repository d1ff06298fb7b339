#pragma once
// BattleState: the battle screen. It fights the round's battle twice from the
// same boards and seed. The committed battle runs headless through the round
// driver, in slices of at most GHOST_FRAME_BUDGET_SECONDS of each frame, and
// its result alone is committed to the run, once per entry. The watched battle
// is a fresh simulation of the same boards, stepped in ticks of 1/30 s of the
// (fast-forwarded) frame time, at most five a frame with the rest carried on,
// and shown by the battle view; it can be watched again after its end.
//
// Entry data: "opponent_data" and "is_resume" name the battle the shop (or the
// title's continue) entered through its own driver: the weakened opponent is
// stored in the run and saved by then, so this screen takes it up as the
// driver's stored battle, never weakening or saving it again. From a run still
// at the shop (the development start) the driver searches and enters here.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/battle/battle_simulation.h"
#include "game/presentation/battle/battle_screen_view.h"
#include "game/presentation/battle/battle_tick_clock.h"
#include "game/presentation/entry/game_state.h"

namespace kelvari {

class RoundDriver;

class BattleState : public GameState {
  KELVARI_NODE(BattleState, GameState)

 public:
  static constexpr int MAX_TICKS_PER_FRAME = TickClock::MAX_TICKS_PER_FRAME;
  // Wall time the committed battle may take of a frame.
  static constexpr double GHOST_FRAME_BUDGET_SECONDS = 0.003;
  // Game seconds between the watched battle's end and the end sequence.
  static constexpr double END_SEQUENCE_DELAY = 0.3;
  // Shown for a trainer id the content does not know.
  static constexpr const char* FALLBACK_TRAINER_ID = "youngster_f";
  static constexpr const char* COMPONENT = "battle_screen";

  BattleState();
  ~BattleState() override;

  // Set before enter: makes the view the screen talks to (the tests' double);
  // unset, the game's BattleView is added as a child.
  std::function<std::unique_ptr<BattleScreenView>(BattleState&)> make_view{};
  // Set before enter: the clock the committed battle's slices keep to
  // (seconds); unset, the wall clock.
  std::function<double()> ghost_clock{};

  void enter(const Dict& data) override;
  void exit() override;

  // Emitted once the committed battle's result is in the run.
  Signal<> ghost_committed;

  BattleScreenView* screen_view() const { return _port.get(); }
  BattleView* view() const { return _port ? _port->battle_view() : nullptr; }
  RoundDriver* driver() const { return _driver.get(); }
  const BattleSimulationRef& watched() const { return _watched; }
  // The watched battle is being stepped (after its start phase, until it ends).
  bool is_battle_active() const { return _active; }
  bool committed() const { return _committed; }
  int watched_ticks() const { return _watched_ticks; }
  // Visual ticks of the last frame that stepped the watched battle.
  int last_frame_ticks() const { return _last_frame_ticks; }
  int replays() const { return _replays; }
  // Watched battles whose end differed from the committed one (never, unless a fault).
  int divergences() const { return _divergences; }
  // The names the intro was given.
  const std::string& player_name() const { return _names[0]; }
  const std::string& enemy_name() const { return _names[1]; }

 protected:
  void process(double delta) override;

 private:
  struct Standing {
    int round = 1;
    int wins = 0;
    int lives = 0;
    bool endless = false;
  };

  Task<> run();
  Task<> run_ghost();
  // Sets up one watched battle and plays its intro (not on a replay) and start phase.
  Task<> watch(bool replay);
  Task<> on_watched_end(int winner, Standing before);
  void choose_names(const TrainerRef& ours, const TrainerRef& theirs);
  BattleFieldSetup field_setup(const Standing& before, bool replay) const;
  void compare_with_commit(int winner);
  void leave(const std::string& screen, Dict data);
  double frame_seconds(double delta) const;

  std::unique_ptr<BattleScreenView> _port;
  std::unique_ptr<RoundDriver> _driver;
  BattleSimulationRef _watched;
  TickClock _clock;
  ScopedConnection _paused_relay;
  ScopedConnection _ended;
  bool _active = false;
  bool _paused = false;
  bool _leaving = false;
  bool _committed = false;
  bool _ended_once = false;  // of the watched battle now shown
  int _watched_ticks = 0;
  int _last_frame_ticks = 0;
  int _replays = 0;
  int _divergences = 0;
  std::string _names[2];
};

}  // namespace kelvari
