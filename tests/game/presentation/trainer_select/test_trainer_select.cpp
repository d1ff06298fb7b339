// The trainer screen on a headless game: the offer after its delay, card by
// card; the choice equipped, saved and followed by the shop; the bar's three
// overlays, which make the cards inert and give focus back to their button;
// the quit to the title with the offer kept; pad navigation over the cards
// and the bar; and the screen's answer when nothing can be offered.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/trainer_select/trainer_select_state.h"
#include "game/presentation/widgets/common/blocking_popup.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/user_services.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"
#include "../../services/fake_services.h"

namespace kelvari {
namespace {

using Bar = TrainerSelectState::BarButton;
// The helpers pass this step explicitly, so their times turn into frame counts: 0.15 s is 9 frames
// and 0.5 s is 30.
constexpr double FRAME = 1.0 / 60.0;

// The harness's tree owns the screen, and _screen only points to it. Tests call open() themselves,
// which lets them change the profile or the database before the screen exists.
class TrainerSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _game = std::make_unique<HeadlessGame>();
    // A fatal failure here makes gtest skip the test body, but TearDown still runs, with _h and
    // _screen null.
    ASSERT_TRUE(_game->content_loaded());
    _h = std::make_unique<testkit::ScreenHarness>();
    services().create<TooltipManager>();
  }
  // A new run at its trainer pick, and the screen entered on it.
  void open(int games_played = 2) {
    // The profile and the run are prepared before the screen enters, because the screen reads
    // both: the dex button depends on the games played, and the offer goes into the run.
    _h->profile().summary->games_played = games_played;
    _game->manager().start_new_run(false, "starter");
    ASSERT_TRUE(_game->manager().data());
    _screen = _h->root().add_child(std::make_unique<TrainerSelectState>());
    // Connected before enter(), so that a request made while entering is recorded too. Only the
    // target's name is kept, in order, which lets the tests also catch a second request.
    _screen->transition_requested.connect([this](const std::string& to, const Dict&) { _requested.push_back(to); });
    _screen->enter(Dict::object());
    _h->step();
  }
  // Adding 0.5 before the cut rounds to the nearest frame. Without it, a quotient that comes out
  // just under 9 for 0.15 s would run 8 frames.
  void seconds(double s) { _h->step(static_cast<int>(s / FRAME + 0.5), FRAME); }
  // Until the cards take input (or two seconds have gone).
  void until_ready() {
    for (int i = 0; i < 120 && !_screen->cards_ready(); ++i) _h->step(1, FRAME);
    // The extra half second lets the cards come to rest after they first report ready.
    seconds(0.5);
    ASSERT_TRUE(_screen->cards_ready());
  }
  void use_controller() {
    _h->press_pad(PadButton::DPAD_DOWN);
    _h->step(3);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  Control* focused() const { return _h->gui().focus_owner(); }
  // queue_free() only marks the screen, and the step carries out the deletion while the harness
  // still lives. The harness goes before the game, since the screen in its tree works on the
  // game's run. The null checks cover a SetUp that stopped early.
  void TearDown() override {
    if (_screen) _screen->queue_free();
    if (_h) _h->step();
    _h.reset();
    _game.reset();
  }
  // Valid only while a run exists, that is after open() and before end_run(), because the pointer
  // is not checked.
  RunData& run() { return *_game->manager().data(); }

  // Declared first, so it is built before the game and the harness and destroyed after them, and
  // the capture spans their whole lives.
  LogCapture _quiet;
  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<testkit::ScreenHarness> _h;
  TrainerSelectState* _screen = nullptr;
  std::vector<std::string> _requested;
};

TEST_F(TrainerSelectTest, TheOfferComesAfterItsDelayCardByCardThenTheCardsTakeInput) {
  open();
  // The waits add up to 0.4, 0.55 and 0.7 s. The first card is due at 0.5 and the second at 0.65,
  // so each check falls between two due times.
  seconds(0.4);
  for (TrainerSelectable* card : _screen->cards()) EXPECT_FALSE(card->visible()) << "no card before half a second";
  seconds(0.15);
  ASSERT_TRUE(_screen->card(0).visible());
  EXPECT_FALSE(_screen->card(1).visible()) << "the second card follows 0.15 s later";
  seconds(0.15);
  EXPECT_TRUE(_screen->card(1).visible());
  // Two visible cards are not enough: the third is still to come.
  EXPECT_FALSE(_screen->cards_ready());
  until_ready();
  const std::vector<std::string> offered = RoundDriver::scripted_trainer_offer(0);
  // The size is asserted first because the loop below indexes the offer and the cards by the same
  // number, which also checks their order.
  ASSERT_EQ(_screen->trainer_selection().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(_screen->card(i).trainer()->id, offered[static_cast<size_t>(i)]);
    EXPECT_TRUE(_screen->card(i).is_enabled());
  }
  EXPECT_EQ(run().pending_trainer_options.size(), 3u) << "the offer is stored in the run";
  EXPECT_TRUE(_screen->dialogue().visible());
}

TEST_F(TrainerSelectTest, TheDexButtonShowsOnlyForAPlayerWhoHasPlayed) {
  for (const int games : {0, 1}) {
    SCOPED_TRACE(games);
    // The first pass has no screen yet. On the second, the old screen is deleted by the step
    // before its run ends, so it never sees the run disappear.
    if (_screen) {
      _screen->queue_free();
      _h->step();
      _game->manager().end_run();
    }
    open(games);
    EXPECT_EQ(_screen->bar_button(Bar::DEX).visible(), games > 0);
    EXPECT_TRUE(_screen->bar_button(Bar::SETTINGS).visible());
    EXPECT_TRUE(_screen->bar_button(Bar::QUIT).visible());
  }
}

TEST_F(TrainerSelectTest, EachBarButtonTogglesItsOverlayMakesTheCardsInertAndGivesFocusBack) {
  open();
  until_ready();
  use_controller();
  seconds(0.5);
  struct Case {
    const char* name;
    Bar button;
    std::function<bool()> shown;
  };
  const std::vector<Case> cases = {
      {"dex", Bar::DEX, [&] { return _screen->dex().visible(); }},
      {"settings", Bar::SETTINGS, [&] { return _screen->settings_menu().visible(); }},
      {"quit", Bar::QUIT, [&] { return _screen->quit_prompt().visible(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _screen->bar_button(c.button).pressed.emit();
    _h->step(3);
    EXPECT_TRUE(c.shown());
    int shown = 0;
    // The count includes the overlay just opened, so 1 means that the other two are closed.
    for (const Case& other : cases) shown += other.shown() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "one overlay at a time";
    EXPECT_FALSE(_screen->cards_live());
    for (TrainerSelectable* card : _screen->cards()) EXPECT_FALSE(card->is_enabled());
    // A press on a card does nothing while an overlay shows.
    _screen->card(0).selected.emit();
    _h->step();
    EXPECT_FALSE(_screen->choice_made());

    // The same button closes what it opened. The wait is longer than for opening, to let the
    // overlay finish closing before focus and cards are checked.
    _screen->bar_button(c.button).pressed.emit();
    seconds(0.3);
    EXPECT_FALSE(c.shown());
    EXPECT_TRUE(_screen->cards_live());
    for (TrainerSelectable* card : _screen->cards()) EXPECT_TRUE(card->is_enabled());
    EXPECT_EQ(focused(), &_screen->bar_button(c.button)) << "focus back on the button that opened it";
    EXPECT_TRUE(_screen->ring().visible());
  }
  // The quit prompt's own cancel gives focus back to the quit button too.
  _screen->bar_button(Bar::QUIT).pressed.emit();
  _h->step(3);
  // The prompt starts on its cancel button, so a hasty confirm does not leave the run.
  EXPECT_EQ(focused(), _screen->quit_prompt().cancel_button);
  _h->press_pad(PadButton::B);
  seconds(0.3);
  EXPECT_FALSE(_screen->quit_prompt().visible());
  EXPECT_EQ(focused(), &_screen->bar_button(Bar::QUIT));
  // Opening and closing overlays, the quit prompt included, must not ask for a change of state.
  EXPECT_TRUE(_requested.empty());
}

TEST_F(TrainerSelectTest, PadNavigationRunsOverTheCardsAndAlongTheBar) {
  open();
  // The controller is in use before the cards are ready, so the screen itself has to place the
  // first focus once they are.
  use_controller();
  until_ready();
  seconds(0.5);
  ASSERT_TRUE(_screen->navigation_on());
  EXPECT_EQ(focused(), &_screen->card(0).button()) << "the first card once the cards rest";
  // No step follows the press: focus moves while the input is handled, and so it does for the
  // presses below.
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(focused(), &_screen->bar_button(Bar::DEX)) << "a card's up goes to the first bar button";
  EXPECT_TRUE(_screen->ring().visible());
  const Rect2 ring = _screen->ring().global_rect();
  const Rect2 button = _screen->bar_button(Bar::DEX).global_rect();
  EXPECT_NEAR(ring.center().x, button.center().x, 1.0);
  EXPECT_NEAR(ring.size.x, ring.size.y, 0.5) << "a square ring on an icon";
  struct Step {
    PadButton pad;
    Bar lands;
  };
  // The steps form a chain, each starting where the last one landed. Left on the first button and
  // right or up on the last leave the focus where it is, so the bar does not wrap around.
  for (const Step& s : std::vector<Step>{{PadButton::DPAD_LEFT, Bar::DEX},
                                         {PadButton::DPAD_RIGHT, Bar::SETTINGS},
                                         {PadButton::DPAD_RIGHT, Bar::QUIT},
                                         {PadButton::DPAD_RIGHT, Bar::QUIT},
                                         {PadButton::DPAD_UP, Bar::QUIT}}) {
    _h->press_pad(s.pad);
    EXPECT_EQ(focused(), &_screen->bar_button(s.lands));
  }
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(focused(), &_screen->card(2).button()) << "down from the bar goes to the last card";
  EXPECT_FALSE(_screen->ring().visible()) << "the cards draw their own ring";
}

TEST_F(TrainerSelectTest, AChosenCardEquipsTheTrainerSavesAndLeavesForTheShop) {
  open();
  until_ready();
  const std::string picked = _screen->card(1).trainer()->id;
  _screen->card(1).selected.emit();
  _h->step();
  EXPECT_EQ(run().trainer_id, picked);
  EXPECT_TRUE(run().pending_trainer_options.empty());
  // Read back from the store one frame after the choice, before the screen asks to leave, so the
  // save does not wait for the transition.
  EXPECT_EQ(dict_str(_game->store().read(), "trainer_id", ""), picked) << "saved at once";
  EXPECT_FALSE(_screen->bar().visible());
  EXPECT_EQ(_screen->card(1).current_animation(), "selected");
  EXPECT_EQ(_screen->card(0).current_animation(), "hide");
  // A second card pressed while the first is playing its animation must change nothing.
  _screen->card(2).selected.emit();
  _h->step();
  EXPECT_EQ(run().trainer_id, picked) << "one choice";
  EXPECT_TRUE(_requested.empty());
  seconds(0.6);
  // Comparing the whole list also proves that the shop was requested once.
  EXPECT_EQ(_requested, std::vector<std::string>{"shop"});
}

TEST_F(TrainerSelectTest, AConfirmedQuitSavesKeepsTheOfferAndGoesToTheTitle) {
  open();
  until_ready();
  const Dict offer = run().pending_trainer_options;
  _screen->bar_button(Bar::QUIT).pressed.emit();
  _h->step(3);
  _screen->quit_prompt().confirm_button->pressed.emit();
  seconds(0.6);
  EXPECT_EQ(_requested, std::vector<std::string>{"title"});
  // Quitting is not a choice: no trainer is equipped, and the stored offer equals the one shown
  // before, so it is still there in the save.
  EXPECT_TRUE(run().trainer_id.empty());
  EXPECT_EQ(dict_array(_game->store().read(), "pending_trainer_options"), offer);
}

TEST_F(TrainerSelectTest, WithNothingToOfferTheScreenSaysSoAndGoesBackToTheTitle) {
  // Past the fixed offers, the draw finds no trainer the set accepts.
  _h->profile().offers_shown = RoundDriver::SCRIPTED_OFFER_COUNT;
  // Both changes come before open(), because the offer is drawn after the screen enters. The test
  // rejects every trainer, which leaves the draw empty.
  GameDatabase::find()->set_trainer_offer_test([](const TrainerData&, std::string_view) { return false; });
  open();
  // One second is past the time when all three cards would normally show, so their absence is not
  // just a delay.
  seconds(1.0);
  for (TrainerSelectable* card : _screen->cards()) EXPECT_FALSE(card->visible());
  ASSERT_TRUE(_screen->blocking_popup().is_active());
  EXPECT_EQ(_screen->blocking_popup().title_label().text(), tr(TrainerSelectState::NO_TRAINERS_TITLE_KEY));
  // The way back to the title goes through the popup's dismiss button, and the request follows
  // within one frame.
  _screen->blocking_popup().dismiss_button().pressed.emit();
  _h->step();
  EXPECT_EQ(_requested, std::vector<std::string>{"title"});
}

}  // namespace
}  // namespace kelvari
