// The trinket reward view and the trinket selection screen on a headless game
// with the shipped content: the present and its opening by button or by any
// pad button, the cards one after another, one pick, take-all with its
// take-one prompt, the steal's reveal on a dimmed stage (and the next reward
// opening clear), double presses, the copy counters; the screen's gift line,
// its way on to the event or the shop, the quit that keeps the reward, and
// the rewards it clears or skips because the content lost what they name.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "engine/scene/animation.h"
#include "engine/ui/gui.h"
#include "game/database/game_database.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/event/between_rounds_world.h"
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

using Ids = std::vector<std::string>;

// The fixture keeps one reward view for the whole test and counts its signals in _opened, _made
// and _revealed. The counts run on from one reward to the next, so a test that shows several
// rewards compares against the value it read before. Nothing moves by itself here: time passes
// only while a helper steps the harness frame by frame.
class TrinketRewardTest : public testkit::BetweenRoundsTest {
 protected:
  void SetUp() override {
    start_world(false);
    // Plain trinkets without a drawback, so a steal may take any of them.
    for (const TrinketRef& t : GameDatabase::get().get_all_valid_trinkets_by_tier(1))
      if (!t->has_drawback && !t->is_unique && _ids.size() < 4) _ids.push_back(t->id);
    // Tests index _ids up to 3 without a check of their own, so the set-up has to stop here when
    // the content offers fewer than four such trinkets.
    ASSERT_EQ(_ids.size(), 4u);
  }
  // Both pointers stay null until a test makes the node, so each is checked. The nodes are
  // released before the base class takes its world down.
  void TearDown() override {
    if (_state) _state->queue_free();
    if (_view) _view->queue_free();
    BetweenRoundsTest::TearDown();
  }
  // Replaces the whole pending reward, so nothing of an earlier offer is left in it. The steal key
  // is written only for a non-empty order; a reward without a steal has no such key at all.
  void offer(const Ids& options, bool take_all = false, const Ids& steal_order = {}) {
    Dict reward{{"reward_type", "item"}, {"options", options}, {"monster_id", ""}, {"take_all", take_all}};
    if (!steal_order.empty()) reward[std::string(GiftSteal::STEAL_ORDER_KEY)] = steal_order;
    run().pending_reward = std::move(reward);
  }
  // Counts copies, so a trinket granted twice by a double press shows up as 2 instead of passing
  // as merely held.
  int held(const std::string& id) {
    return static_cast<int>(std::count(run().held_trinkets().begin(), run().held_trinkets().end(), id));
  }
  // The view alone, as an owner shows it, up to the waiting present.
  TrinketSelectUI& view_on(const Ids& options, bool take_all = false, const Ids& steal_order = {}) {
    // The reward must be in the run before the view refreshes: refresh_ids gets the ids alone, so
    // the take-all flag and the steal order can reach the view only through pending_reward.
    offer(options, take_all, steal_order);
    // A second call reuses the view. Connecting again would count each signal twice and break the
    // exact totals the tests expect.
    if (!_view) {
      _view = _h->root().make_child<TrinketSelectUI>();
      _view->present_opened.connect([this] { ++_opened; });
      _view->selection_made.connect([this] { ++_made; });
      _view->stolen_revealed.connect([this] { ++_revealed; });
    }
    _view->refresh_ids(options);
    // The detached animation goes on by itself while the loop below steps frames. The loop is
    // bounded, so a present that never arrives fails the check after 120 frames instead of hanging
    // the run.
    _view->play_present_animation().detach();
    for (int i = 0; i < 120 && !_view->awaiting_present_open(); ++i) _h->step(1, FRAME);
    EXPECT_TRUE(_view->awaiting_present_open());
    return *_view;
  }
  // The assertion leaves this helper alone, as gtest assertions only return from the function they
  // stand in; the calling test carries on after a failure.
  void until_open() {
    for (int i = 0; i < 240 && !_view->selection_enabled(); ++i) _h->step(1, FRAME);
    ASSERT_TRUE(_view->selection_enabled());
  }
  // Takes the total to reach, not the number still to come. With one reward already closed,
  // until_made(_made + 1) waits for 2. The equality after the loop also fails on a count that went
  // past the total.
  void until_made(int made) {
    for (int i = 0; i < 240 && _made < made; ++i) _h->step(1, FRAME);
    ASSERT_EQ(_made, made);
  }
  // A single pad press makes the input manager treat the pad as the device in use, which the focus
  // tests depend on.
  void use_controller() {
    _h->press_pad(PadButton::DPAD_DOWN);
    _h->step(3);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  Control* focused() const { return _h->gui().focus_owner(); }

  TrinketSelectUI* _view = nullptr;
  TrinketSelectState* _state = nullptr;
  std::vector<std::string> _requested;
  Ids _ids;
  int _opened = 0;
  int _made = 0;
  int _revealed = 0;
};

TEST_F(TrinketRewardTest, ThreeCardsFollowThePresentOneAfterAnotherAndOnePickIsGrantedOnce) {
  TrinketSelectUI& view = view_on({_ids[0], _ids[1], _ids[2]});
  ASSERT_EQ(view.cards().size(), 3u);
  EXPECT_FALSE(view.take_all_offered());
  EXPECT_FALSE(view.selection_enabled());
  view.choose(0);
  EXPECT_EQ(view.commits(), 0) << "no pick before the present is open";
  EXPECT_TRUE(view.present_prompt().visible());
  view.open_present();
  // The extra 0.02 s lets the first card's fade get under way, so its alpha is above zero, while
  // the second card is still 0.13 s from its start.
  seconds(TrinketSelectUI::PRESENT_OPEN_LENGTH + 0.02);
  EXPECT_GT(view.cards()[0]->modulate().a, 0.0) << "the first card shows once the present is open";
  EXPECT_EQ(view.cards()[1]->modulate().a, 0.0) << "the second card waits its 0.15 s";
  // Now 0.17 s after the opening: the second card started at 0.15 s, and the third is not due
  // before 0.30 s.
  seconds(TrinketSelectUI::CARD_INTERVAL);
  EXPECT_GT(view.cards()[1]->modulate().a, 0.0);
  EXPECT_EQ(view.cards()[2]->modulate().a, 0.0);
  until_open();
  EXPECT_EQ(_opened, 1);

  // A double press commits once; the grant is in before "hide" plays.
  view.choose(1);
  view.choose(1);
  // Another card is pressed as well, so the guard has to hold for the whole view and not just for
  // the card already chosen. No frame is stepped before the checks below, which shows that the
  // grant happens inside choose itself.
  view.choose(2);
  EXPECT_EQ(view.commits(), 1);
  EXPECT_EQ(held(_ids[1]), 1);
  EXPECT_EQ(held(_ids[2]), 0);
  EXPECT_TRUE(run().pending_reward.empty()) << "claimed and cleared at once";
  EXPECT_TRUE(view.player().is_playing("hide"));
  EXPECT_EQ(_made, 0) << "the view closes after its hide";
  until_made(1);
  EXPECT_FALSE(view.visible());
}

TEST_F(TrinketRewardTest, TakeAllAsksBeforeTakingOneAndIsOnlyOfferedForTwoOrMore) {
  struct Case {
    const char* name;
    Ids options;
    bool flag;
    bool offered;
  };
  // The cases share one view and one run, so trinkets and commits pile up. The first case leaves
  // one commit behind, and the second therefore starts at 1 and expects 2.
  for (const Case& c :
       {Case{"two with the flag", {_ids[0], _ids[1]}, true, true}, Case{"one with the flag", {_ids[0]}, true, false},
        Case{"two without the flag", {_ids[0], _ids[1]}, false, false}}) {
    SCOPED_TRACE(c.name);
    TrinketSelectUI& view = view_on(c.options, c.flag);
    const int commits = view.commits();
    const int held_0 = held(_ids[0]), held_1 = held(_ids[1]);
    view.open_present();
    until_open();
    EXPECT_EQ(view.take_all_offered(), c.offered);
    EXPECT_EQ(view.take_all_button().visible(), c.offered);
    if (!c.offered) {
      // Called directly, past the hidden button, so the method itself has to refuse.
      view.take_all();
      EXPECT_EQ(view.commits(), commits) << "no take-all where it is not offered";
      view.choose(0);
      EXPECT_FALSE(view.take_one_prompt_up());
      EXPECT_EQ(view.commits(), commits + 1);
      // The hide has to finish before the next case refills the same view.
      until_made(_made + 1);
      continue;
    }
    view.choose(0);
    EXPECT_TRUE(view.take_one_prompt_up()) << "a card asks first when all could be taken";
    EXPECT_EQ(view.commits(), commits);
    view.take_one_prompt().cancel_button->pressed.emit();
    EXPECT_FALSE(view.take_one_prompt_up());
    EXPECT_TRUE(view.selection_enabled()) << "cancel gives the choice back";
    // The other card is chosen after the cancel, so a remembered index 0 from the first prompt
    // would show in the pending index and in the grant.
    view.choose(1);
    ASSERT_TRUE(view.take_one_prompt_up());
    EXPECT_EQ(view.pending_take_one_index(), 1);
    view.take_one_prompt().confirm_button->pressed.emit();
    EXPECT_EQ(view.commits(), commits + 1);
    EXPECT_EQ(held(_ids[1]), held_1 + 1);
    EXPECT_EQ(held(_ids[0]), held_0) << "confirm grants that one card alone";
    until_made(_made + 1);
  }
  // And take-all itself grants both.
  TrinketSelectUI& view = view_on({_ids[2], _ids[3]}, true);
  // No earlier case offered the third and fourth trinkets, so each must be held exactly once, even
  // after the double press.
  const int commits = view.commits();
  view.open_present();
  until_open();
  view.take_all();
  view.take_all();
  EXPECT_EQ(view.commits(), commits + 1);
  EXPECT_EQ(held(_ids[2]), 1);
  EXPECT_EQ(held(_ids[3]), 1);
}

TEST_F(TrinketRewardTest, AStealRevealsTheStolenTrinketOnADimStageAndTheNextRewardOpensClear) {
  // The steal order begins with the card that is not picked, so picking the first card has to
  // bring in the second trinket as the stolen one.
  TrinketSelectUI& view = view_on({_ids[0], _ids[1]}, false, {_ids[1], _ids[0]});
  view.open_present();
  until_open();
  view.choose(0);
  EXPECT_EQ(held(_ids[0]), 1);
  EXPECT_EQ(held(_ids[1]), 1) << "the steal is granted with the pick";
  for (int i = 0; i < 120 && _revealed == 0; ++i) _h->step(1, FRAME);
  ASSERT_EQ(_revealed, 1);
  EXPECT_NEAR(view.dim().color().a, TrinketSelectUI::STOLEN_DIM.a, 1e-6);
  // The offered cards have given way to a single card for the stolen trinket, so index and count
  // start afresh here.
  ASSERT_EQ(view.cards().size(), 1u);
  TrinketSelectable& card = *view.cards().front();
  EXPECT_EQ(card.trinket()->id, _ids[1]);
  EXPECT_FALSE(card.dupe_counter().visible());
  ASSERT_NE(card.stolen_badge(), nullptr);
  EXPECT_NEAR(card.stolen_badge()->position().y, card.card().position().y - TrinketSelectable::STOLEN_BADGE_RISE, 1e-6);
  EXPECT_FALSE(view.stolen_confirm_button().visible()) << "the confirm follows 0.15 s later";
  seconds(TrinketSelectUI::STOLEN_CONFIRM_DELAY + 0.02);
  EXPECT_TRUE(view.stolen_confirm_button().visible());
  // A full second is far longer than the confirm's delay, so a view that closed on a timer would
  // be caught here.
  seconds(1.0);
  EXPECT_EQ(_made, 0) << "the view waits for the confirmation";
  view.stolen_confirm_button().pressed.emit();
  view.stolen_confirm_button().pressed.emit();
  until_made(1);
  EXPECT_EQ(view.commits(), 1);

  // The next reward does not open under the dark stage the reveal left,
  // whatever the animations do.
  offer({_ids[2], _ids[3]});
  // Refreshing alone has to clear the dim, and it is checked before any frame runs. The view_on
  // call below checks it again once the present has arrived.
  view.refresh_ids({_ids[2], _ids[3]});
  EXPECT_EQ(view.dim().color().a, 0.0);
  view_on({_ids[2], _ids[3]});
  EXPECT_EQ(view.dim().color().a, 0.0);
}

TEST_F(TrinketRewardTest, AStolenTrinketTheContentDoesNotKnowIsSkipped) {
  TrinketSelectUI& view = view_on({_ids[0]});
  view.open_present();
  until_open();
  bool done = false;
  // The lambda captures nothing and takes the view and the flag as parameters. A coroutine's frame
  // keeps its parameters, while captures would live in the temporary lambda object, which is gone
  // after this statement.
  [](TrinketSelectUI& v, bool& flag) -> Task<> {
    co_await v.play_stolen_reveal("a_trinket_no_longer_shipped");
    flag = true;
  }(view, done)
                                            .detach();
  // No frame was stepped since the call, so the flag is set only if the reveal finished without
  // waiting for a later one.
  EXPECT_TRUE(done) << "nothing to show: the reveal ends at once";
  EXPECT_EQ(_revealed, 0);
  EXPECT_EQ(view.dim().color().a, 0.0);
}

TEST_F(TrinketRewardTest, AnyPadButtonOpensThePresentAndAClickElsewhereDoesNot) {
  TrinketSelectUI& view = view_on({_ids[0], _ids[1], _ids[2]});
  _h->click({20, 340});
  EXPECT_TRUE(view.awaiting_present_open()) << "a click beside the present leaves it shut";
  // This press does two things: it opens the present and makes the pad the device in use, which is
  // why a card has focus once the selection opens.
  _h->press_pad(PadButton::Y);
  EXPECT_FALSE(view.awaiting_present_open());
  until_open();
  EXPECT_EQ(focused(), &view.cards().front()->get_focus_control()) << "with a pad the first card has focus";
  _h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(focused(), &view.cards().back()->get_focus_control()) << "left of the first card is the last";
}

TEST_F(TrinketRewardTest, WithTakeAllThePadStartsOnItAndUpLeadsToTheMiddleCard) {
  TrinketSelectUI& view = view_on({_ids[0], _ids[1]}, true);
  // The pad must be in use before the selection opens, since the starting focus is checked right
  // after that.
  use_controller();
  view.open_present();
  until_open();
  EXPECT_EQ(focused(), &view.take_all_button());
  _h->press_pad(PadButton::DPAD_UP);
  // With two cards, the second one, index 1, counts as the middle.
  EXPECT_EQ(focused(), &view.cards()[1]->get_focus_control());
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(focused(), &view.take_all_button());
}

TEST_F(TrinketRewardTest, CopyCountersShowTheCopiesTheNextTrinketGives) {
  run().add_trinket("mini_duplicator");
  TrinketSelectUI& view = view_on({_ids[0], _ids[1]});
  // Every card shows the doubled count, since whichever is picked would be the one that comes
  // twice.
  for (TrinketSelectable* card : view.cards()) {
    EXPECT_EQ(card->dupe_counter_label->text(), "X2");
    EXPECT_TRUE(card->dupe_counter().visible());
  }
  run().remove_trinket("mini_duplicator");
  // The counters are checked after a fresh refresh without the duplicator. The earlier reference
  // stays good because view_on reuses the same view.
  view_on({_ids[0]});
  EXPECT_FALSE(view.cards().front()->dupe_counter().visible()) << "one copy shows no counter";
}

// ---- The screen ----

class TrinketScreenTest : public TrinketRewardTest {
 protected:
  TrinketSelectState& open_screen() {
    _state = _h->root().add_child(std::make_unique<TrinketSelectState>());
    // Connected before enter, because a screen with no reward asks to leave at once and that
    // request would otherwise be missed. The handler only records the names, so no other screen is
    // opened.
    _state->transition_requested.connect([this](const std::string& to, const Dict&) { _requested.push_back(to); });
    _state->enter(Dict::object());
    _h->step();
    return *_state;
  }
  void until_left() {
    for (int i = 0; i < 240 && _requested.empty(); ++i) _h->step(1, FRAME);
    ASSERT_FALSE(_requested.empty());
  }
};

TEST_F(TrinketScreenTest, TheGiftLineNamesTheGiverOrSaysAPlainGift) {
  const SpeciesRef species = GameDatabase::get().get_all_species().front();
  struct Case {
    std::string giver;
    std::string line;
  };
  // A species id names its giver; an id that is no species and an empty one both fall back to the
  // plain line.
  for (const Case& c : {Case{species->id, tr("dialogue.monster_gift", Dict{{"monster", tr(species->name_key)}})},
                        Case{"gift_item", tr("dialogue.trinket_gift")}, Case{"", tr("dialogue.trinket_gift")}}) {
    SCOPED_TRACE(c.giver);
    EXPECT_EQ(TrinketSelectState::gift_line(c.giver), c.line);
  }
  offer({_ids[0]});
  run().pending_reward["monster_id"] = "gift_item";
  TrinketSelectState& screen = open_screen();
  EXPECT_EQ(screen.shown_line(), tr("dialogue.trinket_gift"));
}

TEST_F(TrinketScreenTest, TheScreenLeavesForThePendingEventOrTheShop) {
  struct Case {
    const char* name;
    bool reward;
    std::string event;
    std::string to;
  };
  for (const Case& c : {Case{"a reward, then the event", true, "pond_fairy", "event"},
                        Case{"a reward, then the shop", true, "", "shop"},
                        Case{"no reward: away at once", false, "pond_fairy", "event"}}) {
    SCOPED_TRACE(c.name);
    // The old screen goes before the next case, and the step lets the queued release take effect.
    // Clearing the pointer keeps TearDown from releasing it a second time.
    if (_state) {
      _state->queue_free();
      _state = nullptr;
      _h->step();
    }
    // A name left from the last case would end until_left at once and be taken for this case's
    // answer.
    _requested.clear();
    run().pending_reward = Dict::object();
    if (c.reward) offer({_ids[0], _ids[1]});
    run().pending_event_id = c.event;
    TrinketSelectState& screen = open_screen();
    // Two cases grant this trinket in the same run, so the second starts with one copy and must
    // end with two.
    const int before = held(_ids[1]);
    if (c.reward) {
      for (int i = 0; i < 120 && !screen.reward_view().awaiting_present_open(); ++i) _h->step(1, FRAME);
      screen.reward_view().open_present();
      for (int i = 0; i < 240 && !screen.reward_view().selection_enabled(); ++i) _h->step(1, FRAME);
      EXPECT_EQ(screen.shown_line(), tr("dialogue.select_trinket"));
      EXPECT_TRUE(screen.team_overlay().show_team_button().visible());
      screen.reward_view().choose(1);
      EXPECT_EQ(held(_ids[1]), before + 1);
    }
    until_left();
    // Comparing the whole list also catches a screen that asks to leave twice.
    EXPECT_EQ(_requested, std::vector<std::string>{c.to});
  }
}

TEST_F(TrinketScreenTest, QuittingBeforeThePresentOpensKeepsTheReward) {
  offer({_ids[0], _ids[1]});
  TrinketSelectState& screen = open_screen();
  // Short enough that the present has not been opened, so the reward is still unclaimed when the
  // quit comes.
  seconds(0.2);
  screen.team_overlay().quit_requested.emit();
  until_left();
  EXPECT_EQ(_requested, std::vector<std::string>{"title"});
  EXPECT_FALSE(run().pending_reward.empty());
  // The save holds it too: a restart is offered the same reward.
  _game->manager().save_full();
  ASSERT_TRUE(_game->restart());
  // The driver is built after the restart, so what it resumes comes from the save. The options
  // must come back in the same order as offered.
  RoundDriver driver(_game->manager());
  EXPECT_EQ(driver.resume(), DriverStep::TRINKET_SELECT);
  EXPECT_EQ(driver.trinket_options(), (Ids{_ids[0], _ids[1]}));
}

TEST_F(TrinketScreenTest, ARewardWithNothingKnownIsClearedAndTheScreenMovesOn) {
  offer({"a_trinket_no_longer_shipped"});
  // The pending event gives the screen a definite place to go, so the request shows that it took
  // its usual way on after dropping the reward.
  run().pending_event_id = "pond_fairy";
  open_screen();
  until_left();
  EXPECT_EQ(_requested, std::vector<std::string>{"event"}) << "not a present with nothing to pick";
  EXPECT_TRUE(run().pending_reward.empty());
}

TEST_F(TrinketScreenTest, TheXButtonShowsTheTeamButNotUnderTheTakeOnePrompt) {
  offer({_ids[0], _ids[1]}, true);
  TrinketSelectState& screen = open_screen();
  use_controller();
  for (int i = 0; i < 120 && !screen.reward_view().awaiting_present_open(); ++i) _h->step(1, FRAME);
  screen.reward_view().open_present();
  for (int i = 0; i < 240 && !screen.reward_view().selection_enabled(); ++i) _h->step(1, FRAME);
  ASSERT_TRUE(screen.reward_view().selection_enabled());
  screen.reward_view().choose(0);
  ASSERT_TRUE(screen.reward_view().take_one_prompt_up());
  _h->press_pad(PadButton::X);
  // Long enough for the board to appear had the press got through: the same wait is enough further
  // down, where X does show the team.
  seconds(0.3);
  EXPECT_FALSE(screen.team_overlay().is_board_shown()) << "the prompt keeps X from the team toggle";
  _h->press_pad(PadButton::B);
  EXPECT_FALSE(screen.reward_view().take_one_prompt_up()) << "B cancels the prompt";
  _h->press_pad(PadButton::X);
  seconds(0.3);
  EXPECT_TRUE(screen.team_overlay().is_board_shown());
  EXPECT_FALSE(screen.reward_view().visible()) << "the reward view steps aside for the team";
  // The same button leads back, and the reward view has to return with it, or the choice could not
  // be finished.
  _h->press_pad(PadButton::X);
  seconds(0.3);
  EXPECT_TRUE(screen.reward_view().visible());
}

}  // namespace
}  // namespace kelvari
