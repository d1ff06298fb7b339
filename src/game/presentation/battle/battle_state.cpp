/*
 * Runs the battle screen as two coroutines over one RoundDriver: run_ghost steps the driver's
 * battle to its result, while watch builds a separate simulation that process ticks for the view.
 * The two meet in on_watched_end, which waits for _committed before it compares the results and
 * asks the driver for the next screen. Four flags hold this together: _active gates ticking,
 * _ended_once lets one ending through per watched battle, _committed marks the result as ready,
 * and _leaving stops late steps once the screen is going.
 */
#include "game/presentation/battle/battle_state.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "game/database/game_database.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/entry/placeholder_state.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

// A null run or an unknown trainer id falls through to the fallback trainer. The result is still
// null without a database, so choose_names tests it.
TrainerRef trainer_of(const RunData* run) {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return nullptr;
  TrainerRef trainer = run ? db->get_trainer_by_id(run->trainer_id) : nullptr;
  return trainer ? trainer : db->get_trainer_by_id(BattleState::FALLBACK_TRAINER_ID);
}

const RunData* side_of(const BattleSimulationRef& sim, int side) {
  return sim ? sim->data->run_datas[static_cast<size_t>(side)].get() : nullptr;
}

}  // namespace

const NodeClass& BattleState::static_class() {
  static const NodeClass cls = NodeClass::define<BattleState>("BattleState", [](NodeClass&) {});
  return cls;
}

BattleState::BattleState() { set_mouse_filter(MouseFilter::IGNORE); }

// The relay is connected to a signal the port owns, so it is dropped before the port is destroyed.
BattleState::~BattleState() {
  // The port listens to the view, a child that goes with this node.
  _paused_relay = {};
  _port.reset();
}

// The entry data is not read: the run in RunManager decides what is fought. After the first early
// exit _driver is still null, so driver() can return null.
void BattleState::enter(const Dict&) {
  if (make_view) {
    _port = make_view(*this);
  } else {
    BattleView* view = add_child(BattleView::create());
    _port = battle_view_port(*view);
  }
  _paused_relay = _port->simulation_paused_toggled.connect([this](bool paused) { _paused = paused; });
  RunManager* manager = RunManager::find();
  if (!manager || !manager->data()) {
    log_warning(COMPONENT, "no run to fight in; back to the title");
    leave("title", Dict{{"logged_in", true}});
    return;
  }
  RoundDriverOptions options;
  options.clock = ghost_clock;
  _driver = std::make_unique<RoundDriver>(*manager, options);
  // The shop (or the title's continue) entered the battle and stored its
  // board: the driver takes that board up as it stands.
  const DriverStep step = _driver->resume();
  if (step == DriverStep::SHOP && !_driver->shop_open()) _driver->open_shop();
  if (const DriverResult r = _driver->begin_battle(false); !r.ok()) {
    log_warning(COMPONENT, "the battle did not begin (" + r.reason + "); back to the shop");
    leave("shop", Dict::object());
    return;
  }
  set_process(true);
  run().detach();
}

// Setting _leaving here covers a transition that did not come through leave: coroutines that wake
// later see it and stop before they request another screen.
void BattleState::exit() {
  _leaving = true;
  _active = false;
  if (effects::EffectsManager* fx = effects::EffectsManager::find()) fx->clear_trinket_grants();
  if (_port) _port->cancel_start_phase();
}

void BattleState::leave(const std::string& screen, Dict data) {
  // The first request wins. A later one, or one made after exit, is dropped, so two endings cannot
  // ask for two transitions.
  if (_leaving) return;
  _leaving = true;
  _active = false;
  if (_port) _port->cancel_start_phase();
  request_transition(screen, std::move(data));
}

double BattleState::frame_seconds(double delta) const {
  // Fast-forward speeds up the game clock: more of it gathers each frame.
  const SceneTree* t = tree();
  // The time scale is applied here, which is why process passes 1.0 as the clock's own scale;
  // scaling in both places would square the speed-up. A frame of 1/60 s at scale 2 gives 1/30 s,
  // one tick.
  return t ? t->process_delta(Clock::REAL) * t->time_scale() : delta;
}

Task<> BattleState::run() {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  if (t) co_await wait_frames(*t, 1);
  // Detached, so the intro plays while the committed battle is worked out in slices.
  watch(false).detach();
  if (t) co_await wait_frames(*t, 1);
  co_await run_ghost();
}

Task<> BattleState::run_ghost() {
  co_await owned_by(lifetime());
  SceneTree* t = tree();
  while (!_leaving && _driver->step() == DriverStep::BATTLE) {
    _driver->advance_battle_for(GHOST_FRAME_BUDGET_SECONDS);
    if (_driver->step() != DriverStep::BATTLE || !t) break;
    co_await wait_frames(*t, 1);
  }
  if (_leaving || _committed || _driver->step() != DriverStep::BATTLE_OVER) co_return;
  // The flag is set before the signal goes out. on_watched_end tests the flag first and waits for
  // the signal only while it is false, so a result that is ready early is not missed.
  _committed = true;
  ghost_committed.emit();
}

BattleFieldSetup BattleState::field_setup(const Standing& before, bool replay) const {
  BattleFieldSetup setup;
  setup.current_round = before.round;
  setup.current_wins = before.wins;
  setup.current_lives = before.lives;
  setup.is_replay = replay;
  for (int side = 0; side < 2; ++side) {
    const RunData* run = side_of(_watched, side);
    if (!run) continue;
    const RunTrinkets& t = run->trinkets();
    (side == 0 ? setup.p1_trinkets : setup.p2_trinkets) = t.held;
    (side == 0 ? setup.p1_used_trinkets : setup.p2_used_trinkets) = t.used;
    (side == 0 ? setup.p1_mask_trainer_choices : setup.p2_mask_trainer_choices) = t.mask_choices;
  }
  return setup;
}

// Trainer names are the starting point, and player names replace them only when hiding is off and
// the local profile has a name. Without such a profile the enemy keeps its trainer name too, even
// if its run carries a display name.
void BattleState::choose_names(const TrainerRef& ours, const TrainerRef& theirs) {
  _names[0] = ours ? ours->name() : std::string();
  _names[1] = theirs ? theirs->name() : std::string();
  const SettingsManager* settings = SettingsManager::find();
  if (settings && settings->is_hide_usernames_enabled()) return;
  const std::optional<ProfileSummary> profile = registered_profile();
  if (!profile || profile->display_name.empty()) return;
  // Names are what players typed: the view shows them cleaned, as plain text.
  _names[0] = profile->display_name;
  const RunData* enemy = side_of(_watched, 1);
  if (enemy && !enemy->display_name.empty()) _names[1] = enemy->display_name;
}

Task<> BattleState::watch(bool replay) {
  co_await owned_by(lifetime());
  _watched = _driver->make_watched_battle();
  if (!_watched) {
    log_warning(COMPONENT, "no battle to watch");
    co_return;
  }
  // A replay passes here again, so the tick state starts over with it. Carry left from the last
  // battle would otherwise give the new one early ticks.
  _active = false;
  _ended_once = false;
  _clock.reset();
  _watched_ticks = 0;
  const RunData* player = side_of(_watched, 0);
  const RunData* enemy = side_of(_watched, 1);
  // The standing before this battle: a replay shows the same.
  Standing before;
  if (player) before = {player->current_round, player->current_wins, player->lives(), player->is_endless_mode};
  // The view is connected before the field is set up and bound to the data after it. _active stays
  // false throughout, so process runs no tick until the start phase is over.
  _port->connect_simulation(*_watched);
  co_await _port->setup_battle_field(_watched->data, field_setup(before, replay));
  _port->bind_to_data(_watched->data);
  // The standing is captured by value, because the handler can run after this coroutine has
  // finished. _ended_once keeps this signal and the tick cap in process from both ending the same
  // battle.
  _ended = _watched->data->battle_ended.connect([this, before](int winner) {
    if (_ended_once) return;
    _ended_once = true;
    on_watched_end(winner, before).detach();
  });
  // Named first: temporaries inside a co_await's arguments are not safe with every compiler.
  const TrainerRef ours = trainer_of(player);
  const TrainerRef theirs = trainer_of(enemy);
  _port->setup_trainer_badges(ours, theirs);
  if (replay) {
    co_await _port->play_monster_intro_sequence();
  } else {
    choose_names(ours, theirs);
    std::string our_name = _names[0];
    std::string their_name = _names[1];
    Task<> intro = _port->play_battle_start_sequence(ours, theirs, std::move(our_name), std::move(their_name));
    co_await intro;
    SignalBus* bus = SignalBus::find();
    // The first battle's tutorial may ask the start to wait for its messages.
    if (bus && bus->emit_battle_entered()) co_await bus->tutorial_sequence_finished.next();
  }
  Task<> start_phase = _port->play_start_phase(_watched);
  co_await start_phase;
  _active = true;
}

void BattleState::process(double delta) {
  GameState::process(delta);
  _last_frame_ticks = 0;
  // Time spent paused or inactive never reaches the clock, so resuming does not bring a burst of
  // ticks.
  if (_leaving || !_active || !_watched || _paused) return;
  const int ticks = _clock.ticks_for(frame_seconds(delta), 1.0);
  const BattleSimulationRef watched = _watched;
  BattleData& data = *watched->data;
  // The ending is tested before each tick, so a battle that ends within a frame drops the rest of
  // that frame's ticks. With five due and the battle over on the second, two are run.
  for (int i = 0; i < ticks && _active && !data.battle_over && _watched_ticks < BattleSimulation::MAX_TICKS; ++i) {
    watched->update(BattleSimulation::TICK_DELTA);
    ++_watched_ticks;
    ++_last_frame_ticks;
  }
  if (!data.battle_over && _watched_ticks >= BattleSimulation::MAX_TICKS && !_ended_once) {
    // The tick cap: nobody won, which the rules count as a defeat.
    _ended_once = true;
    Standing before;
    if (const RunData* player = side_of(watched, 0))
      before = {player->current_round, player->current_wins, player->lives(), player->is_endless_mode};
    on_watched_end(-1, before).detach();
  }
  if (_active) _port->refresh_fast_forward_scale(data.time_elapsed);
}

void BattleState::compare_with_commit(int winner) {
  if (!_watched) return;
  const BattleReport& committed = _driver->battle_result();
  const BattleData& d = *_watched->data;
  // The battles agree only if the win flag and both final health pools match exactly. A tick-cap
  // ending has winner -1, which counts here as a defeat. A mismatch is counted and logged, and the
  // committed result stands.
  const bool same = (winner == 0) == committed.won && d.player_health[0] == committed.health[0] &&
                    d.player_health[1] == committed.health[1];
  if (same) return;
  ++_divergences;
  log_error(COMPONENT, "the watched battle ended apart from the committed one: winner " + std::to_string(winner) +
                           ", pools " + std::to_string(d.player_health[0]) + "/" + std::to_string(d.player_health[1]) +
                           " against " + (committed.won ? "a win" : "a defeat") + ", pools " +
                           std::to_string(committed.health[0]) + "/" + std::to_string(committed.health[1]));
}

Task<> BattleState::on_watched_end(int winner, Standing before) {
  co_await owned_by(lifetime());
  _active = false;
  if (effects::EffectsManager* fx = effects::EffectsManager::find()) fx->cancel_pending_trinket_grants();
  co_await wait_seconds(END_SEQUENCE_DELAY);
  if (_leaving) co_return;
  BattleEndContext context;
  context.is_victory = winner == 0;
  // The loss cannot exceed the lives held: a round loss of 3 with 2 lives left gives 2, and a
  // negative count of lives is taken as 0.
  context.lives_to_lose = std::min(RunData::lives_loss_for_round(before.round), std::max(0, before.lives));
  context.current_wins = before.wins;
  context.current_lives = before.lives;
  context.is_endless = before.endless;
  const bool replay = co_await _port->play_battle_end_sequence(context);
  if (_leaving) co_return;
  // A replay restarts the watched side alone. The comparison and finish_battle wait for an ending
  // after which no replay is asked for.
  if (replay) {
    ++_replays;
    watch(true).detach();
    co_return;
  }
  while (!_committed && !_leaving) co_await ghost_committed.next();
  if (_leaving) co_return;
  compare_with_commit(winner);
  // A failure is only logged, and the next screen is still chosen from whatever step the driver is
  // on.
  if (const DriverResult r = _driver->finish_battle(); !r.ok())
    log_warning(COMPONENT, "the watched battle did not finish: " + r.reason);
  // The driver's step puts a pending reward before an event.
  const std::string next = screen_for_step(_driver->step());
  Dict data = Dict::object();
  if (next == "run_summary") {
    const RunRef finished = _driver->run();
    data = Dict{{"run_data", finished ? finished->to_dictionary() : Dict::object()}};
  }
  leave(next.empty() ? std::string("title") : next, next.empty() ? Dict{{"logged_in", true}} : std::move(data));
}

}  // namespace kelvari
