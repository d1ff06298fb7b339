// The battle a player watches is the battle the game committed: tick for tick
// over board pairs of whole runs, whatever the frames and the speed.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/battle/start_effect_director.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/effects/effects_manager.h"
#include "in_step_battles.h"

namespace kelvari::presentationtest {
namespace {

TEST(BattleInStep, TheTickClockMakesThirtyTicksAGameSecondAtMostFiveAFrame) {
  struct Case {
    const char* why;
    double frame;
    double scale;
    int frames;
    int ticks;
  };
  const Case cases[] = {
      {"a second at 240 fps", 1.0 / 240.0, 1.0, 240, 30},
      {"a second at 10 fps", 1.0 / 10.0, 1.0, 10, 30},
      {"a second at 60 fps, double speed", 1.0 / 60.0, 2.0, 60, 60},
      {"a 10 fps frame at four times the speed is held to five ticks", 1.0 / 10.0, 4.0, 1, 5},
      {"frozen", 1.0 / 60.0, 0.0, 60, 0},
  };
  for (const Case& c : cases) {
    TickClock clock;
    int ticks = 0;
    for (int i = 0; i < c.frames; ++i) {
      const int now = clock.ticks_for(c.frame, c.scale);
      EXPECT_LE(now, TickClock::MAX_TICKS_PER_FRAME) << c.why;
      ticks += now;
    }
    EXPECT_EQ(ticks, c.ticks) << c.why;
  }
}

// Awaits a start phase as the battle screen does; `went_on` is set only if it returns.
Task<> await_start_phase(Task<> phase, bool* went_on) {
  co_await phase;
  *went_on = true;
}

// The watched battle as the screen shows it: a battle view with its visuals
// and the effects service on a tree of its own, the intro before the first
// tick, the start phase told beat by beat by the view's director (every third
// pair paused part way), its relay beats and knockout trails during the
// fight, the presentation's frame after the ticks of each frame at the
// battle's speed, and now and then the whole end sequence with the player
// going on. Asked to, it cancels each start phase in its first beat that flies
// trails, checks what is left, and steps the rest of the phase by hand.
class WatchedOnTheScreen {
 public:
  explicit WatchedOnTheScreen(bool cancel_start = false) : _cancel_start(cancel_start) {}

  WatchHooks hooks() {
    WatchHooks h;
    h.attach = [this](const BattleSimulationRef& watched, int pair) { attach(watched, pair); };
    h.start_phase = [this](const BattleSimulationRef& watched) {
      if (_cancel_start)
        cancel_start_phase(watched);
      else
        play_start_phase(watched);
    };
    h.frame = [this](double seconds, int) { frame(seconds); };
    h.detach = [this] { detach(); };
    return h;
  }

 private:
  void play_start_phase(const BattleSimulationRef& watched) {
    Task<> phase = _view->start_effect_director().play_start_phase(watched, _view);
    for (int i = 0; i < 3000 && !phase.done(); ++i) {
      if (_pair % 3 == 0 && i == 10) _view->simulation_paused_toggled.emit(true);
      if (_pair % 3 == 0 && i == 25) _view->simulation_paused_toggled.emit(false);
      frame(1.0 / 30.0);
      ++_start_frames;
      StartEffectDirector& director = _view->start_effect_director();
      if (director.pending_trails() > 0 || director.pop_count() > 0) ++_beat_frames;
    }
    EXPECT_TRUE(phase.done() && !phase.cancelled()) << "the start phase played to its end";
  }

  void cancel_start_phase(const BattleSimulationRef& watched) {
    StartEffectDirector& director = _view->start_effect_director();
    bool went_on = false;
    Task<> caller = await_start_phase(director.play_start_phase(watched, _view), &went_on);
    auto mid_beat = [&] { return director.pending_trails() > 0 || director.pop_count() > 0; };
    for (int i = 0; i < 3000 && !caller.done() && !mid_beat(); ++i) frame(1.0 / 60.0);
    if (!caller.done()) {
      ++_cancels;
      director.cancel();
      EXPECT_TRUE(caller.done() && caller.cancelled()) << "the caller stops at once";
      EXPECT_FALSE(went_on);
      EXPECT_TRUE(watched->is_start_phase_running()) << "a cancelled phase is never finished";
      EXPECT_EQ(_view->held_start_visual_count(), 0u);
      EXPECT_EQ(_view->held_knockout_count(), 0u);
      EXPECT_FALSE(_view->start_hold());
      for (MonsterVisual* v : _view->all_visuals()) EXPECT_FALSE(v->is_holding_events()) << v->name();
      EXPECT_EQ(effects::EffectsManager::find()->projectile_renderer().active().size(), 0u);
      frame(1.0 / 60.0);
      EXPECT_EQ(director.pop_count(), 0u);
      EXPECT_EQ(director.owned_wait_count(), 0u);
      EXPECT_EQ(cancel_orphaned_tasks(), 0u) << "nothing is left suspended";
    } else {
      EXPECT_TRUE(went_on) << "a phase that was not cancelled returns";
    }
    // The rest of the phase as the rules run it, so the battle still goes on in step.
    while (watched->next_start_step()) {
    }
    watched->finish_start_phase();
  }

  void frame(double seconds) {
    _tree->advance_frame(seconds);
    ++_frames;
    if (auto* fx = effects::EffectsManager::find()) _numbers += static_cast<int>(fx->damage_renderer().active().size());
  }
  // Frames until `done`, at most `limit` of them.
  template <class Done>
  void frames_until(Done done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) frame(1.0 / 30.0);
  }

  void attach(const BattleSimulationRef& watched, int pair) {
    if (!_tree) {
      _tree = std::make_unique<SceneTree>();
      _tree->set_viewport_size({640, 360});
      effects::install_effects_manager(*_tree);
    }
    _pair = pair;
    _view = _tree->root().add_child(BattleView::create());
    _view->connect_simulation(*watched);
    _view->start_effect_director().connect_simulation(*watched);
    _relays += watched->start_relay_beat.connect([this](const StartBeatRef&) { ++_relay_beats; });
    _relays += watched->knockout_trail_requested.connect(
        [this](const BattleUnitRef&, const BattleUnitRef&) { ++_knockout_trails; });
    frame(1.0 / 60.0);
    BattleFieldSetup setup;
    setup.current_round = 1 + pair % 12;
    setup.current_wins = pair % 10;
    Task<> set_up = _view->setup_battle_field(watched->data, setup);
    frames_until([&] { return set_up.done(); }, 10);
    EXPECT_TRUE(set_up.done());
    _view->bind_to_data(watched->data);
    Task<> intro = _view->play_monster_intro_sequence();
    frames_until([&] { return intro.done(); }, 300);
    EXPECT_TRUE(intro.done()) << "the intro ends";
    _scale = frame_rhythms()[static_cast<size_t>(pair) % frame_rhythms().size()].time_scale;
    _tree->set_time_scale(_scale);
  }

  void detach() {
    _tree->set_time_scale(1.0);
    if (_pair % 5 == 0) {
      BattleEndContext context;
      context.is_victory = _view->active_data() && _view->active_data()->player_health[1] <= 0.0;
      context.current_lives = 3;
      Task<bool> end = _view->play_battle_end_sequence(context);
      frames_until([&] { return _view->confirm_button().visible(); }, 600);
      EXPECT_TRUE(_view->confirm_button().visible()) << "the end screen offers to go on";
      _view->confirm_button().pressed.emit();
      frames_until([&] { return end.done(); }, 300);
      EXPECT_TRUE(end.done());
      EXPECT_EQ(_tree->time_scale(), 1.0);
    }
    _relays.clear();
    _view->queue_free();
    frame(1.0 / 60.0);
    _view = nullptr;
  }

  std::unique_ptr<SceneTree> _tree;
  BattleView* _view = nullptr;

 public:
  int frames() const { return _frames; }
  int numbers_seen() const { return _numbers; }
  int start_frames() const { return _start_frames; }
  int beat_frames() const { return _beat_frames; }
  int cancels() const { return _cancels; }
  int relay_beats() const { return _relay_beats; }
  int knockout_trails() const { return _knockout_trails; }

 private:
  bool _cancel_start = false;
  ConnectionSet _relays;
  int _start_frames = 0;
  int _beat_frames = 0;
  int _cancels = 0;
  int _relay_beats = 0;
  int _knockout_trails = 0;
  double _scale = 1.0;
  int _pair = 0;
  int _frames = 0;
  int _numbers = 0;
};

TEST(BattleInStep, TwentyBoardPairsWatchedAsCommitted) {
  WatchedOnTheScreen screen;
  const InStepTally tally = fight_in_step(20, 1, screen.hooks());
  EXPECT_EQ(tally.pairs, 20);
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(tally.ticks, 20 * 30) << "battles of some length were compared";
  EXPECT_GT(screen.frames(), tally.ticks / TickClock::MAX_TICKS_PER_FRAME) << "the view had its frames";
  EXPECT_GT(screen.numbers_seen(), 0) << "and showed the casts";
  EXPECT_GT(screen.start_frames(), 20) << "the start phases were told beat by beat";
  EXPECT_GT(screen.beat_frames(), 0) << "with pop-ups and trails";
  RecordProperty("relay_beats", screen.relay_beats());
  RecordProperty("knockout_trails", screen.knockout_trails());
}

TEST(BattleInStep, ACancelledStartPhaseStopsItsCallerFinishesNothingAndLeavesNothingWaiting) {
  WatchedOnTheScreen screen(true);
  const InStepTally tally = fight_in_step(20, 1, screen.hooks());
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(screen.cancels(), 0) << "some start phase had a beat to cancel";
}

// Two hundred pairs: run by the soak entry of the test list.
TEST(BattleInStep, DISABLED_TwoHundredBoardPairsWatchedAsCommitted) {
  WatchedOnTheScreen screen;
  const InStepTally tally = fight_in_step(200, 1000, screen.hooks());
  EXPECT_EQ(tally.pairs, 200);
  EXPECT_EQ(tally.mismatches, 0);
}

}  // namespace
}  // namespace kelvari::presentationtest
