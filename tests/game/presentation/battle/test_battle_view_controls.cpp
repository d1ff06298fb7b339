// The battle view's play controls: pause and fast-forward, the time scale they
// set over a battle, the choice fast-forward keeps for the next battle (also
// when the settings file cannot be written), and the end's slow motion, which
// neither of them may touch.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "battle_view_fixture.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari::presentationtest {
namespace {

class BattleViewControls : public BattleViewTest {
 protected:
  void SetUp() override {
    BattleViewTest::SetUp();
    settings_at(_content->path() / "settings.cfg");
  }
  // Settings written to `file`.
  void settings_at(const std::filesystem::path& file) {
    SettingsOptions options;
    options.tree = &_h->tree();
    options.display = &_h->display();
    options.mixer = &_h->mixer();
    options.path = file;
    services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
    _settings = SettingsManager::find();
    ASSERT_NE(_settings, nullptr);
  }
  bool saved_choice() const { return dict_bool(dict_object(_settings->settings, "game"), "fast_forward", false); }
  double scale() { return _h->tree().time_scale(); }
  // The view set up on a fresh record and through its monster intro, as a battle starts.
  BattleView& started() {
    BattleView& view = view_on(record({SWINGER}, {SWINGER}));
    Task<> intro = view.play_monster_intro_sequence();
    wait(2.5);
    EXPECT_TRUE(intro.done());
    return view;
  }

  SettingsManager* _settings = nullptr;
};

TEST_F(BattleViewControls, FastForwardClimbsThroughTheFirstTenSecondsOfSuddenDeath) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  struct Case {
    const char* speed;
    double battle_time;
    double scale;
  };
  const Case cases[] = {
      {"fast", 0.0, 1.35},      {"fast", 30.0, 1.35},     {"fast", 35.0, 1.925}, {"fast", 40.0, 2.5},
      {"fast", 95.0, 2.5},      {"very_fast", 35.0, 2.5}, {"max", 30.0, 3.0},    {"max", 50.0, 4.0},
      {"no such speed", 35.0, 1.925},
  };
  for (const Case& c : cases) {
    _settings->settings["game"]["fast_forward_speed"] = c.speed;
    EXPECT_NEAR(view.fast_forward_scale(c.battle_time), c.scale, 1e-9) << c.speed << " at " << c.battle_time;
  }
  // Each frame of the running battle follows it, only while fast-forward is on and the battle runs.
  _settings->settings["game"]["fast_forward_speed"] = "fast";
  view.refresh_fast_forward_scale(35.0);
  EXPECT_DOUBLE_EQ(scale(), 1.0) << "fast-forward is off";
  view.fast_forward_button().set_pressed(true);
  view.refresh_fast_forward_scale(35.0);
  EXPECT_NEAR(scale(), 1.925, 1e-9);
  view.pause_button().set_pressed(true);
  view.refresh_fast_forward_scale(40.0);
  EXPECT_DOUBLE_EQ(scale(), 1.0) << "paused";
}

TEST_F(BattleViewControls, PauseAndFastForwardTakeEachOthersPlace) {
  BattleView& view = started();
  std::vector<bool> heard;
  view.simulation_paused_toggled.connect([&heard](bool paused) { heard.push_back(paused); });

  // Pausing a fast battle: 1.0, fast-forward let go, the battle stopped.
  view.fast_forward_button().set_pressed(true);
  EXPECT_DOUBLE_EQ(scale(), 1.35);
  EXPECT_TRUE(saved_choice()) << "the choice is kept for the next battle";
  view.pause_button().set_pressed(true);
  EXPECT_DOUBLE_EQ(scale(), 1.0);
  EXPECT_FALSE(view.is_fast_forward());
  EXPECT_TRUE(view.is_paused());
  EXPECT_TRUE(view.play_controls_label().visible());
  EXPECT_NE(view.play_controls_label().text().find("Paused"), std::string::npos);
  // Resuming stays at 1.0 until the player asks for speed again.
  view.pause_button().set_pressed(false);
  EXPECT_DOUBLE_EQ(scale(), 1.0);
  EXPECT_FALSE(view.is_fast_forward());
  EXPECT_FALSE(view.play_controls_label().visible());
  // Fast-forward while paused resumes the battle at its speed.
  view.pause_button().set_pressed(true);
  view.fast_forward_button().set_pressed(false);
  view.fast_forward_button().set_pressed(true);
  EXPECT_FALSE(view.is_paused());
  EXPECT_DOUBLE_EQ(scale(), 1.35);
  EXPECT_NE(view.play_controls_label().text().find("Fast Forward"), std::string::npos);
  // Fast-forward also tells the battle to run: every turn on is a "not paused".
  EXPECT_EQ(heard, (std::vector<bool>{false, true, false, true, false}));

  // The next battle starts fast: the pause never changed the saved choice.
  view.pause_button().set_pressed(true);
  EXPECT_TRUE(saved_choice());
  _h->tree().set_time_scale(1.0);
  BattleView& next = started();
  EXPECT_TRUE(next.is_fast_forward());
  EXPECT_FALSE(next.is_paused());
  EXPECT_DOUBLE_EQ(scale(), 1.35);
}

TEST_F(BattleViewControls, TheSlowMotionOfTheEndIsNotThePlayersToChange) {
  BattleView& view = started();
  std::vector<bool> heard;
  view.simulation_paused_toggled.connect([&heard](bool paused) { heard.push_back(paused); });
  Task<bool> end = view.play_battle_end_sequence({true, 1, 2, 3, false});
  _h->step(5);
  ASSERT_DOUBLE_EQ(scale(), BattleView::SLOW_MOTION_SCALE);
  view.pause_button().set_pressed(true);
  view.fast_forward_button().set_pressed(true);
  EXPECT_DOUBLE_EQ(scale(), BattleView::SLOW_MOTION_SCALE);
  EXPECT_FALSE(view.is_paused());
  EXPECT_FALSE(view.is_fast_forward());
  EXPECT_FALSE(saved_choice());
  EXPECT_TRUE(heard.empty());
  _h->step(70);
  EXPECT_DOUBLE_EQ(scale(), 1.0);
}

TEST_F(BattleViewControls, AChoiceThatCannotBeSavedHoldsForTheSessionAndIsReportedOnce) {
  // A folder in place of the file's parent: every write fails.
  const std::filesystem::path blocked = _content->path() / "settings_blocked";
  { std::ofstream(blocked) << "a file, not a folder"; }
  settings_at(blocked / "settings.cfg");
  BattleView& view = started();
  LogCapture log;
  for (const bool on : {true, false, true}) {
    view.fast_forward_button().set_pressed(on);
    EXPECT_EQ(saved_choice(), on);
    EXPECT_DOUBLE_EQ(scale(), on ? 1.35 : 1.0) << "the battle goes on at the chosen speed";
  }
  EXPECT_EQ(log.count("could not write"), 1u);
}

TEST_F(BattleViewControls, LeavingTheScreenPutsTheTimeScaleBack) {
  BattleView& view = started();
  view.fast_forward_button().set_pressed(true);
  ASSERT_DOUBLE_EQ(scale(), 1.35);
  _view->queue_free();
  _h->step();
  _view = nullptr;
  EXPECT_DOUBLE_EQ(scale(), 1.0);
  (void)view;
}

}  // namespace
}  // namespace kelvari::presentationtest
