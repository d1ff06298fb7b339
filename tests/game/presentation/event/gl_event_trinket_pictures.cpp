// The event screen and the trinket screens drawn by the GL renderer with the
// real fonts, art and events: three choice cards on the desktop and on a
// touch screen (its confirm button shown), a target picked on the team
// overlay; the waiting present, three trinket cards, take-all with its ring,
// the take-one prompt and the stolen reveal. Probes: the stolen reveal dims
// the stage to about a fifth of its brightness and the next reward opens at
// full brightness; the stolen badge sits 10 px above its card. The pictures
// go into render_artifacts/event_trinket_sheet.png.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/event/between_rounds_world.h"
#include "game/presentation/event/event_choice_selectable.h"
#include "game/presentation/event/event_state.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/picture_window.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/trinket_select/trinket_select_state.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/rounds/round_driver.h"
#include "game/run/gift_steal.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

constexpr Rgba8 BACKGROUND{14, 14, 18, 255};
using Ids = std::vector<std::string>;


// Each helper leaves the screen it opened in _screen. A test that frees its screen must open
// another before it ends, because TearDown frees whatever _screen points to.
class EventTrinketShots : public presentationtest::PictureSuite<EventTrinketShots, testkit::BetweenRoundsTest> {
 public:
  static constexpr const char* SHEET = "event_trinket";
  static constexpr int WIDTH = 640;
  static constexpr int HEIGHT = 360;
  static constexpr ScaleMode SCALE = WindowOptions{}.scale;

 protected:
  void SetUp() override {
    PictureSuite::SetUp();
    presentationtest::use_locale("en");
    start_world(true);
    // Needs the content that start_world loaded. Takes the first three plain tier-1 trinkets,
    // without drawback and not unique, so the tests name no ids of their own.
    for (const TrinketRef& t : GameDatabase::get().get_all_valid_trinkets_by_tier(1))
      if (!t->has_drawback && !t->is_unique && _ids.size() < 3) _ids.push_back(t->id);
    ASSERT_EQ(_ids.size(), 3u);
  }
  void TearDown() override {
    // Queued before the base TearDown, which steps the frame that carries out the free and then
    // drops the harness.
    if (_screen) _screen->queue_free();
    BetweenRoundsTest::TearDown();
    PictureSuite::TearDown();
  }
  template <class Done>
  bool until(Done done, double limit = 8.0) {
    // Checks before each frame, so a condition that already holds costs no time. The default 8
    // seconds are about 480 frames.
    for (int i = 0; i < static_cast<int>(limit / FRAME) && !done(); ++i) _h->step(1, FRAME);
    return done();
  }
  Image shot(const std::string& name) {
    return presentationtest::capture_shot(*window, _h->tree().root(), BACKGROUND, name, sheet);
  }
  EventState& open_event(const std::string& id) {
    // Set before enter(), which opens the event the run has pending.
    run().pending_event_id = id;
    auto* screen = _h->root().add_child(std::make_unique<EventState>());
    _screen = screen;
    screen->enter(Dict::object());
    _h->step();
    EXPECT_TRUE(until([&] { return screen->cards_enabled(); }));
    // After the cards accept input, 18 more frames let the picture come to rest.
    seconds(0.3);
    return *screen;
  }
  // Stops at the closed present, not at the cards; open_present goes on from there. The reward is
  // written into the run before the screen enters.
  TrinketSelectState& open_reward(const Ids& options, bool take_all = false, const Ids& steal_order = {}) {
    Dict reward{{"reward_type", "item"}, {"options", options}, {"monster_id", "gift_item"}, {"take_all", take_all}};
    // The key is added only for a steal, so an ordinary reward carries no empty order.
    if (!steal_order.empty()) reward[std::string(GiftSteal::STEAL_ORDER_KEY)] = steal_order;
    run().pending_reward = std::move(reward);
    auto* screen = _h->root().add_child(std::make_unique<TrinketSelectState>());
    _screen = screen;
    screen->enter(Dict::object());
    _h->step();
    EXPECT_TRUE(until([&] { return screen->reward_view().awaiting_present_open(); }));
    seconds(0.3);
    return *screen;
  }
  void open_present(TrinketSelectState& screen) {
    screen.reward_view().open_present();
    EXPECT_TRUE(until([&] { return screen.reward_view().selection_enabled(); }));
    seconds(0.4);
  }

  GameState* _screen = nullptr;
  Ids _ids;
};

// The same event is drawn twice. On the desktop the confirm button stays hidden; by touch, a tap
// on a card only selects it and brings up the button.
TEST_F(EventTrinketShots, TheEventScreenWithThreeCardsOnTheDesktopAndByTouch) {
  EventState& desktop = open_event("second_chance");
  ASSERT_EQ(desktop.cards().size(), 3u);
  const Image img = shot("event, three cards");
  for (EventChoiceSelectable* card : desktop.cards())
    EXPECT_TRUE(testkit::differs_from_background(img, card->global_rect(), BACKGROUND));
  EXPECT_FALSE(desktop.confirm_button().visible());
  // The first screen must be gone before the touch settings replace the old ones, and the free
  // takes effect in the next frame.
  _screen->queue_free();
  _h->step();

  set_touch(true);
  EventState& touch = open_event("second_chance");
  touch.on_card_pressed(1);
  seconds(0.3);
  ASSERT_TRUE(touch.confirm_button().visible());
  const Image tapped = shot("event by touch, card selected, confirm shown");
  EXPECT_TRUE(testkit::differs_from_background(tapped, touch.confirm_button().global_rect(), BACKGROUND));
  set_touch(false);
}

TEST_F(EventTrinketShots, ATargetPickedOnTheTeamOverlay) {
  EventState& screen = open_event("pond_fairy");
  screen.on_card_pressed(0);
  seconds(0.4);
  // Team slots can be empty, so the first one that holds a creature is the target.
  for (const MonsterRef& m : run().team)
    if (m) {
      screen.team_overlay().monster_selected.emit(m);
      break;
    }
  seconds(0.2);
  ASSERT_TRUE(screen.team_overlay().is_board_shown());
  shot("event, a target on the team");
}

TEST_F(EventTrinketShots, ThePresentTheCardsTakeAllAndTheTakeOnePrompt) {
  TrinketSelectState& three = open_reward({_ids[0], _ids[1], _ids[2]});
  shot("the present, waiting");
  open_present(three);
  const Image cards = shot("three trinket cards");
  for (TrinketSelectable* card : three.reward_view().cards())
    EXPECT_TRUE(testkit::differs_from_background(cards, card->global_rect(), BACKGROUND));
  _screen->queue_free();
  _h->step();

  // A pad press before the reward opens makes the pad the device in use; the take-all ring is then
  // expected as soon as the cards can be chosen.
  _h->press_pad(PadButton::DPAD_DOWN);
  TrinketSelectState& all = open_reward({_ids[0], _ids[1]}, true);
  open_present(all);
  ASSERT_TRUE(all.reward_view().take_all_ring().visible()) << "the pad starts on take-all";
  shot("take all, its ring");
  // Choosing a single card while take-all is on offer asks first, so this ends in the prompt and
  // not in a taken trinket.
  all.reward_view().choose(0);
  seconds(0.4);
  ASSERT_TRUE(all.reward_view().take_one_prompt_up());
  shot("the take-one prompt");
}

// Measures the same strip three times: before the steal, during the reveal and in the next reward.
// The dimming must not outlive the screen that caused it.
TEST_F(EventTrinketShots, TheStolenRevealDimsTheStageAndTheNextRewardOpensBright) {
  TrinketSelectState& screen = open_reward({_ids[0], _ids[1]}, false, {_ids[1], _ids[0]});
  // The strip runs from x 8 to 128 and y 330 to 350. A layout change that puts something there
  // would spoil the brightness ratio.
  open_present(screen);
  // A strip of the stage no card, text or button covers.
  const Rect2 stage{{8, 330}, {120, 20}};
  const Image before = shot("before the steal");
  screen.reward_view().choose(0);
  ASSERT_TRUE(until([&] { return screen.reward_view().stolen_up(); }));
  seconds(0.3);
  const Image dimmed = shot("the stolen reveal");
  // The floor of 1.0 keeps a nearly black strip from dividing by almost zero.
  const double ratio = testkit::mean_brightness(dimmed, stage) / std::max(1.0, testkit::mean_brightness(before, stage));
  // A black cover with alpha 200 of 255 lets 55/255 through, about 0.216, so ratios from about
  // 0.156 to 0.276 pass.
  EXPECT_NEAR(ratio, 1.0 - 200.0 / 255.0, 0.06) << "the stage at about a fifth of its brightness";
  TrinketSelectable& card = *screen.reward_view().cards().front();
  ASSERT_NE(card.stolen_badge(), nullptr);
  // The badge's top edge lies above the card's, and y grows downward, so card minus badge is the
  // positive rise.
  EXPECT_NEAR(card.card().global_rect().position.y - card.stolen_badge()->global_rect().position.y,
              TrinketSelectable::STOLEN_BADGE_RISE, 0.5);
  screen.reward_view().stolen_confirm_button().pressed.emit();
  // The reveal has to close before the screen is freed, so that the next reward starts from a
  // finished steal.
  ASSERT_TRUE(until([&] { return !screen.reward_view().visible(); }));
  _screen->queue_free();
  _h->step();

  TrinketSelectState& next = open_reward({_ids[2]});
  open_present(next);
  const Image bright = shot("the next reward, undimmed");
  // Compared with the strip before the steal and not with the dimmed one; a difference of up to 3
  // brightness levels is allowed.
  EXPECT_NEAR(testkit::mean_brightness(bright, stage), testkit::mean_brightness(before, stage), 3.0);
}

}  // namespace
}  // namespace kelvari
