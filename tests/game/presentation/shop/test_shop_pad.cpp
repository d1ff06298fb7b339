// The shop with a game controller: what the view takes before the controls
// (locks, an open bag, an overlay, disabled buttons), the right trigger's
// pulls, accept on a locked offer, parking on a bought offer, the bag, the
// inspect shoulder, the overlays and the focus around them, and a ring that
// reaches every control.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/gui.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/dex/dex_ui.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/shop/shop_fixture.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/presentation/trinket_select/trinket_select_ui.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/settings/settings_menu.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/run/run_trinkets.h"

namespace kelvari::shoptest {
namespace {

// Shared base for the pad tests. Events reach the shop by two ways: through the harness, as a
// player's press would, or straight into the view's handle_input, where the returned flag tells
// whether the view took the event or left it to the controls.
class ShopPadTest : public ShopTest {
 protected:
  void TearDown() override {
    // The flags are static and outlive the fixture, so a test that ends with a lesson pending or a
    // sequence active would pass that state on to the next one.
    TutorialFlags::reset();
    ShopTest::TearDown();
  }
  // Gold goes both to the run and to the view, which is told separately, and the team is written
  // before update_team_display() so the board shows it. Creature 5 is not among the four on the
  // sample shelf. May be called again within a test, as the reroll lesson does with another
  // amount.
  void fill(int gold = 10) {
    give_gold(gold);
    _run->team[0] = monster(5);
    view().update_shop_slots(sample_shelf(), false, false);
    view().update_gold(gold);
    view().update_team_display();
    _h->step(2);
  }
  void use_controller(bool on) {
    if (on) {
      _h->press_pad(PadButton::DPAD_DOWN);
    } else {
      // Forty frames pass first, then eight moves of 20 px each, from x = 300 to x = 440, stand
      // for a hand really moving the mouse.
      _h->step(40);
      for (int i = 0; i < 8; ++i) _h->send(InputEvent::mouse_motion({300.0 + i * 20, 300}, {20, 0}));
      _h->step();
    }
    // A fatal failure here ends this helper and not the test that called it.
    ASSERT_EQ(_h->input_manager().is_using_controller(), on);
  }
  Control* focus() { return _h->gui().focus_owner(); }
  static InputEvent pad(PadButton b) { return InputEvent::pad_button(0, b, true); }
  static InputEvent trigger(double value) { return InputEvent::pad_axis(0, PadAxis::TRIGGER_RIGHT, value); }
};

// The cases run one after another on the same view, so each has to leave it usable for the next.
// The plain X and Y cases come first, before any button has been disabled.
TEST_F(ShopPadTest, TheViewTakesWhatItsStateAllows) {
  struct Case {
    const char* what;
    std::string setup;  // "", "reroll_disabled", "battle_disabled", "quit_open", "locked"
    PadButton button;
    bool taken;
    int rerolls, battles;
  };
  // Zero counts occur with both answers. A disabled button still has its press taken, so nothing
  // else reacts to it; under an overlay or a lock the view returns false, and the press is left
  // for the controls.
  const std::vector<Case> cases = {
      {"X rerolls", "", PadButton::X, true, 1, 0},
      {"Y asks for the battle", "", PadButton::Y, true, 0, 1},
      {"X with the reroll button disabled is taken and does nothing", "reroll_disabled", PadButton::X, true, 0, 0},
      {"Y with the battle button disabled is taken and does nothing", "battle_disabled", PadButton::Y, true, 0, 0},
      {"an overlay leaves X to the controls", "quit_open", PadButton::X, false, 0, 0},
      {"an overlay leaves Y to the controls", "quit_open", PadButton::Y, false, 0, 0},
      {"a locked sequence leaves X to the controls", "locked", PadButton::X, false, 0, 0},
  };
  fill();
  use_controller(true);
  int rerolls = 0;
  int battles = 0;
  view().reroll_requested.connect([&] { ++rerolls; });
  view().battle_requested.connect([&] { ++battles; });
  for (const Case& c : cases) {
    rerolls = battles = 0;
    if (c.setup == "reroll_disabled") view().reroll_button().set_disabled(true);
    if (c.setup == "battle_disabled") view().battle_button().set_disabled(true);
    if (c.setup == "quit_open") view().quit_button().pressed.emit();
    if (c.setup == "locked") view().lock_interactions();
    EXPECT_EQ(view().handle_input(pad(c.button)), c.taken) << c.what;
    EXPECT_EQ(rerolls, c.rerolls) << c.what;
    EXPECT_EQ(battles, c.battles) << c.what;
    // The same signal that opened the prompt closes it. Two cases in a row use it, so a prompt
    // left open here would be closed by the second case's setup instead of opened.
    if (c.setup == "quit_open") view().quit_button().pressed.emit();
    if (c.setup == "locked") view().unlock_interactions();
    _h->step(30);  // past the reroll lockout
    view().update_gold(10);
    view().update_team_display();
  }
}

// Checks how a stream of trigger values becomes separate pulls, with the paddle as a second source
// for the same action. Time between reports matters as much as the values do.
TEST_F(ShopPadTest, TheRightTriggerFreezesOncePerPull) {
  struct Report {
    // Time stepped before this report is sent; 0 sends it at once, with no frame in between.
    int after_ms;
    bool digital;  // the paddle: `value` 1 presses, 0 lets go
    double value;
  };
  struct Case {
    const char* what;
    std::vector<Report> reports;
    int toggles;
  };
  // Traced for the second case: 0.6 is past half way and toggles once, 0.2 lets go, and 0.7 is a
  // new pull, so the count is 2. Without a fall in between, a pause decides: 0.9 repeated after
  // 200 ms counts again, while 0.9 soon after 0.6 belongs to the same pull. In the last two cases
  // whichever source came first holds off the other.
  const std::vector<Case> cases = {
      {"0.6 then 0.9 within 150 ms is one pull", {{0, false, 0.6}, {50, false, 0.9}}, 1},
      {"a fall to 0.2 and a new pull toggles back", {{0, false, 0.6}, {50, false, 0.2}, {50, false, 0.7}}, 2},
      {"0.9 again 200 ms later is a new pull", {{0, false, 0.9}, {200, false, 0.9}}, 2},
      {"a falling report after a pause is no new pull", {{0, false, 0.9}, {200, false, 0.7}}, 1},
      {"below half way is no pull", {{0, false, 0.4}, {50, false, 0.45}}, 0},
      {"the paddle held blocks the analog pull", {{0, true, 1}, {50, false, 0.9}, {50, false, 0.2}}, 1},
      {"an analog pull blocks the paddle", {{0, false, 0.9}, {50, true, 1}}, 1},
  };
  fill();
  use_controller(true);
  int toggles = 0;
  view().freeze_toggled.connect([&] { ++toggles; });
  for (const Case& c : cases) {
    toggles = 0;
    for (const Report& r : c.reports) {
      // One single frame of the given length, so 50 becomes 0.05 s. Dividing by 1000.0 keeps the
      // fraction that integer division would drop.
      if (r.after_ms > 0) _h->step(1, r.after_ms / 1000.0);
      view().handle_input(r.digital ? InputEvent::pad_button(0, PadButton::PADDLE1, r.value > 0) : trigger(r.value));
    }
    EXPECT_EQ(toggles, c.toggles) << c.what;
    // Let go of both sources before the next case.
    view().handle_input(InputEvent::pad_button(0, PadButton::PADDLE1, false));
    view().handle_input(trigger(0.0));
    // 0.3 s is longer than the 200 ms pause used in the cases, so the first report of the next
    // case cannot be counted as part of this one's pull.
    _h->step(1, 0.3);
  }
}

// Follows the same rule as a disabled reroll or battle button: the event is used up, but no signal
// goes out.
TEST_F(ShopPadTest, TheTriggerIsTakenButFreezesNothingWhileTheFreezeButtonIsDisabled) {
  fill();
  use_controller(true);
  int toggles = 0;
  view().freeze_toggled.connect([&] { ++toggles; });
  view().freeze_button().set_disabled(true);
  EXPECT_TRUE(view().handle_input(trigger(0.9)));
  EXPECT_EQ(toggles, 0);
}

TEST_F(ShopPadTest, AcceptBuysTheFocusedOfferOnlyWhileItsSlotTakesPresses) {
  fill();
  use_controller(true);
  std::vector<int> clicked;
  // The whole list of clicks is compared, so a press that bought twice or hit another slot would
  // show up as well as one that was missed.
  view().slot_clicked.connect([&](int i) { clicked.push_back(i); });
  view().slot(1).grab_focus();
  _h->press_pad(PadButton::A);
  EXPECT_EQ(clicked, std::vector<int>{1});
  // Creatures waiting for a place lock every offer, for a pad as for a click.
  _run->overflow.push_back(monster(4));
  // The overflow was changed in the run directly, and the slots get their lock when the view reads
  // the run again. The check on slot 2 makes sure the lock is in place before accept is tried.
  view().update_team_display();
  ASSERT_TRUE(view().slot(2).interaction_locked);
  view().slot(2).grab_focus();
  _h->press_pad(PadButton::A);
  EXPECT_EQ(clicked, std::vector<int>{1}) << "a locked offer is not bought by accept";
}

// When the focused offer is bought its slot can no longer hold the focus. The view remembers that
// slot as parked, so the next direction starts from there and the player does not lose the place
// on the shelf.
TEST_F(ShopPadTest, ABoughtOfferParksItsSlotUntilADirectionOrAcceptMovesOn) {
  fill();
  use_controller(true);
  view().slot(0).grab_focus();
  ShelfContents bought = sample_shelf();
  // std::monostate is the empty entry of a shelf place; the other four offers stay as they were.
  bought[0] = std::monostate{};
  view().update_shop_slots(bought, false, false);
  EXPECT_EQ(focus(), nullptr) << "the emptied slot lost the focus";
  EXPECT_EQ(view().parked_slot(), &view().slot(0));
  EXPECT_TRUE(view().slot(0).is_hover_lit()) << "its selector marks the place";
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(focus(), &view().slot(1)) << "right goes to the nearest control right of the parked slot";
  EXPECT_EQ(view().parked_slot(), nullptr);
  EXPECT_FALSE(view().slot(0).is_hover_lit());

  // Accept from a parked slot seeds the focus on the first offer there is.
  view().slot(1).grab_focus();
  // Places 0 and 1 are now both empty, so the first offer left is slot 2. That is where accept has
  // to put the focus, and it also shows that the search skips empty slots.
  bought[1] = std::monostate{};
  view().update_shop_slots(bought, false, false);
  ASSERT_EQ(view().parked_slot(), &view().slot(1));
  _h->press_pad(PadButton::A);
  EXPECT_EQ(focus(), &view().slot(2));
}

TEST_F(ShopPadTest, TheRightShoulderInspectsTheFocusedCreatureOnly) {
  fill();
  use_controller(true);
  // Place 4 of the sample shelf is the potion; fill() put a creature on the first team place,
  // which serves as the opposite case.
  view().slot(4).grab_focus();  // an item
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_FALSE(view().inspect_popup().is_open()) << "an item opens nothing";
  view().board().team_slots[0]->grab_focus();
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_TRUE(view().inspect_popup().is_open());
  EXPECT_TRUE(view().is_overlay_open());
  EXPECT_TRUE(view().ring_controls().empty()) << "the shop leaves the ring under the popup";
  // Inspecting is refused while the tutorial forbids it.
  view().inspect_popup().close_requested.emit();
  view().inspect_popup().close();
  _h->step(30);
  TutorialFlags::inspect_locked = true;
  EXPECT_FALSE(view().request_inspect(_run->team[0]));
  // Cleared before the objective is set, so the two refusals are tested apart: the first comes
  // from the lock flag, the second from the pending objective.
  TutorialFlags::inspect_locked = false;
  TutorialFlags::pending_objective = std::string(TutorialFlags::ACTION_SELECT_MONSTER);
  EXPECT_FALSE(view().request_inspect(_run->team[0]));
}

TEST_F(ShopPadTest, TheLeftShoulderOpensTheBagAndClosesItOntoItsButton) {
  fill();
  use_controller(true);
  _h->press_pad(PadButton::LEFT_SHOULDER);
  ASSERT_TRUE(view().trinket_bag().is_open());
  _h->press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_FALSE(view().trinket_bag().is_open());
  // The bag's button takes the focus on closing, so the pad has a control to move on from.
  EXPECT_EQ(focus(), &view().trinket_bag().open_button());
}

TEST_F(ShopPadTest, CancelOnTheQuitPromptPutsTheFocusOnTheBoard) {
  fill();
  use_controller(true);
  view().quit_button().pressed.emit();
  _h->step();
  ASSERT_TRUE(view().quit_prompt().visible());
  EXPECT_EQ(focus(), view().quit_prompt().cancel_button);
  EXPECT_TRUE(view().hud_selector().visible()) << "the selector frames the prompt's button";
  // The pointer takes over: the selector hides; the pad again: it is back on the button.
  use_controller(false);
  _h->step();
  EXPECT_FALSE(view().hud_selector().visible());
  // use_controller(true) makes the switch with a D-pad press, yet the selector is expected on the
  // cancel button below. The press that brings the pad back must therefore not move the focus away
  // from it.
  use_controller(true);
  _h->step();
  EXPECT_TRUE(view().hud_selector().visible());
  EXPECT_EQ(view().hud_selector().global_rect().center(), view().quit_prompt().cancel_button->global_rect().center());
  _h->press_pad(PadButton::B);
  EXPECT_FALSE(view().quit_prompt().visible());
  EXPECT_EQ(focus(), view().board().team_slots[0]) << "the board's first creature";
}

// The button signals are emitted directly, so this holds for a pointer and a pad alike. Each HUD
// button opens its own overlay, closes whichever other one is open, and closes its own when
// pressed again.
TEST_F(ShopPadTest, OneHudOverlayAtATimeAndNoneWhileALessonWaits) {
  fill();
  view().settings_button().pressed.emit();
  EXPECT_TRUE(view().settings_menu().visible());
  view().dex_button().pressed.emit();
  EXPECT_FALSE(view().settings_menu().visible()) << "the dex replaces the settings";
  EXPECT_TRUE(view().dex().visible());
  view().dex_button().pressed.emit();
  EXPECT_FALSE(view().dex().visible()) << "its button again closes it";
  TutorialFlags::pending_objective = std::string(TutorialFlags::ACTION_REROLL);
  // If the lesson were ignored, each press would replace the overlay before it and the last would
  // leave the quit prompt open, so one check after the loop covers all three buttons.
  for (TextureButton* b : {&view().settings_button(), &view().dex_button(), &view().quit_button()}) b->pressed.emit();
  EXPECT_FALSE(view().is_overlay_open()) << "a lesson waiting for an action keeps the HUD buttons shut";
}

TEST_F(ShopPadTest, TheRingReachesEveryControlFromTheSeed) {
  fill();
  // A creature on the second bench place leaves gaps around it, so the walk has to pass empty
  // places as well as filled ones.
  _run->bench[1] = monster(2);
  view().update_team_display();
  use_controller(true);
  view().seed_focus();
  _h->step(2);
  ASSERT_EQ(focus(), &view().slot(0)) << "the first offer is the seed";
  // Starts from the focused control and gathers what the pad can get to. The wanted controls are
  // then looked up one by one, so a failure names the control that was cut off.
  const testkit::Reach reach = testkit::reach_all(_h->gui(), focus(), view());
  std::vector<Control*> wanted;
  for (int i = 0; i < 5; ++i) wanted.push_back(&view().slot(i));
  for (MonsterSlotUI* s : view().board().team_slots) wanted.push_back(s);
  for (MonsterSlotUI* s : view().board().bench_slots) wanted.push_back(s);
  // The list needs its element type spelled out, because the buttons may be of different classes
  // and a braced list of mixed pointer types has no type to deduce.
  for (Control* c : std::initializer_list<Control*>{&view().dex_button(), &view().settings_button(),
                                                    &view().quit_button(), &view().trinket_bag().open_button(),
                                                    &view().battle_button(), &view().reroll_button()})
    wanted.push_back(c);
  for (Control* c : wanted) EXPECT_TRUE(reach.reached.count(c)) << c->name();
  EXPECT_FALSE(reach.reached.count(&view().freeze_button())) << "the trigger freezes; its button is off the ring";
}


// ---- Hold-and-place ----

class ShopHoldTest : public ShopPadTest {
 protected:
  MonsterSlotUI& team(int i) { return *view().board().team_slots[static_cast<size_t>(i)]; }
  MonsterSlotUI& bench(int i) { return *view().board().bench_slots[static_cast<size_t>(i)]; }
  // Picks up what stands on `from` by accept, with the focus there.
  void pick_up(MonsterSlotUI& from) {
    from.grab_focus();
    _h->press_pad(PadButton::A);
    ASSERT_TRUE(view().is_holding());
  }
  // Places what is carried on `to`; the board shows the run's change as the screen's state would.
  void drop_on(MonsterSlotUI& to) {
    // The focus is set directly instead of being walked with the D-pad, so these tests do not
    // depend on which place neighbours which.
    to.grab_focus();
    _h->press_pad(PadButton::A);
    view().update_team_display();
    _h->step();
  }
};

TEST_F(ShopHoldTest, ACarriedCreatureMovesSwapsOrStaysWhereItIsPlaced) {
  fill();
  use_controller(true);
  // Kept before the pick-up, since the place it came from will be empty or hold another creature
  // by the time of the checks.
  const MonsterRef first = _run->team[0];
  pick_up(team(0));
  EXPECT_FALSE(view().shelf_row().visible()) << "the shelf makes way while a creature is carried";
  // With the offers and the battle button out of the focus order, the D-pad cannot carry the
  // creature onto something that has no use for it.
  EXPECT_EQ(view().slot(0).focus_mode(), FocusMode::NONE);
  EXPECT_EQ(view().battle_button().focus_mode(), FocusMode::NONE);
  drop_on(bench(0));
  EXPECT_FALSE(view().is_holding());
  EXPECT_EQ(_run->bench[0], first) << "moved to the empty bench place";
  EXPECT_EQ(_run->team[0], nullptr);
  EXPECT_EQ(focus(), &bench(0));
  EXPECT_TRUE(view().shelf_row().visible());

  // Placed back on its own place, nothing changes.
  pick_up(bench(0));
  // Accept on the place of origin ends the hold just like any other drop, which gives the player a
  // way to change their mind.
  drop_on(bench(0));
  EXPECT_FALSE(view().is_holding());
  EXPECT_EQ(_run->bench[0], first);

  // Onto an occupied place: the two change places.
  _run->team[1] = monster(1);
  // The board has to show the second creature before the hold begins, so that the drop finds an
  // occupied place and swaps instead of moving.
  view().update_team_display();
  const MonsterRef second = _run->team[1];
  pick_up(bench(0));
  drop_on(team(1));
  EXPECT_EQ(_run->team[1], first);
  EXPECT_EQ(_run->bench[0], second);
}

// Two rounds on the same team place: the first drop finds it empty and uses up the waiting entry,
// the second finds it occupied and sends the occupant to wait. The shelf's lock follows the
// waiting list, so it lifts after the first drop.
TEST_F(ShopHoldTest, AWaitingCreatureGoesToAPlaceOrSwapsBackIntoWaiting) {
  fill();
  use_controller(true);
  _run->overflow = {monster(3)};
  view().update_team_display();
  _h->step(3);
  const MonsterRef waiting = _run->overflow[0];
  pick_up(*view().board().overflow_slot);
  drop_on(team(2));
  EXPECT_EQ(_run->team[2], waiting);
  EXPECT_TRUE(_run->overflow.empty()) << "the empty waiting entry is dropped";
  EXPECT_FALSE(view().slot(0).interaction_locked) << "the shelf takes presses again";

  _run->overflow = {monster(4)};
  view().update_team_display();
  _h->step(3);
  const MonsterRef next = _run->overflow[0];
  pick_up(*view().board().overflow_slot);
  drop_on(team(2));
  EXPECT_EQ(_run->team[2], next);
  // Checked fatally because the next line reads entry 0.
  ASSERT_EQ(_run->overflow.size(), 1u);
  EXPECT_EQ(_run->overflow[0], waiting) << "the occupant waits in its stead";
}

TEST_F(ShopHoldTest, SellingNeedsTheZoneAndNothingElseReachesTheShopMeanwhile) {
  fill();
  use_controller(true);
  std::vector<std::pair<std::string, int>> sold;
  view().sell_requested.connect([&](const std::string& z, int i) { sold.emplace_back(z, i); });
  int battles = 0;
  int toggles = 0;
  view().battle_requested.connect([&] { ++battles; });
  view().freeze_toggled.connect([&] { ++toggles; });
  pick_up(team(0));
  ASSERT_TRUE(view().sell_zone().visible());
  // The sell zone must be among the controls the pad can focus while a creature is carried, or
  // there would be no way to sell with it.
  const std::vector<Control*> ring = view().ring_controls();
  EXPECT_NE(std::find(ring.begin(), ring.end(), &view().sell_zone()), ring.end());
  // Y and the trigger do nothing while a creature is carried.
  _h->press_pad(PadButton::Y);
  view().handle_input(trigger(0.9));
  // The trigger is pulled and let go again, so the check covers a complete pull.
  view().handle_input(trigger(0.0));
  EXPECT_EQ(battles, 0);
  EXPECT_EQ(toggles, 0);
  view().sell_zone().grab_focus();
  ASSERT_TRUE(view().held_preview());
  const Rect2 zone = view().sell_zone().global_rect();
  EXPECT_EQ(view().held_preview()->global_rect().center().x, zone.center().x) << "the preview follows the focus";
  _h->press_pad(PadButton::A);
  // The signal carries the zone and index the creature was lifted from, not the place where accept
  // was pressed; here that is the first team place.
  EXPECT_EQ(sold, (std::vector<std::pair<std::string, int>>{{"team", 0}}));
  EXPECT_FALSE(view().is_holding());
}

TEST_F(ShopHoldTest, ThePreviewFloatsAboveTheFocusedPlace) {
  fill();
  use_controller(true);
  pick_up(team(0));
  bench(2).grab_focus();
  _h->step();
  ASSERT_TRUE(view().held_preview());
  const Rect2 place = bench(2).global_rect();
  const Vec2 centre = view().held_preview()->global_rect().center();
  EXPECT_EQ(centre.x, place.center().x);
  // The preview is centred across the place but sits above it: with the place's top at y = 400 its
  // middle would be at 376.
  EXPECT_EQ(centre.y, place.position.y - 24) << "its middle 24 px above the place's top";
}

// The click is aimed at the reroll button, which works at 10 gold, so a press that got past the
// hold would be counted.
TEST_F(ShopHoldTest, APointerPressPutsTheCreatureBackAndGoesNoFurther) {
  fill();
  use_controller(true);
  int rerolls = 0;
  view().reroll_requested.connect([&] { ++rerolls; });
  const MonsterRef first = _run->team[0];
  pick_up(team(0));
  _h->click(view().reroll_button().global_rect().center());
  _h->step();
  EXPECT_FALSE(view().is_holding());
  EXPECT_EQ(rerolls, 0) << "the click ended the hold and pressed nothing";
  EXPECT_EQ(_run->team[0], first);
  EXPECT_EQ(view().held_preview(), nullptr);
}

// The hold remembers a place, and that place can change or be locked before the drop. The view has
// to end the hold in both cases, or a later accept would act on a creature that is no longer
// there.
TEST_F(ShopHoldTest, ALockOrABoardChangeUnderTheCarriedCreatureEndsTheHold) {
  fill();
  use_controller(true);
  _run->team[1] = monster(1);
  view().update_team_display();
  const MonsterRef first = _run->team[0];
  const MonsterRef second = _run->team[1];
  // A gift box reveal locks the shop: the creature goes back, no preview floats on.
  pick_up(team(0));
  view().lock_interactions("gift_box");
  EXPECT_FALSE(view().is_holding());
  EXPECT_EQ(view().held_preview(), nullptr);
  // The lock was taken under a name and is released under the same one, so the second half starts
  // with an open shop.
  view().unlock_interactions("gift_box");

  // The carried creature is sold away under the hold: the drop moves nothing.
  pick_up(team(0));
  _run->team[0] = nullptr;
  // The run was changed behind the view's back; this refresh is where the view finds that the
  // carried creature has gone.
  view().update_team_display();
  EXPECT_FALSE(view().is_holding());
  // With the hold already over, this accept is a new press on the second place and not a drop. The
  // creature there must stay, and the first place must stay empty.
  drop_on(team(1));
  EXPECT_EQ(_run->team[1], second) << "nothing was swapped onto the remembered place";
  EXPECT_EQ(_run->team[0], nullptr);
  (void)first;
}


// ---- Guided play ----

TEST_F(ShopPadTest, TheRerollLessonLeavesOnlyTheRerollAndTheBattleWhenNoRerollIsLeft) {
  struct Case {
    const char* what;
    int gold;
    bool reroll_enabled, battle_enabled;
  };
  // The battle is the way out for a player who cannot pay. With 10 gold the reroll is open and the
  // battle shut; with 1 gold it is the other way round, so the lesson cannot leave the shop with
  // no button to press.
  const std::vector<Case> cases = {
      {"enough gold: the reroll is the only way on", 10, true, false},
      {"too little gold: the battle opens instead", 1, false, true},
  };
  for (const Case& c : cases) {
    fill(c.gold);
    // Set before the signal, since the signal carries no objective itself and the view has to read
    // it from the flag.
    TutorialFlags::pending_objective = std::string(TutorialFlags::ACTION_REROLL);
    _bus->tutorial_interaction_started.emit();
    _h->step(2);
    EXPECT_EQ(!view().reroll_button().disabled(), c.reroll_enabled) << c.what;
    EXPECT_EQ(!view().battle_button().disabled(), c.battle_enabled) << c.what;
    EXPECT_TRUE(view().freeze_button().disabled()) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(view().slot(i).interaction_locked) << c.what << " " << i;
    EXPECT_TRUE(view().board().team_slots[0]->lock_swap) << c.what;
    // The lesson's step ends: everything is back.
    TutorialFlags::pending_objective.clear();
    _bus->tutorial_interaction_finished.emit();
    // The step and the whole sequence end with separate signals. Both are sent, with the objective
    // already cleared, before the shop is expected to be open again.
    _bus->tutorial_sequence_finished.emit();
    _h->step(2);
    EXPECT_FALSE(view().slot(0).interaction_locked) << c.what;
    EXPECT_FALSE(view().board().team_slots[0]->lock_swap) << c.what;
    // Holds for both amounts: the battle button was shut in the first case and open in the second,
    // and ends up enabled either way.
    EXPECT_FALSE(view().battle_button().disabled()) << c.what;
  }
}

TEST_F(ShopPadTest, ATutorialSequenceTakesTheShopOutOfTheRingUntilItEnds) {
  fill();
  use_controller(true);
  view().seed_focus();
  _bus->tutorial_sequence_started.emit();
  _h->step();
  // A running sequence counts as an overlay although no HUD panel is open, so whatever asks
  // is_overlay_open() treats the shop as covered.
  EXPECT_TRUE(view().is_overlay_open());
  EXPECT_TRUE(view().ring_controls().empty());
  EXPECT_EQ(focus(), nullptr);
  _bus->tutorial_sequence_finished.emit();
  _h->step();
  EXPECT_FALSE(view().ring_controls().empty());
  EXPECT_EQ(focus(), &view().slot(0)) << "the focus comes back onto the shelf";
  // The screen's own popups do the same, and a peek puts the focus on the board.
  view().suppress_focus_ring_for_modal();
  EXPECT_TRUE(view().ring_controls().empty());
  // Peeking gives the focus to the board while the popup is still pending; the shop's ring is
  // checked again after the restore call that ends the suppression.
  view().peek_shop_behind_modal();
  EXPECT_EQ(focus(), view().board().team_slots[0]);
  view().restore_focus_ring_after_modal();
  EXPECT_FALSE(view().ring_controls().empty());
}


// ---- Trinket rewards ----

class ShopRewardTest : public ShopPadTest {
 protected:
  void SetUp() override {
    ShopPadTest::SetUp();
    // fill() needs the run that the base SetUp starts, and it creates the view whose signal is
    // connected next, so this order has to stay.
    fill();
    view().trinket_reward_sequences_finished.connect([this] { ++finished; });
  }
  // A reward waiting with the run, as a merge leaves it (behind one already
  // pending, it queues), and the view's sequence for it.
  void earn(const std::vector<std::string>& options, const std::string& type = "item", const std::string& giver = "") {
    // The same type, options and giver go into the run's record and into the view's sequence, so
    // the cards shown match the reward that a pick will claim.
    Dict reward{{"reward_type", type}, {"options", Dict(options)}, {"monster_id", giver}};
    if (_rm->has_pending_reward())
      RunManager::queue_reward(*_run, std::move(reward));
    else
      _run->pending_reward = std::move(reward);
    // Detached, the sequence runs on by itself as frames are stepped. earn() returns before the
    // reward has been shown, and the test has to step the harness to move it along.
    view().play_trinket_reward_sequence(type, options, giver).detach();
  }
  void frames_until(const std::function<bool()>& done) {
    // Gives up after 150 frames of 1/30 s, which is 5 s, without reporting anything, so callers
    // check the condition afterwards. The condition is tested before each step, so one that
    // already holds costs no frame.
    for (int i = 0; i < 150 && !done(); ++i) _h->step(1, 1.0 / 30.0);
  }
  // Past the line (1.2 s) the present drops and waits; the player opens it and the cards show.
  void until_cards_show() {
    frames_until([this] { return view().reward_panel().awaiting_present_open(); });
    ASSERT_TRUE(view().reward_panel().awaiting_present_open());
    view().reward_panel().open_present();
    frames_until([this] { return view().reward_panel().selection_enabled(); });
    ASSERT_TRUE(view().reward_panel().selection_enabled());
  }
  // The pick, and the cards' leaving.
  void take(int index) {
    view().reward_panel().choose(index);
    frames_until([this] { return !view().reward_panel().visible(); });
    // One more frame after the panel has gone lets the sequence go on from the choice before the
    // test looks at locks and counts.
    _h->step();
  }
  int held(const std::string& id) const {
    // The same trinket can be held more than once, so copies are counted instead of merely looking
    // for one.
    const std::vector<std::string>& all = _run->trinkets().held;
    return static_cast<int>(std::count(all.begin(), all.end(), id));
  }
  int finished = 0;
};

TEST_F(ShopRewardTest, TheRewardLineNamesTheCreatureOrThanksForAGift) {
  // No table is loaded: each text reads as its key, so the lines show which texts were chosen.
  struct Case {
    const char* what;
    std::string type, monster;
    std::string expected;
  };
  // The giver is looked at before the type. "shopling_1" has a species record, so its type picks
  // between the level line and the thanks; "nobody" has none, so even a "level_up" reward falls
  // back to the plain gift line.
  const std::vector<Case> cases = {
      {"a merge's reward: the level line, then the gift line", "level_up", species_id(1),
       "dialogue.monster_level_up\ndialogue.monster_gift"},
      {"another reward of a creature thanks", "item", species_id(1), "dialogue.monster_thank_you\ndialogue.monster_gift"},
      {"a gift item names no creature", "item", "gift_item", "dialogue.trinket_gift"},
      {"an unknown id is a plain gift", "level_up", "nobody", "dialogue.trinket_gift"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShopUI::reward_line(c.type, c.monster), c.expected) << c.what;
}

TEST_F(ShopRewardTest, ARewardWaitsForTheTutorialAndLocksTheShopUntilItsChoice) {
  // Must be set before earn(), because the sequence starts there and has to find the tutorial
  // running in order to wait.
  TutorialFlags::sequence_active = true;
  earn({CHEAPER_MERGE});
  _h->step(10);
  EXPECT_FALSE(view().is_interaction_locked()) << "the tutorial's sequence shows first";
  EXPECT_FALSE(view().dialogue_box().visible());
  // The flag goes down before the signal, so a sequence woken by the signal no longer sees the
  // tutorial as active.
  TutorialFlags::sequence_active = false;
  _bus->tutorial_sequence_finished.emit();
  _h->step();
  EXPECT_TRUE(view().is_interaction_locked());
  EXPECT_TRUE(view().dialogue_box().visible());
  EXPECT_FALSE(view().reward_panel().visible()) << "the line shows for 1.2 s before the present";
  until_cards_show();
  EXPECT_TRUE(view().hide_trinket_button().visible());
  take(0);
  // The choice is what settles everything at once: the trinket is held, the pending reward is
  // gone, the lock and the hide button are off, and the end is signalled.
  EXPECT_EQ(held(CHEAPER_MERGE), 1);
  EXPECT_FALSE(_rm->has_pending_reward());
  EXPECT_FALSE(view().is_interaction_locked());
  EXPECT_FALSE(view().hide_trinket_button().visible());
  EXPECT_EQ(finished, 1);
}

// Both rewards are earned before any frame is stepped, so the second has to queue behind the first
// in the run and in the view. One has a single card and the other two, which lets the card count
// tell whose cards are on screen.
TEST_F(ShopRewardTest, TwoRewardsShowOneAfterTheOtherAndFinishOnce) {
  earn({CHEAPER_MERGE});
  earn({CHEAPER_MERGE, CHEAPER_MERGE}, "level_up", species_id(2));
  EXPECT_TRUE(view().is_trinket_reward_sequence_running());
  until_cards_show();
  ASSERT_EQ(view().reward_panel().cards().size(), 1u) << "the first reward's cards, not the second's";
  take(0);
  EXPECT_EQ(held(CHEAPER_MERGE), 1);
  EXPECT_EQ(finished, 0) << "one reward is still to come";
  EXPECT_TRUE(view().is_interaction_locked()) << "the lock holds until the last reward";
  until_cards_show();
  ASSERT_EQ(view().reward_panel().cards().size(), 2u);
  // Picks the second card, an index the first reward did not have.
  take(1);
  EXPECT_EQ(held(CHEAPER_MERGE), 2) << "each reward claimed once, in its turn";
  EXPECT_FALSE(_rm->has_pending_reward());
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(view().is_trinket_reward_sequence_running());
  EXPECT_FALSE(view().is_interaction_locked());
}

TEST_F(ShopRewardTest, HidingThePanelHidesTheSpeechToo) {
  use_controller(true);
  int battles = 0;
  view().battle_requested.connect([&] { ++battles; });
  earn({CHEAPER_MERGE});
  frames_until([this] { return view().reward_panel().awaiting_present_open(); });
  _h->press_pad(PadButton::Y);  // any button opens the present, not the shop's battle
  frames_until([this] { return view().reward_panel().selection_enabled(); });
  ASSERT_TRUE(view().reward_panel().selection_enabled());
  EXPECT_EQ(battles, 0);
  // The cards take the focus as soon as they can be chosen, so the pad needs no direction press
  // before accept.
  EXPECT_EQ(focus(), &view().reward_panel().cards().front()->get_focus_control());
  ASSERT_TRUE(view().hide_trinket_button().visible());
  // X normally rerolls, but a locked shop leaves it to the controls, and there the reward's button
  // answers it. A second press brings the panel and the speech back together.
  _h->press_pad(PadButton::X);  // the reward's hide button, while the shop is locked
  EXPECT_FALSE(view().reward_panel().visible());
  EXPECT_FALSE(view().dialogue_box().visible());
  // No text table is loaded, so the button shows its key, which tells the two states apart.
  EXPECT_EQ(view().hide_trinket_button().text(), "ui.show.button");
  _h->press_pad(PadButton::X);
  EXPECT_TRUE(view().reward_panel().visible());
  EXPECT_TRUE(view().dialogue_box().visible());
  EXPECT_EQ(view().hide_trinket_button().text(), "ui.hide.button");
  EXPECT_EQ(focus(), &view().reward_panel().cards().front()->get_focus_control()) << "the pad is back on the options";
  _h->press_pad(PadButton::A);
  // Checked without waiting for the cards to leave: the trinket is claimed with the press and not
  // when the panel closes.
  EXPECT_EQ(held(CHEAPER_MERGE), 1) << "A takes the focused card";
}

}  // namespace
}  // namespace kelvari::shoptest
