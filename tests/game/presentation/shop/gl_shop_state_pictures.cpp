// The shop screen as its state runs it, through the GL renderer with the
// real fonts and the art set: a full board with five offers, the search's
// message with its cancel button, the retry message, and the opponent found
// (no cancel then). The pictures go into render_artifacts/shop_screen_sheet.png.
// A reward earned in the shop: its line and the waiting present, three cards
// on the stage beside the side column, and a stolen trinket's reveal, which
// dims the stage and leaves the speech readable.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "game/database/game_database.h"
#include "engine/core/random.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/shop/shop_state.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/rounds/round_driver.h"
#include "game/rounds/scripted_opponents.h"
#include "game/run/gift_steal.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"

namespace kelvari {
namespace {

constexpr Rgba8 BLACK{0, 0, 0, 255};

int team_size(const RunData& run) {
  int n = 0;
  for (const MonsterRef& m : run.team) n += m ? 1 : 0;
  return n;
}

// A returning player's run at a shop with every team place filled, and the screen on it.
struct ShopScreenWorld {
  ShopScreenWorld() {
    // The texts are known before the screen is built, as in the game.
    Translation::instance().load();
    Translation::instance().set_locale("en");
    HeadlessGameOptions options;
    options.make_provider = [this]() -> std::unique_ptr<DataProvider> {
      auto p = std::make_unique<testkit::ScriptedOpponents>();
      opponents = p.get();
      return p;
    };
    game = std::make_unique<HeadlessGame>(std::move(options));
    h = std::make_unique<testkit::ScreenHarness>();
    services().create<TooltipManager>();
    h->profile().summary->games_played = 3;
    // One run every time: the same shelves fill the board.
    unseeded_rng().seed(7);
    RoundDriver d(game->manager());
    RunStart start;
    start.trainer_id = "lady";
    d.start_run(start);
    d.open_shop();
    RunData& run = *game->manager().data();
    for (int round = 0; round < 40 && team_size(run) < ShopUI::TEAM_SIZE; ++round) {
      run.gold = 999;
      for (int slot = 0; slot < ShopManager::TOTAL_SLOTS && team_size(run) < ShopUI::TEAM_SIZE; ++slot) d.buy(slot);
      d.reroll();
    }
    run.gold = 12;
    game->manager().save_full();
    screen = h->root().add_child(std::make_unique<ShopState>());
    screen->enter(Dict::object());
    for (int i = 0; i < 240 && !screen->entered(); ++i) h->step();
    h->step(30);
  }
  ~ShopScreenWorld() {
    screen->queue_free();
    h->step();
  }
  LogCapture quiet;
  std::unique_ptr<HeadlessGame> game;
  std::unique_ptr<testkit::ScreenHarness> h;
  testkit::ScriptedOpponents* opponents = nullptr;
  ShopState* screen = nullptr;
};

class ShopScreenPictures : public presentationtest::PictureSuite<ShopScreenPictures> {
 public:
  static constexpr const char* SHEET = "shop_screen";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  static Image shot(ShopScreenWorld& w, const std::string& name) {
    return presentationtest::capture_shot(*window, w.h->root(), BLACK, name, sheet);
  }
};

TEST_F(ShopScreenPictures, AFullBoardThenTheSearchItsRetryAndTheOpponentFound) {
  ShopScreenWorld w;
  ASSERT_TRUE(w.screen->entered());
  ShopUI& view = *w.screen->view();
  ASSERT_EQ(team_size(*w.game->manager().data()), ShopUI::TEAM_SIZE);
  const Image board = shot(w, "full board, five offers");
  EXPECT_FALSE(view.cancel_button().is_visible_in_tree()) << "no cancel while shopping";
  for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) {
    SCOPED_TRACE("offer " + std::to_string(i));
    const Rect2 slot = view.slot(i).global_rect();
    EXPECT_TRUE(testkit::differs_from_background(board, slot, testkit::dominant_colour(board, slot), 24))
        << "the offer is drawn";
  }

  w.opponents->failures = 1;
  view.battle_requested.emit();
  w.h->step(30);
  const Image searching = shot(w, "searching, cancel offered");
  const Rect2 cancel = view.cancel_button().global_rect();
  ASSERT_TRUE(view.cancel_button().is_visible_in_tree());
  EXPECT_GT(testkit::pixels_differing(board, searching, cancel), 50) << "the cancel button is drawn";

  w.h->step(70);  // past the window: the draw finds nobody
  ASSERT_TRUE(view.cancel_button().is_visible_in_tree()) << "cancel offered in the retry's wait";
  w.h->step(60);  // the words are revealed
  const Image retry = shot(w, "retrying, cancel offered");
  EXPECT_GT(testkit::pixels_differing(searching, retry, view.dialogue_box().global_rect()), 50)
      << "the retry's words differ from the search's";

  w.h->step(70);  // the second draw finds the opponent
  EXPECT_FALSE(view.cancel_button().is_visible_in_tree()) << "no cancel once the opponent is found";
  w.h->step(20);
  const Image found = shot(w, "opponent found");
  EXPECT_LT(testkit::pixels_differing(board, found, cancel), testkit::pixels_differing(board, searching, cancel));
}

template <class Done>
bool until(ShopScreenWorld& w, Done done) {
  for (int i = 0; i < 400 && !done(); ++i) w.h->step();
  return done();
}

// A creature of the team levels up and leaves a reward of `options`, as a merge in the shop does.
void earn(ShopScreenWorld& w, const std::vector<std::string>& options, const std::vector<std::string>& steal) {
  RunManager& m = w.game->manager();
  RunData& run = *m.data();
  const std::string giver = run.team[0]->data->id;
  Dict reward{{"reward_type", "level_up"}, {"options", options}, {"monster_id", giver}};
  if (!steal.empty()) reward[std::string(GiftSteal::STEAL_ORDER_KEY)] = steal;
  run.pending_reward = std::move(reward);
  std::vector<TrinketRef> offered;
  for (const std::string& id : options) offered.push_back(GameDatabase::get().get_trinket_by_id(id));
  m.trinket_selection_requested.emit("level_up", offered, giver);
}

TEST_F(ShopScreenPictures, ARewardsLineAndPresentThreeCardsBesideTheSpeechAndAStolenTrinket) {
  ShopScreenWorld w;
  ASSERT_TRUE(w.screen->entered());
  ShopUI& view = *w.screen->view();
  TrinketSelectUI& reward = view.reward_panel();
  std::vector<std::string> ids;
  for (const TrinketRef& t : GameDatabase::get().get_all_valid_trinkets_by_tier(1))
    if (!t->has_drawback && !t->is_unique && ids.size() < 3) ids.push_back(t->id);
  ASSERT_EQ(ids.size(), 3u);
  const Image board = shot(w, "the shop before a reward");

  earn(w, ids, {});
  ASSERT_TRUE(until(w, [&] { return reward.awaiting_present_open(); }));
  w.h->step(20);
  shot(w, "the creature's line, the present waiting");
  reward.open_present();
  ASSERT_TRUE(until(w, [&] { return reward.selection_enabled(); }));
  w.h->step(20);
  const Image cards = shot(w, "three cards beside the speech");
  const Rect2 speech = view.dialogue_box().global_rect();
  ASSERT_EQ(reward.cards().size(), 3u);
  for (TrinketSelectable* card : reward.cards()) {
    const Rect2 r = card->global_rect();
    EXPECT_GE(r.position.x, 0.0);
    EXPECT_LE(r.end().x, speech.position.x) << "the cards keep off the side column";
    EXPECT_TRUE(testkit::differs_from_background(cards, r, testkit::dominant_colour(cards, r), 24));
  }
  reward.choose(1);
  ASSERT_TRUE(until(w, [&] { return !view.is_trinket_reward_sequence_running(); }));

  earn(w, {ids[0], ids[2]}, {ids[2], ids[0]});
  ASSERT_TRUE(until(w, [&] { return reward.awaiting_present_open(); }));
  reward.open_present();
  ASSERT_TRUE(until(w, [&] { return reward.selection_enabled(); }));
  w.h->step(20);
  const Image before = shot(w, "two cards, a steal to come");
  reward.choose(0);
  ASSERT_TRUE(until(w, [&] { return reward.stolen_up(); }));
  w.h->step(20);
  const Image stolen = shot(w, "the stolen reveal, the speech undimmed");
  // A strip of the board below the cards, and the speech box in the side column.
  const Rect2 stage{{8, 300}, {120, 16}};
  EXPECT_NEAR(testkit::mean_brightness(stolen, stage) / std::max(1.0, testkit::mean_brightness(before, stage)), 1.0 - 200.0 / 255.0, 0.06);
  EXPECT_GT(testkit::mean_brightness(stolen, speech), 0.8 * testkit::mean_brightness(before, speech)) << "the speech stays readable";
  reward.stolen_confirm_button().pressed.emit();
  ASSERT_TRUE(until(w, [&] { return !view.is_trinket_reward_sequence_running(); }));
  w.h->step(10);
  const Image after = shot(w, "the shop after the rewards");
  EXPECT_NEAR(testkit::mean_brightness(after, stage), testkit::mean_brightness(board, stage), 3.0) << "nothing of the dimming stays";
}

}  // namespace
}  // namespace kelvari
