// The battle screen as a player sees it, the real view on a headless game
// drawn through the GL window: the trainers' intro with a player whose name
// looks like markup, the start of a six-against-six fight, the fight under
// way, and the end screens of a victory and a defeat. Probes: the names are
// drawn as typed, and the health fills follow the watched battle's pools.
// The pictures go on battle_screen_sheet.png.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/random.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/database/game_database.h"
#include "game/presentation/battle/battle_state.h"
#include "game/presentation/battle/battle_view.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/effects/effects_manager.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/health_bar.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{14, 16, 24, 255};

struct BattleScreenSheet {
  static constexpr const char* SHEET = "battle_screen";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;
};

class BattleScreenPictures : public presentationtest::PictureSuite<BattleScreenSheet> {
 protected:
  using Suite = presentationtest::PictureSuite<BattleScreenSheet>;
  void SetUp() override {
    Suite::SetUp();
    Translation::instance().load();
    Translation::instance().set_locale("en");
    _game = std::make_unique<HeadlessGame>();
    ASSERT_TRUE(_game->content_loaded());
    _h = std::make_unique<testkit::ScreenHarness>();
    services().create<TooltipManager>();
    effects::install_effects_manager(_h->tree());
    _h->profile().summary->games_played = 3;
    _h->profile().summary->display_name = "[b]x";
  }
  void TearDown() override {
    close();
    _h.reset();
    _game.reset();
    services().reset();
    Suite::TearDown();
  }

  // Six creatures of the shipped species (levels 1 to 3) from `offset` on, or `count` of them.
  static void fill_team(RunData& run, size_t offset, size_t count = RunData::TEAM_SIZE) {
    const auto& species = GameDatabase::find()->get_all_species();
    run.team.assign(RunData::TEAM_SIZE, nullptr);
    for (size_t i = 0; i < count; ++i) {
      MonsterRef m = MonsterInstance::create(species[(offset + i * 7) % species.size()]);
      m->level = 1 + static_cast<int>(i % 3);
      run.team[i] = m;
    }
  }
  // A battle entered as the shop enters it, with the boards set as asked, and its screen.
  BattleState& open(size_t ours, size_t theirs) {
    unseeded_rng().seed(3);
    _game->manager().set_data(nullptr);
    {
      RoundDriver driver(_game->manager());
      RunStart start;
      start.trainer_id = "lady";
      EXPECT_TRUE(driver.start_run(start).ok());
      EXPECT_TRUE(driver.open_shop().ok());
      driver.buy(0);
      EXPECT_TRUE(driver.begin_battle(false).ok());
    }
    RunData& live = *_game->manager().data();
    fill_team(live, 2, ours);
    RunRef opponent = RunData::from_dictionary(live.pending_battle_opponent);
    fill_team(*opponent, 5, theirs);
    opponent->display_name = "Rival";
    live.pending_battle_opponent = opponent->to_opponent_dictionary();
    _screen = _h->root().add_child(std::make_unique<BattleState>());
    _screen->enter(Dict{{"opponent_data", Dict::object()}, {"is_resume", true}});
    return *_screen;
  }
  void close() {
    if (!_screen) return;
    _screen->exit();
    _screen->queue_free();
    _h->step();
    _screen = nullptr;
  }
  bool frames_until(const std::function<bool()>& done, int most = 60 * 300) {
    for (int i = 0; i < most && !done(); ++i) _h->step();
    return done();
  }
  Image shot(const std::string& name) {
    _h->step();
    Image image = presentationtest::capture_shot(*window, _h->root(), BACKGROUND, name, sheet);
    std::filesystem::create_directories("render_artifacts");
    image.save_png("render_artifacts/battle_screen_" + name + ".png");
    return image;
  }
  // The end screen of the battle under way, once its text is out.
  void to_end_screen(BattleView& view) {
    ASSERT_TRUE(frames_until([&] { return view.confirm_button().visible(); }));
    for (int i = 0; i < 600 && view.dialogue_box().revealing(); ++i) _h->step();
    _h->step(30);
  }

  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<testkit::ScreenHarness> _h;
  BattleState* _screen = nullptr;
};

TEST_F(BattleScreenPictures, TheIntroTheStartAndTheFightUnderWay) {
  BattleState& screen = open(6, 6);
  BattleView* view = screen.view();
  ASSERT_NE(view, nullptr);
  _h->step(45);
  shot("intro");
  EXPECT_EQ(view->player_name_label().displayed_text(), "[b]x") << "a name is drawn as typed, never as markup";
  EXPECT_EQ(view->enemy_name_label().displayed_text(), "Rival");
  ASSERT_TRUE(frames_until([&] { return screen.is_battle_active(); }));
  shot("start");
  _h->step(60 * 4);
  // Paused, the delayed displays settle on the pools.
  view->pause_button().set_pressed(true);
  _h->step(60);
  ASSERT_TRUE(screen.watched());
  const BattleData& data = *screen.watched()->data;
  for (int team = 0; team < 2; ++team) {
    SCOPED_TRACE(team);
    const HealthBar& bar = view->hp_bar(team);
    EXPECT_DOUBLE_EQ(bar.value(), data.player_health[static_cast<size_t>(team)]);
    EXPECT_DOUBLE_EQ(bar.max_value(), data.max_health[static_cast<size_t>(team)]);
  }
  EXPECT_NE(data.player_health[0], data.max_health[0]) << "the fight has drawn blood";
  shot("mid_fight_paused");
}

TEST_F(BattleScreenPictures, TheEndScreensOfAVictoryAndADefeat) {
  struct Case {
    const char* name;
    size_t ours, theirs;
    bool victory;
  };
  for (const Case& c : {Case{"victory", 6, 1, true}, Case{"defeat", 0, 6, false}}) {
    SCOPED_TRACE(c.name);
    BattleState& screen = open(c.ours, c.theirs);
    BattleView* view = screen.view();
    ASSERT_NE(view, nullptr);
    to_end_screen(*view);
    EXPECT_EQ(screen.driver()->battle_result().won, c.victory);
    EXPECT_EQ(screen.divergences(), 0);
    const BattleData& data = *screen.watched()->data;
    EXPECT_DOUBLE_EQ(view->hp_bar(c.victory ? 1 : 0).value(), std::max(0.0, data.player_health[c.victory ? 1 : 0]));
    shot(std::string(c.name) + "_end_screen");
    close();
  }
}

}  // namespace
}  // namespace kelvari
