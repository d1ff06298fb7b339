/*
 * Answers the battle screen's calls by passing them to a BattleView or to the start effect
 * director that the view holds. The port keeps only a reference to the view and one connection,
 * which carries the view's pause signal on to the port's own.
 */
#include "game/presentation/battle/battle_screen_view.h"

#include "game/presentation/battle/start_effect_director.h"

namespace kelvari {

namespace {

class BattleViewPort final : public BattleScreenView {
 public:
  explicit BattleViewPort(BattleView& view) : _view(view) {
    _paused = _view.simulation_paused_toggled.connect([this](bool on) { simulation_paused_toggled.emit(on); });
  }

  void connect_simulation(BattleSimulation& sim) override {
    _view.connect_simulation(sim);
    // View and director must both hear the same simulation, so one call connects them before
    // play_start_phase steps it.
    _view.start_effect_director().connect_simulation(sim);
  }
  // Returns the view's task directly and is no coroutine itself, so the arguments move on and
  // nothing waits in the port.
  Task<> setup_battle_field(BattleDataRef data, BattleFieldSetup setup) override {
    return _view.setup_battle_field(std::move(data), std::move(setup));
  }
  void bind_to_data(const BattleDataRef& data) override { _view.bind_to_data(data); }
  void setup_trainer_badges(const TrainerRef& player_trainer, const TrainerRef& enemy_trainer) override {
    _view.setup_trainer_badges(player_trainer, enemy_trainer);
  }
  Task<> play_battle_start_sequence(TrainerRef player_trainer, TrainerRef enemy_trainer, std::string player_name,
                                    std::string enemy_name) override {
    return _view.play_battle_start_sequence(std::move(player_trainer), std::move(enemy_trainer),
                                            std::move(player_name), std::move(enemy_name));
  }
  Task<> play_monster_intro_sequence() override { return _view.play_monster_intro_sequence(); }
  Task<> play_start_phase(BattleSimulationRef sim) override {
    return _view.start_effect_director().play_start_phase(std::move(sim), &_view);
  }
  void refresh_fast_forward_scale(double battle_time) override { _view.refresh_fast_forward_scale(battle_time); }
  Task<bool> play_battle_end_sequence(BattleEndContext context) override {
    return _view.play_battle_end_sequence(context);
  }
  void cancel_start_phase() override { _view.start_effect_director().cancel(); }
  BattleView* battle_view() const override { return &_view; }

 private:
  BattleView& _view;
  // As a member of the derived class, it is destroyed before the base's signal that its handler
  // emits.
  ScopedConnection _paused;
};

}  // namespace

std::unique_ptr<BattleScreenView> battle_view_port(BattleView& view) { return std::make_unique<BattleViewPort>(view); }

}  // namespace kelvari
