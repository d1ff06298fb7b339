// The team overlay over the event and trinket screens: the neighbour rule,
// the HUD texts, target selection as an event screen drives it, the show-team
// toggle, the HUD overlays one at a time, inspect refusals, and the pad's
// navigation (ring, shoulders, cancel, waits that end with the overlay).

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/translation.h"
#include "engine/ui/gui.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/inspect/painted_species_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/team_overlay/team_overlay.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_keys.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari::popuptest {
namespace {

// geometric_neighbour returns the index of the candidate with the lowest score, or -1 if none lies
// more than 1 px forward. In the first case (30, -20) scores 20 + 3 * 30 = 110 and loses to (0,
// -100) with 100. In the tie both candidates score 40 + 3 * 10 = 70, and the lower index wins.
TEST(NeighbourRule, ScoresThreeTimesTheSideDistancePlusTheForwardOne) {
  const Rect2 member{{100, 200}, {20, 20}};
  // Each rectangle is as large as the member, so dx and dy are the distances whether they are
  // taken between corners or centres.
  auto at = [](double dx, double dy) { return Rect2{{100 + dx, 200 + dy}, {20, 20}}; };
  struct Case {
    const char* what;
    std::vector<Rect2> candidates;
    FocusDirection direction;
    int expected;
  };
  const std::vector<Case> cases = {
      {"100 straight up (score 100) beats 20 up and 30 aside (110)", {at(30, -20), at(0, -100)}, FocusDirection::UP, 1},
      {"a level candidate is never up", {at(50, 0)}, FocusDirection::UP, -1},
      {"a level candidate is never down", {at(-50, 0)}, FocusDirection::DOWN, -1},
      {"forward of 1 px does not count", {at(0, 1)}, FocusDirection::DOWN, -1},
      {"just past 1 px counts", {at(0, 1.5)}, FocusDirection::DOWN, 0},
      {"the earlier member wins a tie", {at(-10, 40), at(10, 40)}, FocusDirection::DOWN, 0},
      {"left looks along -x", {at(40, 0), at(-40, 5)}, FocusDirection::LEFT, 1},
      {"right looks along +x", {at(40, 0), at(-40, 5)}, FocusDirection::RIGHT, 0},
      {"nothing at all", {}, FocusDirection::RIGHT, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(geometric_neighbour(member, c.candidates, c.direction), c.expected) << c.what;
}

class TeamOverlayTest : public PopupsTest {
 protected:
  // Makes the overlay on first use and returns the same one until a test clears the pointer. The
  // tree owns it, so a test that frees it has to set _overlay to null, or the next call returns a
  // dead node.
  TeamOverlay& overlay() {
    if (!_overlay) {
      _overlay = _h->root().make_child<TeamOverlay>();
      _h->step();
    }
    return *_overlay;
  }
  // Fills slots from the front, at most the team's six, and does not empty the others. A smaller
  // count after a larger one therefore leaves creatures behind.
  void fill_board(int creatures) {
    for (int i = 0; i < creatures && i < 6; ++i) _run->team[static_cast<size_t>(i)] = monster(SPROUT);
  }
  // Thirty frames outlast the overlay's show and hide animations and the inspect popup's closing.
  void settle() { _h->step(30); }
  TeamOverlay* _overlay = nullptr;
};

TEST_F(TeamOverlayTest, HudShowsTheRunsDayLivesWinsAndBag) {
  // The shipped English table is loaded because the day label is checked as finished text.
  Dict table;
  ASSERT_TRUE(read_json_file(content_dir() / "translations" / "en.json", table));
  Translation::instance().add_table("en", table);
  Translation::instance().set_locale("en");
  struct Case {
    int wins;
    const char* text;
  };
  // Twelve wins show as "12/10": the count is not held to the goal.
  for (const Case& c : {Case{0, "0/10"}, Case{4, "4/10"}, Case{12, "12/10"}}) {
    _run->current_wins = c.wins;
    _run->vitals().lives = 3;
    _run->current_round = 7;
    _run->trinkets().held = {"popuptest_a", "popuptest_a", "popuptest_b"};
    // The run's fields are plain data, so the HUD shows new values only once it is told to read
    // them again.
    overlay().update_hud_display();
    EXPECT_EQ(overlay().wins_label().text(), c.text);
    EXPECT_EQ(overlay().lives_label().text(), "3");
    EXPECT_EQ(overlay().day_label().text(), "Day 7");
    EXPECT_EQ(overlay().lives_icon().texture(), LivesIcons::for_run(_run.get()));
  }
  // Duplicates count one by one: two of popuptest_a and one of popuptest_b make 3.
  EXPECT_EQ(overlay().bag().count_label().text(), "3");
  EXPECT_TRUE(overlay().trainer_panel().visible()) << "the painter exists";
  // An id with no trainer behind it has to hide the panel and not leave the painter's in place.
  _run->trainer_id = "no_such_trainer";
  overlay().update_hud_display();
  EXPECT_FALSE(overlay().trainer_panel().visible());
  EXPECT_FALSE(overlay().is_board_shown()) << "hidden at start";
  EXPECT_FALSE(overlay().show_team_button().visible());
  // Translation is one shared instance, so the table would otherwise stay loaded for the tests
  // after this one.
  Translation::instance().clear();
}

// Stands in for the event screen: enables confirm only for a valid target.
struct FakeEventScreen {
  TeamOverlay& overlay;
  MonsterRef valid;
  MonsterRef picked;
  int confirms = 0;
  ConnectionSet connections;
  // Both lambdas hold this, so the object must not be copied or moved while it is connected. Every
  // selection is answered, also one that is not valid, so picking a wrong creature after the right
  // one disables confirm again.
  explicit FakeEventScreen(TeamOverlay& o, MonsterRef ok) : overlay(o), valid(std::move(ok)) {
    connections += overlay.monster_selected.connect([this](MonsterRef m) {
      picked = m;
      overlay.set_can_confirm(m == valid);
    });
    connections += overlay.confirm_pressed.connect([this] { ++confirms; });
  }
};

TEST_F(TeamOverlayTest, TargetSelectionEnablesConfirmOnlyWhenTheScreenAllowsAndEndClearsIt) {
  fill_board(2);
  MonsterRef valid = _run->team[1];
  // The screen is connected before selection starts, so it hears the first pick. Only the creature
  // in slot 1 will be allowed.
  FakeEventScreen screen(overlay(), valid);
  overlay().start_target_selection();
  EXPECT_TRUE(overlay().is_board_shown()) << "show makes the container visible at once";
  // Confirm is shown from the start but disabled, since nothing has been picked yet. These checks
  // run before settle, so all of this has to be in place before the show animation has played.
  EXPECT_TRUE(overlay().confirm_button().disabled());
  EXPECT_TRUE(overlay().confirm_button().visible());
  EXPECT_TRUE(overlay().cancel_button().visible());
  EXPECT_TRUE(overlay().choose_label().visible());
  EXPECT_TRUE(overlay().team_ui().can_select_monster);
  settle();

  // Emitting the slot's pressed signal takes the whole path: slot, team view, the overlay's
  // monster_selected, the screen's answer through set_can_confirm, and the confirm button.
  overlay().team_ui().team_slots[0]->pressed.emit();
  EXPECT_EQ(screen.picked, _run->team[0]);
  EXPECT_TRUE(overlay().confirm_button().disabled()) << "not a valid target";
  overlay().team_ui().team_slots[1]->pressed.emit();
  EXPECT_EQ(screen.picked, valid);
  EXPECT_FALSE(overlay().confirm_button().disabled());
  overlay().confirm_button().pressed.emit();
  EXPECT_EQ(screen.confirms, 1);

  // The end works in two stages: selection, confirm and label are gone at once, while the board
  // itself goes only after the hide animation, hence the settle further down.
  overlay().end_target_selection();
  EXPECT_EQ(overlay().team_ui().selected_slot(), nullptr);
  EXPECT_FALSE(overlay().confirm_button().visible());
  EXPECT_FALSE(overlay().choose_label().visible());
  settle();
  EXPECT_FALSE(overlay().is_board_shown()) << "the hide animation leaves it hidden";
}

TEST_F(TeamOverlayTest, ShowTeamButtonFadesInTogglesTheBoardAndItsHotkeyNeedsTheButton) {
  std::vector<bool> toggles;
  ConnectionSet c;
  c += overlay().team_toggled.connect([&](bool v) { toggles.push_back(v); });
  // Nothing has revealed the button yet, so this call has to leave both the board and the toggle
  // signal alone.
  overlay().toggle_team_via_hotkey();
  EXPECT_TRUE(toggles.empty()) << "the hotkey acts only while the button shows";

  overlay().reveal_show_team_button();
  EXPECT_TRUE(overlay().show_team_button().visible());
  // The button is already visible but fully clear, so the fade starts from zero and does not flash
  // at full strength first.
  EXPECT_DOUBLE_EQ(overlay().show_team_button().modulate().a, 0.0);
  // Six frames in, the fade has to be under way but not over; ten more have to end it. The fade
  // therefore takes more than 6 and at most 16 frames.
  _h->step(6);
  EXPECT_GT(overlay().show_team_button().modulate().a, 0.0);
  EXPECT_LT(overlay().show_team_button().modulate().a, 1.0);
  _h->step(10);
  EXPECT_DOUBLE_EQ(overlay().show_team_button().modulate().a, 1.0);

  overlay().show_team_button().pressed.emit();
  EXPECT_TRUE(overlay().is_board_shown());
  EXPECT_EQ(overlay().show_team_button().text(), TeamOverlay::HIDE_KEY);
  EXPECT_FALSE(overlay().team_ui().can_select_monster) << "shown for looking";
  EXPECT_FALSE(overlay().confirm_button().visible());
  settle();
  // The settle before this lets the show animation end first. The hotkey then takes the same path
  // as the button and changes its text back.
  overlay().toggle_team_via_hotkey();
  EXPECT_EQ(overlay().show_team_button().text(), TeamOverlay::SHOW_TEAM_KEY);
  settle();
  EXPECT_FALSE(overlay().is_board_shown());
  // The early hotkey and the reveal add nothing, so the list holds just the button's true and the
  // hotkey's false.
  EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
}

TEST_F(TeamOverlayTest, HudOverlaysOpenOneAtATimeAndToggleClosed) {
  overlay().dex_button().pressed.emit();
  EXPECT_TRUE(overlay().dex().visible());
  EXPECT_TRUE(overlay().is_hud_overlay_open());
  // The bag cannot be opened while a HUD overlay is up. The check further down makes sure that its
  // button comes back once the last overlay closes.
  EXPECT_TRUE(overlay().bag().open_button().disabled());
  // The quit button is pressed with the dex still open. Changing from one overlay to another needs
  // no closing press in between.
  overlay().quit_button().pressed.emit();
  EXPECT_FALSE(overlay().dex().visible());
  EXPECT_TRUE(overlay().quit_prompt().visible());
  overlay().settings_button().pressed.emit();
  EXPECT_FALSE(overlay().dex().visible()) << "settings hides the dex and the quit prompt first";
  EXPECT_FALSE(overlay().quit_prompt().visible());
  EXPECT_TRUE(overlay().settings_menu().visible());
  // The same button closes what it opened, so pressing it twice leaves the HUD as it was.
  overlay().settings_button().pressed.emit();
  EXPECT_FALSE(overlay().settings_menu().visible());
  EXPECT_FALSE(overlay().is_hud_overlay_open()) << "a second press closes it and ends the overlay";
  EXPECT_FALSE(overlay().bag().open_button().disabled());

  int quits = 0;
  ConnectionSet c;
  c += overlay().quit_requested.connect([&] { ++quits; });
  overlay().quit_button().pressed.emit();
  overlay().quit_prompt().cancel_button->pressed.emit();
  EXPECT_FALSE(overlay().is_hud_overlay_open());
  overlay().quit_button().pressed.emit();
  overlay().quit_prompt().confirm_button->pressed.emit();
  // The prompt was opened twice, cancelled once and confirmed once, so a count of 1 also shows
  // that cancelling does not ask to quit.
  EXPECT_EQ(quits, 1);
}

TEST_F(TeamOverlayTest, RequestInspectRefusesNoneAnOpenOverlayAnOpenPopupAndAHiddenBoard) {
  fill_board(1);
  MonsterRef m = _run->team[0];
  EXPECT_FALSE(overlay().request_inspect(nullptr, false)) << "no creature";
  // With the second argument left out the board has to be shown. Passing false lifts only that
  // condition; the other refusals still hold, as the calls below show.
  EXPECT_FALSE(overlay().request_inspect(m)) << "board hidden";
  EXPECT_TRUE(overlay().request_inspect(m, false)) << "the event screen's options need no board";
  EXPECT_TRUE(overlay().inspect_popup().is_open());
  EXPECT_TRUE(overlay().is_hud_overlay_open());
  EXPECT_FALSE(overlay().request_inspect(m, false)) << "already open";
  int closed = 0;
  ConnectionSet c;
  c += overlay().inspect_closed.connect([&] { ++closed; });
  overlay().inspect_popup().close();
  // inspect_closed is sent within close() itself, before the closing animation has run.
  EXPECT_EQ(closed, 1);
  // The animation has to end here, so that the next refusal comes from the dex and not from a
  // popup that is still closing.
  settle();
  overlay().dex_button().pressed.emit();
  EXPECT_FALSE(overlay().request_inspect(m, false)) << "dex open";
  // This second press closes the dex. Without it the last request would be refused as well.
  overlay().dex_button().pressed.emit();
  overlay().start_target_selection();
  // The board is now shown and nothing else is open, so the call with the default argument goes
  // through.
  EXPECT_TRUE(overlay().request_inspect(m));
}

TEST_F(TeamOverlayTest, NavigationStartsAfterItsWaitOnTheFirstSlotOrTheBag) {
  struct Case {
    int creatures;
    bool bag_first;
  };
  // The empty board has to come first, since fill_board only adds creatures and both rounds use
  // the same run.
  for (const Case& c : {Case{0, true}, Case{3, false}}) {
    SCOPED_TRACE(c.creatures);
    fill_board(c.creatures);
    use_controller(true);
    overlay().start_target_selection();
    overlay().enable_team_navigation(true);
    // The ring is built only after a short wait, and the 10 frames stepped below are enough for it
    // to end.
    EXPECT_TRUE(overlay().navigable_slots().empty()) << "nothing before the wait";
    _h->step(10);
    Control* focus = _h->gui().focus_owner();
    // With no creature to start from, focus falls back to the bag's open button.
    if (c.bag_first) {
      EXPECT_EQ(focus, &overlay().bag().open_button());
    } else {
      ASSERT_EQ(overlay().navigable_slots().size(), 3u);
      EXPECT_EQ(focus, overlay().team_ui().team_slots[0]);
    }
    // Empty slots take no focus, so the pad passes over them.
    for (size_t i = static_cast<size_t>(c.creatures); i < 6; ++i)
      EXPECT_EQ(overlay().team_ui().team_slots[i]->focus_mode(), FocusMode::NONE) << "empty slot " << i;
    overlay().disable_team_navigation();
    EXPECT_TRUE(overlay().navigable_slots().empty());
    EXPECT_EQ(overlay().dex_button().focus_mode(), FocusMode::NONE);
    // Each case needs a fresh overlay. The step lets the queued free take place, and clearing the
    // pointer makes overlay() build a new one.
    _overlay->queue_free();
    _h->step();
    _overlay = nullptr;
  }
}

TEST_F(TeamOverlayTest, NavigationWaitEndsWithTheOverlayAndWithTheBoardHidden) {
  use_controller(true);
  overlay().start_target_selection();
  overlay().enable_team_navigation(true);
  _overlay->queue_free();
  // Cleared before the frames are stepped, so that the next call of overlay() cannot return the
  // freed node.
  _overlay = nullptr;
  _h->step(20);  // the wait would end here: it must not touch the freed overlay

  // This is a new overlay whose board was not shown, so the wait runs out with nothing to
  // navigate. The bag's button is checked because that is where focus goes when a shown board has
  // no creature.
  overlay().enable_team_navigation(false);
  _h->step(20);
  EXPECT_NE(_h->gui().focus_owner(), &overlay().bag().open_button()) << "the board is hidden: no ring";
  EXPECT_TRUE(overlay().navigable_slots().empty());
}

TEST_F(TeamOverlayTest, PadInputFollowsItsOrder) {
  fill_board(2);
  use_controller(true);
  overlay();
  // The board hidden: shoulders do nothing.
  overlay().enable_team_navigation(false);
  _h->press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_FALSE(overlay().bag().is_open());

  // The hotkey works only once the button is revealed, and navigation needs a shown board, so the
  // order of these three calls matters.
  overlay().reveal_show_team_button();
  overlay().toggle_team_via_hotkey();
  overlay().enable_team_navigation(false);
  _h->step(10);
  ASSERT_EQ(_h->gui().focus_owner(), overlay().team_ui().team_slots[0]);

  // Cancel with the bag closed and no overlay is left to the screen.
  bool reached_screen = false;
  // The handler sits at the unhandled stage, so it hears only input that the overlay did not take.
  // It returns false to leave the event untouched and just notes that a cancel got through. The
  // flag is declared before the connection and so outlives it.
  ScopedConnection screen = _h->gui().add_input_handler(
      &_h->root(),
      [&](const InputEvent& e) {
        if (_h->gui().actions().is_action_pressed(e, "ui_cancel")) reached_screen = true;
        return false;
      },
      InputStage::UNHANDLED);
  _h->press_pad(PadButton::B);
  EXPECT_TRUE(reached_screen);

  _h->press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_TRUE(overlay().bag().is_open());
  // The flag is still true from the cancel above and has to be reset, or the check that the bag
  // took this one would mean nothing.
  reached_screen = false;
  _h->press_pad(PadButton::B);
  EXPECT_FALSE(overlay().bag().is_open()) << "cancel closes the bag";
  EXPECT_FALSE(reached_screen);
  EXPECT_EQ(_h->gui().focus_owner(), &overlay().bag().open_button());

  // The right shoulder inspects the creature whose slot has focus. Slot 1 is chosen because focus
  // started on slot 0, so a handler that just took the first slot would fail.
  overlay().team_ui().team_slots[1]->grab_focus();
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_TRUE(overlay().inspect_popup().is_open());
  EXPECT_EQ(overlay().inspect_popup().source_monster(), _run->team[1]);
  overlay().inspect_popup().close();
  settle();
  EXPECT_EQ(_h->gui().focus_owner(), overlay().team_ui().team_slots[1]) << "focus returns to the slot";

  // A HUD overlay: cancel presses the quit prompt's cancel.
  overlay().quit_button().pressed.emit();
  // Focus starts on the prompt's cancel, so a hasty press of the accept button does not quit the
  // run.
  EXPECT_EQ(_h->gui().focus_owner(), overlay().quit_prompt().cancel_button);
  // While the prompt is up the slots behind it take no focus, so the pad cannot wander out of it.
  EXPECT_EQ(overlay().team_ui().team_slots[0]->focus_mode(), FocusMode::NONE) << "ring unfocusable";
  _h->press_pad(PadButton::B);
  EXPECT_FALSE(overlay().is_hud_overlay_open());
  // Focus was on slot 1 before the prompt opened, yet closing a HUD overlay sends it to the dex
  // button. The inspect popup above behaves differently and returns to its slot.
  EXPECT_EQ(_h->gui().focus_owner(), &overlay().dex_button()) << "restored preferring the dex button";
}

TEST_F(TeamOverlayTest, APadReachesEveryRingMemberFromTheFirstSlot) {
  fill_board(4);
  // One creature on the bench besides the four on the team, so the ring has to span both rows.
  _run->bench[0] = monster(PLAIN);
  _run->trinkets().held = {"popuptest_a", "popuptest_b", "popuptest_c"};
  use_controller(true);
  overlay().update_hud_display();
  overlay().start_target_selection();
  overlay().enable_team_navigation(true);
  _h->step(10);
  Control* seed = overlay().team_ui().team_slots[0];
  ASSERT_EQ(_h->gui().focus_owner(), seed);
  // The count is checked first, because the loops below go through the ring itself and would not
  // notice a member that is missing from it.
  std::vector<Control*> ring = overlay().ring_members();
  EXPECT_EQ(ring.size(), 5u + 4u + 2u) << "5 creatures, bag, 3 HUD buttons, confirm and cancel";
  // The first search is kept to the board's container, so members outside it, such as HUD buttons,
  // are let off. The second covers the whole overlay and lets none off.
  testkit::Reach reach = testkit::reach_all(_h->gui(), seed, overlay().board_container());
  for (Control* member : ring)
    EXPECT_TRUE(reach.reached.count(member) || !overlay().board_container().is_ancestor_of(member)) << member->name();
  testkit::Reach whole = testkit::reach_all(_h->gui(), seed, *_overlay);
  for (Control* member : ring) EXPECT_TRUE(whole.reached.count(member)) << member->name();

  _h->press_pad(PadButton::LEFT_SHOULDER);
  _h->step(3);
  ASSERT_TRUE(overlay().bag().is_open());
  std::vector<TrinketIcon*> icons = overlay().bag().get_focusable_trinkets();
  ASSERT_FALSE(icons.empty());
  EXPECT_EQ(_h->gui().focus_owner(), icons.front());
  // The search is repeated with the bag open, because its trinkets now take part in the navigation
  // and must not cut off a member. The ring is asked for anew, as opening the bag may change it.
  whole = testkit::reach_all(_h->gui(), seed, *_overlay);
  for (Control* member : overlay().ring_members()) EXPECT_TRUE(whole.reached.count(member)) << member->name();
}

TEST_F(TeamOverlayTest, TrainerActionOpensThePaintedPopupOrInspectsAndIsRefusedMeanwhile) {
  fill_board(1);
  // The painter's popup lists the species stored under this key in the run, so one is put there.
  _run->blackboard[std::string(run_keys::PAINTED_SPECIES)] = Dict::array({SPROUT});
  use_controller(true);
  overlay().update_hud_display();
  ASSERT_NE(overlay().trainer_action_button(), nullptr);
  // The panel's signal is sent directly, without going through its button. The refusal therefore
  // has to sit in the overlay's handler and not only in a disabled button.
  overlay().trainer_panel().action_pressed.emit("painter");
  EXPECT_FALSE(overlay().painted_popup().visible()) << "ignored with the board hidden";

  overlay().start_target_selection();
  overlay().enable_team_navigation(true);
  _h->step(10);
  overlay().dex_button().pressed.emit();
  overlay().trainer_panel().action_pressed.emit("painter");
  EXPECT_FALSE(overlay().painted_popup().visible()) << "ignored while a HUD overlay is open";
  // Closes the dex again, so that the same signal is now accepted.
  overlay().dex_button().pressed.emit();

  overlay().trainer_panel().action_pressed.emit("painter");
  EXPECT_TRUE(overlay().painted_popup().visible());
  EXPECT_TRUE(overlay().is_hud_overlay_open());
  EXPECT_EQ(overlay().team_ui().team_slots[0]->focus_mode(), FocusMode::NONE) << "ring unfocusable";
  // The popup only asks to be closed. The overlay does the closing, ends the HUD overlay state and
  // makes the slots focusable again.
  overlay().painted_popup().close_requested.emit();
  EXPECT_FALSE(overlay().painted_popup().visible());
  EXPECT_FALSE(overlay().is_hud_overlay_open());
  EXPECT_NE(overlay().team_ui().team_slots[0]->focus_mode(), FocusMode::NONE) << "ring restored";

  // The gamer's armed species opens the inspect popup, returning focus to the action button.
  _run->trainer_id = "gamer";
  // armed_species_query returns a reference to a shared function, so the old one is copied here
  // and put back at the end. An ASSERT in between would leave the test early and skip that.
  auto saved = TrainerPanelAction::armed_species_query();
  TrainerPanelAction::armed_species_query() = [](const RunData&) { return std::string(SWIFT); };
  overlay().update_hud_display();
  // The change of trainer changes the panel, so the ring is built again to take in the gamer's
  // action button. Focus has to return to that button when the popup closes.
  overlay().build_ring();
  overlay().trainer_panel().action_pressed.emit("gamer");
  EXPECT_TRUE(overlay().inspect_popup().is_open());
  EXPECT_EQ(overlay().inspect_popup().source_monster()->data->id, SWIFT);
  overlay().inspect_popup().close();
  settle();
  EXPECT_EQ(_h->gui().focus_owner(), overlay().trainer_action_button());
  TrainerPanelAction::armed_species_query() = saved;
}

// Keyboard players get no ring, so every button has to be reachable through the ordinary focus
// neighbours alone.
TEST_F(TeamOverlayTest, TheKeyboardReachesEveryButtonWithoutARing) {
  fill_board(2);
  overlay().reveal_show_team_button();
  overlay().start_target_selection();
  settle();
  _h->press_key(SDLK_TAB);
  EXPECT_FALSE(_h->input_manager().is_using_controller()) << "keys never switch to controller mode";
  // navigable_slots stays empty because enable_team_navigation is not called and a key press does
  // not start it either.
  EXPECT_TRUE(overlay().navigable_slots().empty()) << "no ring for keyboard players";
  overlay().dex_button().grab_focus();
  testkit::Reach reach = testkit::reach_all(_h->gui(), &overlay().dex_button(), *_overlay);
  for (Control* button :
       std::initializer_list<Control*>{&overlay().dex_button(), &overlay().settings_button(), &overlay().quit_button(),
                                       &overlay().confirm_button(), &overlay().cancel_button()})
    EXPECT_TRUE(reach.reached.count(button)) << button->name();
  // Ending the selection hides confirm and cancel, so the show-team button is checked in a second
  // search of its own, from the same starting button.
  overlay().end_target_selection();
  overlay().reveal_show_team_button();
  settle();
  reach = testkit::reach_all(_h->gui(), &overlay().dex_button(), *_overlay);
  EXPECT_TRUE(reach.reached.count(&overlay().show_team_button()));
}

}  // namespace
}  // namespace kelvari::popuptest
