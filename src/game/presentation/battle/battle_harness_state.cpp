/*
 * Runs two battles side by side: the driver's committed one, which decides the result, and a
 * watched one made for the view. enter prepares the driver, then starts run, which repeats watch
 * until the player goes on. watch and process share _ticking: watch sets it after the start phase
 * and waits, while process steps the watched battle and clears it at the end. leave and exit set
 * _leaving, after which process steps nothing and no further transition is requested.
 */
#include "game/presentation/battle/battle_harness_state.h"

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/start_effect_director.h"
#include "game/presentation/entry/placeholder_state.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "battle_screen";

TrainerRef trainer_of(const RunData* run) {
  const GameDatabase* db = GameDatabase::find();
  return db && run ? db->get_trainer_by_id(run->trainer_id) : nullptr;
}

}  // namespace

const NodeClass& BattleHarnessState::static_class() {
  static const NodeClass cls = NodeClass::define<BattleHarnessState>("BattleHarnessState", [](NodeClass&) {});
  return cls;
}

BattleHarnessState::BattleHarnessState() { set_mouse_filter(MouseFilter::IGNORE); }

BattleHarnessState::~BattleHarnessState() = default;

void BattleHarnessState::enter(const Dict&) {
  _view = add_child(BattleView::create());
  _view->simulation_paused_toggled.connect([this](bool paused) { _paused = paused; });
  RunManager* manager = RunManager::find();
  if (!manager || !manager->data()) {
    log_warning(COMPONENT, "no run to fight in; back to the title");
    leave("title", Dict{{"logged_in", true}});
    return;
  }
  _driver = std::make_unique<RoundDriver>(*manager);
  const DriverStep step = _driver->resume();
  // A resumed run can stand at the shop step without an open shop; it is opened before
  // begin_battle is called.
  if (step == DriverStep::SHOP && !_driver->shop_open()) _driver->open_shop();
  const RunRef live = _driver->run();
  if (live) {
    // Copied before begin_battle because the committed battle can change the run; watch later
    // subtracts the lives left from this value.
    _round = live->current_round;
    _wins = live->current_wins;
    _lives = live->lives();
    _endless = live->is_endless_mode;
  }
  // From the shop: the opponent search and the entry; from a saved battle: the same board again.
  if (const DriverResult r = _driver->begin_battle(false); !r.ok()) {
    log_warning(COMPONENT, "the battle did not begin (" + r.reason + "); back to the shop");
    leave("shop", Dict::object());
    return;
  }
  set_process(true);
  // Started last, when the driver holds a battle; run ties itself to this node's lifetime, so
  // nobody needs to keep the detached task.
  run().detach();
}

// Clearing _ticking ends the wait loop in watch, and _leaving keeps run from asking for another
// screen after this one has gone.
void BattleHarnessState::exit() {
  _leaving = true;
  _ticking = false;
  if (_view) _view->start_effect_director().cancel();
}

void BattleHarnessState::leave(const std::string& screen, Dict data) {
  // Only the first departure counts, so a second request cannot replace the screen already asked
  // for.
  if (_leaving) return;
  _leaving = true;
  _ticking = false;
  if (_view) _view->start_effect_director().cancel();
  request_transition(screen, std::move(data));
}

BattleFieldSetup BattleHarnessState::field_setup(bool replay) const {
  BattleFieldSetup setup;
  setup.current_round = _round;
  setup.current_wins = _wins;
  setup.current_lives = _lives;
  setup.is_replay = replay;
  for (int side = 0; side < 2; ++side) {
    // Index 0 is the player's side and 1 the opponent's; a side without run data keeps the
    // set-up's default trinket fields.
    const RunData* run = _watched ? _watched->data->run_datas[static_cast<size_t>(side)].get() : nullptr;
    if (!run) continue;
    const RunTrinkets& t = run->trinkets();
    (side == 0 ? setup.p1_trinkets : setup.p2_trinkets) = t.held;
    (side == 0 ? setup.p1_used_trinkets : setup.p2_used_trinkets) = t.used;
    (side == 0 ? setup.p1_mask_trainer_choices : setup.p2_mask_trainer_choices) = t.mask_choices;
  }
  return setup;
}

void BattleHarnessState::process(double delta) {
  GameState::process(delta);
  if (_leaving || !_driver) return;
  // The committed battle is fought alongside, a slice of each frame.
  if (_driver->step() == DriverStep::BATTLE) _driver->advance_battle_for(COMMIT_BUDGET_SECONDS);
  // The committed battle above goes on during the intro and while paused; only the watched one
  // stops. Returning before ticks_for also keeps paused frames from the clock, so no backlog is
  // played on resuming.
  if (!_ticking || !_watched || _paused) return;
  SceneTree* t = tree();
  const double real = t ? t->process_delta(Clock::REAL) : delta;
  const int ticks = _clock.ticks_for(real, t ? t->time_scale() : 1.0);
  BattleData& data = *_watched->data;
  // The cap ends a battle that never reaches battle_over, and testing both on each pass stops the
  // stepping in the middle of a frame's ticks.
  for (int i = 0; i < ticks && !data.battle_over && _watched_ticks < BattleSimulation::MAX_TICKS; ++i) {
    _watched->update(BattleSimulation::TICK_DELTA);
    ++_watched_ticks;
  }
  if (data.battle_over || _watched_ticks >= BattleSimulation::MAX_TICKS)
    _ticking = false;
  else
    _view->refresh_fast_forward_scale(data.time_elapsed);
}

Task<> BattleHarnessState::run() {
  co_await owned_by(lifetime());
  bool replay = false;
  // The first pass is no replay, so _replays counts only the extra viewings: three viewings leave
  // it at 2.
  while (co_await watch(replay)) {
    replay = true;
    ++_replays;
  }
  if (_leaving) co_return;
  if (const DriverResult r = _driver->finish_battle(); !r.ok())
    log_warning(COMPONENT, "the watched battle did not finish: " + r.reason);
  // The step is read after finish_battle, since it names the next screen; an empty name falls back
  // to the title.
  const std::string next = screen_for_step(_driver->step());
  Dict data = Dict::object();
  if (next == "run_summary") {
    const RunRef finished = _driver->run();
    data = Dict{{"run_data", finished ? finished->to_dictionary() : Dict::object()}};
  }
  leave(next.empty() ? std::string("title") : next, next.empty() ? Dict{{"logged_in", true}} : std::move(data));
}

Task<bool> BattleHarnessState::watch(bool replay) {
  co_await owned_by(lifetime());
  _watched = _driver->make_watched_battle();
  if (!_watched) {
    log_warning(COMPONENT, "no battle to watch");
    co_return false;
  }
  _clock.reset();
  _watched_ticks = 0;
  _paused = false;
  _view->connect_simulation(*_watched);
  co_await _view->setup_battle_field(_watched->data, field_setup(replay));
  _view->bind_to_data(_watched->data);
  const RunData* player = _watched->data->run_datas[0].get();
  const RunData* enemy = _watched->data->run_datas[1].get();
  if (!replay) {
    // Named first: temporaries inside a co_await's arguments are not safe with every compiler.
    const TrainerRef ours = trainer_of(player);
    const TrainerRef theirs = trainer_of(enemy);
    std::string our_name = player ? player->display_name : std::string();
    std::string their_name = _driver->battle_result().opponent_name;
    _view->setup_trainer_badges(ours, theirs);
    Task<> start = _view->play_battle_start_sequence(ours, theirs, std::move(our_name), std::move(their_name));
    co_await start;
  } else {
    co_await _view->play_monster_intro_sequence();
  }
  // The start of battle, told beat by beat; leaving the screen cancels it, and this wait with it.
  StartEffectDirector& director = _view->start_effect_director();
  director.connect_simulation(*_watched);
  Task<> start_phase = director.play_start_phase(_watched, _view);
  co_await start_phase;

  // Set only now, because the director itself steps the simulation in the start phase and process
  // must not step it as well.
  _ticking = true;
  SceneTree* t = tree();
  while (_ticking && t) co_await wait_frames(*t, 1);
  co_await wait_seconds(END_SEQUENCE_DELAY);
  // The end shows what the rules made of the battle: fight the rest of the committed one now.
  while (_driver->step() == DriverStep::BATTLE) _driver->advance_battle(BattleSimulation::MAX_TICKS);
  BattleEndContext context;
  context.is_victory = _driver->battle_result().won;
  context.current_wins = _wins;
  context.current_lives = _lives;
  context.is_endless = _endless;
  const RunRef after = _driver->run();
  // From 5 lives to 3 gives 2; a run that gained lives gives 0 and not a negative loss. When a
  // lost battle leaves no run to compare, the round's own loss is used instead.
  context.lives_to_lose = after ? std::max(0, _lives - after->lives()) : 0;
  if (!context.is_victory && context.lives_to_lose == 0 && !after)
    context.lives_to_lose = RunData::lives_loss_for_round(_round);
  co_return co_await _view->play_battle_end_sequence(context);
}

}  // namespace kelvari
