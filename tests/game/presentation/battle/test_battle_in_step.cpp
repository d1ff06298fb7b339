// The battle a player watches is the battle the game committed: tick for tick
// over board pairs of whole runs, whatever the frames and the speed.

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/presentation/battle/battle_view.h"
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

// The watched battle as the screen shows it: a battle view with its visuals
// and the effects service on a tree of its own, the intro before the first
// tick, every start beat held and released, the presentation's frame after
// the ticks of each frame at the battle's speed, and now and then the whole
// end sequence with the player going on.
class WatchedOnTheScreen {
 public:
  WatchHooks hooks() {
    WatchHooks h;
    h.attach = [this](const BattleSimulationRef& watched, int pair) { attach(watched, pair); };
    h.beat = [this](const StartBeatRef&) {
      _view->set_start_hold(true);
      frame(1.0 / 60.0);
      _view->release_all_held_start_visuals();
      _view->set_start_hold(false);
    };
    h.frame = [this](double seconds, int) { frame(seconds); };
    h.detach = [this] { detach(); };
    return h;
  }

 private:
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
    _view->queue_free();
    frame(1.0 / 60.0);
    _view = nullptr;
  }

  std::unique_ptr<SceneTree> _tree;
  BattleView* _view = nullptr;

 public:
  int frames() const { return _frames; }
  int numbers_seen() const { return _numbers; }

 private:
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
