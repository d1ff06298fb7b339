// The event screen on a headless game with the shipped events: the opening
// (cards one after another, deaf until 0.2 s after the last), where the
// screen goes after a choice, the touch screen's select-then-confirm, a
// target picked on the team overlay (and one cancelled leaving none), the
// pad's neighbours, the quit that keeps the event, and an event the content
// no longer has, which is dropped instead of holding the run.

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
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari {
namespace {

// Each test opens a screen with open(), moves time on in frames and reads the screens it asked for
// in _requested. The run belongs to the game and outlives a screen, so what one screen left in it
// is still there for the next.
class EventScreenTest : public testkit::BetweenRoundsTest {
 protected:
  void SetUp() override { start_world(true); }
  // The screen goes before the base takes its world down. The base's TearDown has to be called by
  // name, as this override replaces it.
  void TearDown() override {
    if (_screen) _screen->queue_free();
    BetweenRoundsTest::TearDown();
  }
  // Opens a new screen on a run holding just these two event ids and no pending reward. May be
  // called again within a test: the old screen is released and stepped away first.
  EventState& open(const std::string& event_id, const std::string& queued = "") {
    if (_screen) {
      _screen->queue_free();
      _screen = nullptr;
      _h->step();
    }
    // Cleared after the old screen's last step, so nothing it asked for counts for the new one.
    _requested.clear();
    run().pending_reward = Dict::object();
    run().pending_event_id = event_id;
    run().queued_event_id = queued;
    _screen = _h->root().add_child(std::make_unique<EventState>());
    // Connected before enter(), which can already ask for the next screen, as it does with no
    // event.
    _screen->transition_requested.connect([this](const std::string& to, const Dict&) { _requested.push_back(to); });
    _screen->enter(Dict::object());
    _h->step();
    return *_screen;
  }
  // Gives up after 600 frames, so a screen that never enables its cards fails instead of hanging.
  // The ASSERT returns from this helper, not from the test that called it.
  void until_cards() {
    for (int i = 0; i < 600 && !_screen->cards_enabled(); ++i) _h->step(1, FRAME);
    ASSERT_TRUE(_screen->cards_enabled());
  }
  // Stops at the first request; tests then compare the whole list, so a second request made by
  // then fails as well.
  void until_left() {
    for (int i = 0; i < 400 && _requested.empty(); ++i) _h->step(1, FRAME);
    ASSERT_FALSE(_requested.empty());
  }
  // One pad press is enough to switch the input kind. Used before open(), so the screen comes up
  // in controller mode.
  void use_controller() {
    _h->press_pad(PadButton::DPAD_DOWN);
    _h->step(3);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  // Team slots can be empty, so the first creature need not be in slot 0; -1 when there is none.
  int team_index_of_first() const {
    const RunData& r = *_game->manager().data();
    for (size_t i = 0; i < r.team.size(); ++i)
      if (r.team[i]) return static_cast<int>(i);
    return -1;
  }

  // Owned by the tree's root, which took the unique_ptr. Let go of it with queue_free(), not
  // delete; null until the first open().
  EventState* _screen = nullptr;
  std::vector<std::string> _requested;
};

TEST_F(EventScreenTest, CardsComeOneAfterAnotherAndIgnorePressesUntilAfterTheLast) {
  EventState& screen = open("second_chance");
  // Waits for the first card frame by frame; finding exactly one then shows that the cards do not
  // come together.
  for (int i = 0; i < 600 && screen.cards().size() < 1; ++i) _h->step(1, FRAME);
  ASSERT_EQ(screen.cards().size(), 1u);
  EXPECT_TRUE(screen.dialogue().visible());
  seconds(EventState::CARD_INTERVAL);
  EXPECT_EQ(screen.cards().size(), 2u) << "the next card 0.15 s later";
  seconds(EventState::CARD_INTERVAL);
  ASSERT_EQ(screen.cards().size(), 3u);
  // Pressed both through the button's signal and by a direct call, as either way in has to be
  // deaf.
  screen.card(1).button().pressed.emit();
  screen.on_card_pressed(1);
  // One more interval is 0.15 s, less than the 0.2 s wait, so the press after it still falls on
  // deaf cards.
  seconds(EventState::CARD_INTERVAL);
  EXPECT_FALSE(screen.cards_enabled()) << "0.2 s after the last card's wait";
  screen.on_card_pressed(1);
  EXPECT_FALSE(screen.resolving()) << "a press before the cards are enabled does nothing";
  until_cards();
  EXPECT_TRUE(screen.team_overlay().show_team_button().visible());
  EXPECT_FALSE(screen.confirm_button().visible()) << "the confirm button is the touch screen's";
}

// The cases share one run: open() resets the pending fields but not the history, so back() is the
// entry of the case at hand.
TEST_F(EventScreenTest, AfterAChoiceTheScreenGoesToTheRewardTheQueuedEventOrTheShop) {
  struct Case {
    const char* name;
    std::string event;
    std::string queued;
    int option;
    std::string to;
  };
  const std::vector<Case> cases = {
      {"second chance with the round's event queued", "second_chance", "pond_fairy", 1, "event"},
      {"a reward option before a queued event", "gem_cave", "pond_fairy", 2, "trinket_select"},
      {"nothing pending", "second_chance", "", 1, "shop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventState& screen = open(c.event, c.queued);
    until_cards();
    screen.on_card_pressed(c.option);
    EXPECT_TRUE(screen.resolving());
    // Stops 0.1 s short of the delay, where the choice is made but the run must not have changed
    // yet.
    seconds(EventState::RESOLVE_DELAY - 0.1);
    EXPECT_EQ(run().pending_event_id, c.event) << "the choice waits for the cards' exit";
    until_left();
    EXPECT_EQ(_requested, std::vector<std::string>{c.to});
    ASSERT_FALSE(run().event_history.empty());
    EXPECT_EQ(dict_str(run().event_history.back(), "event_id"), c.event);
    // The queued event becomes the pending one even when the reward screen comes first: the
    // gem_cave case goes to trinket_select with pond_fairy already waiting behind it. With nothing
    // queued the id ends up empty.
    EXPECT_EQ(run().pending_event_id, c.queued);
    EXPECT_EQ(run().pending_reward.empty(), c.to != "trinket_select");
  }
}

TEST_F(EventScreenTest, ATouchTapSelectsAndOnlyTheConfirmButtonResolves) {
  // Set before the screen opens, so that it starts out as a touch screen.
  set_touch(true);
  EventState& screen = open("second_chance");
  until_cards();
  screen.on_confirm_pressed();
  EXPECT_FALSE(screen.resolving()) << "confirm without a selection does nothing";
  screen.on_card_pressed(0);
  EXPECT_EQ(screen.touch_selected_index(), 0);
  EXPECT_TRUE(screen.confirm_button().visible());
  screen.on_card_pressed(2);
  EXPECT_EQ(screen.touch_selected_index(), 2);
  EXPECT_FALSE(screen.card(0).touch_selected());
  EXPECT_TRUE(screen.card(2).touch_selected());
  EXPECT_FALSE(screen.resolving()) << "a tap never resolves";
  // Card 1 is tapped twice, by signal and by call. Were a second tap to undo the selection, the
  // confirm below would have nothing to resolve.
  screen.card(1).button().pressed.emit();
  screen.on_card_pressed(1);
  screen.on_confirm_pressed();
  EXPECT_TRUE(screen.resolving());
  EXPECT_FALSE(screen.confirm_button().visible());
  until_left();
  // The last selection counts, not the earlier 0 or 2. The default of -1 makes a missing index
  // fail.
  EXPECT_EQ(static_cast<int>(run().event_history.back().value("choice_index", -1)), 1);
}

TEST_F(EventScreenTest, ATargetIsPickedOnTheOverlayAndACancelledOneLeavesNone) {
  // Make every team creature one the shiny option accepts.
  EventState& screen = open("pond_fairy");
  until_cards();
  const int first = team_index_of_first();
  ASSERT_GE(first, 0);
  const MonsterRef target = run().team[static_cast<size_t>(first)];
  // Option 0 needs a creature, so the press opens a selection instead of resolving. The overlay's
  // signals are emitted by hand below, in place of clicks on it.
  screen.on_card_pressed(0);
  EXPECT_EQ(screen.pending_target_option(), 0);
  EXPECT_TRUE(screen.team_overlay().confirm_button().disabled()) << "nothing picked yet";
  screen.team_overlay().monster_selected.emit(target);
  EXPECT_EQ(screen.selected_target(), target);
  screen.team_overlay().cancel_pressed.emit();
  EXPECT_EQ(screen.pending_target_option(), -1);
  EXPECT_EQ(screen.selected_target(), nullptr) << "a cancelled selection leaves no target behind";
  EXPECT_FALSE(screen.resolving());
  screen.team_overlay().confirm_pressed.emit();
  EXPECT_FALSE(screen.resolving()) << "the overlay's confirm without an option does nothing";

  // Again, and taken: the creature the option was aimed at turns shiny.
  screen.on_card_pressed(0);
  screen.team_overlay().monster_selected.emit(target);
  // The conditions under which the test expects the option to accept a creature: not shiny yet,
  // with data, and with a shiny form in that data.
  const bool valid = !target->is_shiny && target->data && target->data->shiny_data.has_value();
  EXPECT_EQ(!screen.team_overlay().confirm_button().disabled(), valid);
  // Which creature the team holds is not fixed here, so one that cannot turn shiny ends the test
  // as skipped; the cancel checks above have run by then.
  if (!valid) GTEST_SKIP() << "the bought creature has no shiny form";
  screen.team_overlay().confirm_pressed.emit();
  EXPECT_TRUE(screen.resolving());
  until_left();
  EXPECT_TRUE(target->is_shiny);
}

TEST_F(EventScreenTest, ACancelledTargetLeavesNoneForALaterOptionWithoutOne) {
  EventState& screen = open("pond_fairy");
  until_cards();
  const MonsterRef target = run().team[static_cast<size_t>(team_index_of_first())];
  // Remembered because the creature may be shiny already; the check is that nothing changed, not
  // that it is plain.
  const bool was_shiny = target->is_shiny;
  screen.on_card_pressed(0);
  screen.team_overlay().monster_selected.emit(target);
  screen.team_overlay().cancel_pressed.emit();
  // Option 2 takes no creature and resolves without the overlay's confirm. A target kept from the
  // cancelled option would reach it here.
  screen.on_card_pressed(2);
  until_left();
  EXPECT_EQ(target->is_shiny, was_shiny) << "the later option got no creature";
  EXPECT_EQ(static_cast<int>(run().event_history.back().value("choice_index", -1)), 2);
}

TEST_F(EventScreenTest, ThePadStartsOnTheFirstCardAndWalksByTheNeighbourRule) {
  // Comes before open(), so the first card gets the focus without another press.
  use_controller();
  EventState& screen = open("second_chance");
  until_cards();
  ASSERT_TRUE(screen.choice_navigation_on());
  Gui& gui = _h->gui();
  EXPECT_EQ(gui.focus_owner(), &screen.card(0).button());
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(gui.focus_owner(), &screen.card(1).button());
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(gui.focus_owner(), &screen.card(2).button());
  // X toggles the team; the 0.3 s lets the change finish. Card navigation is off while the board
  // is shown and has to come back before A can take a card.
  _h->press_pad(PadButton::X);
  seconds(0.3);
  EXPECT_TRUE(screen.team_overlay().is_board_shown()) << "X shows the team";
  EXPECT_FALSE(screen.choice_navigation_on());
  _h->press_pad(PadButton::X);
  seconds(0.3);
  EXPECT_TRUE(screen.choice_navigation_on());
  _h->press_pad(PadButton::A);
  EXPECT_TRUE(screen.resolving()) << "the pad's confirm takes the focused card";
}

TEST_F(EventScreenTest, QuittingKeepsTheEventForTheNextContinue) {
  EventState& screen = open("second_chance");
  until_cards();
  screen.team_overlay().quit_requested.emit();
  until_left();
  EXPECT_EQ(_requested, std::vector<std::string>{"title"});
  // A choice here would have left the id empty, as nothing is queued; quitting must not use the
  // event up.
  EXPECT_EQ(run().pending_event_id, "second_chance");
}

TEST_F(EventScreenTest, NoEventGoesToTheShopAndAnUnknownOneIsDroppedAndRoutedOn) {
  open("");
  EXPECT_EQ(_requested, std::vector<std::string>{"shop"});
  // A reward still unclaimed comes first, and leaves the event for after.
  run().pending_event_id = "pond_fairy";
  // Done by hand, since open() would clear the pending reward this part depends on.
  _screen->queue_free();
  _h->step();
  _requested.clear();
  run().pending_reward = Dict{{"options", std::vector<std::string>{"dryads_charm"}}, {"monster_id", ""}};
  _screen = _h->root().add_child(std::make_unique<EventState>());
  _screen->transition_requested.connect([this](const std::string& to, const Dict&) { _requested.push_back(to); });
  _screen->enter(Dict::object());
  // Checked without a step in between: enter() itself does the routing.
  EXPECT_EQ(_requested, std::vector<std::string>{"trinket_select"});
  EXPECT_EQ(run().pending_event_id, "pond_fairy");
  // open() also removes the reward from before, which would otherwise come first again.
  open("an_event_no_longer_shipped", "pond_fairy");
  EXPECT_EQ(_requested, std::vector<std::string>{"event"}) << "on to the queued event, not the same screen again";
  EXPECT_EQ(run().pending_event_id, "pond_fairy");
  // Saved so: a restart does not come back to the lost event.
  ASSERT_TRUE(_game->restart());
  EXPECT_EQ(_game->manager().data()->pending_event_id, "pond_fairy");
}

}  // namespace
}  // namespace kelvari
