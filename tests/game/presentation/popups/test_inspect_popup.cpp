// The creature inspect popup: which level buttons show and how X steps them,
// the shiny gating, previews on deep copies (evolutions included) that never
// touch the board creature, the run or its save, battle units held weakly,
// touch layouts, the input order with the right shoulder's stage swap, focus
// neighbours and reopening during the hide.

#include <SDL.h>
#include <gtest/gtest.h>

#include "game/model/battle_unit.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/popups/popups_fixture.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/services/fake_services.h"

namespace kelvari::popuptest {
namespace {

class InspectPopupTest : public PopupsTest {
 protected:
  // Creates the popup on the first call and hands back the same one afterwards, so a test can
  // close and reopen it. Anything set before the first call, such as touch mode, is already in
  // place when the popup is built.
  MonsterInspectPopup& popup() {
    if (!_popup) {
      _popup = _h->root().make_child<MonsterInspectPopup>("Inspect");
      _h->step();
    }
    return *_popup;
  }
  // Lists the visible level buttons in rising order, to be compared with a whole expected list.
  std::vector<int> shown_levels() {
    std::vector<int> out;
    for (int l = 1; l <= 4; ++l)
      if (popup().level_button(l).visible()) out.push_back(l);
    return out;
  }
  // Returns 0 when no button is pressed, the level when exactly one is, and -1 when several are.
  // With 1 and 3 pressed, the loop stores 1 and then turns it into -1, so comparing with a real
  // level also proves that no second button is down.
  int pressed_level() {
    int pressed = 0;
    for (int l = 1; l <= 4; ++l)
      if (popup().level_button(l).is_pressed()) pressed = pressed ? -1 : l;
    return pressed;
  }
  MonsterInspectPopup* _popup = nullptr;
};

// Levels 1 to 3 are offered to every creature here; 4 appears once the creature is at level 4 or
// above, or the profile has the reached_level_4 flag. X goes up by one and wraps from the highest
// shown level to 1.
TEST_F(InspectPopupTest, LevelButtonsFollowTheTopLevelAndXCyclesThem) {
  struct Case {
    const char* name;
    int level;
    bool reached_4;
    std::vector<int> shown;
    std::vector<int> cycle;  // the chosen level after each X, starting from the opening one
  };
  // In the first row the popup opens on 2, then X gives 3, wraps to 1 and returns to 2. In the
  // last row level 7 is held to 4, so a single X already wraps to 1.
  const Case cases[] = {
      {"level 2, never reached 4", 2, false, {1, 2, 3}, {2, 3, 1, 2}},
      {"level 4 creature, never reached 4", 4, false, {1, 2, 3, 4}, {4, 1, 2}},
      {"level 1, reached 4 once", 1, true, {1, 2, 3, 4}, {1, 2, 3, 4, 1}},
      {"uncapped level 7 opens on 4", 7, false, {1, 2, 3, 4}, {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The profile is shared by all the cases, so a flag left by one would bring up button 4 in the
    // next.
    _h->profile().tutorial_flags.clear();
    if (c.reached_4) set_flags({"reached_level_4"});
    popup().open(monster(SWIFT, c.level));
    EXPECT_EQ(shown_levels(), c.shown);
    // Each expected list runs up from 1 without gaps, so its size is also the highest shown level.
    // Buttons above it must refuse focus as well as be hidden.
    for (int l = 1; l <= 4; ++l)
      EXPECT_EQ(popup().level_button(l).focus_mode() != FocusMode::NONE, l <= static_cast<int>(c.shown.size())) << l;
    for (size_t i = 0; i < c.cycle.size(); ++i) {
      EXPECT_EQ(popup().chosen_level(), c.cycle[i]) << "step " << i;
      EXPECT_EQ(pressed_level(), c.cycle[i]) << "exactly one button pressed, step " << i;
      // No press follows the last entry: a cycle of four entries takes three presses.
      if (i + 1 < c.cycle.size()) _h->press_pad(PadButton::X);
    }
    popup().close();
    _h->step(20);
  }
}

TEST_F(InspectPopupTest, TheKeyStepsLevelsTooAndThePressedButtonStaysPressed) {
  popup().open(monster(SWIFT, 2));
  // Holding this reference keeps the first preview alive, so an equal pointer later means the
  // popup kept that very object and built no new one.
  const MonsterRef before = popup().preview_monster();
  // A click on the pressed button would switch it off: it stays on and nothing redraws.
  popup().level_button(2).set_pressed(false);
  EXPECT_TRUE(popup().level_button(2).is_pressed());
  EXPECT_EQ(popup().chosen_level(), 2);
  EXPECT_EQ(popup().preview_monster(), before);
  // The L key does the same as X on the pad: one level up from 2.
  _h->press_key(SDLK_l);
  EXPECT_EQ(popup().chosen_level(), 3);
  EXPECT_FALSE(popup().level_button(2).is_pressed());
  EXPECT_EQ(popup().preview_monster()->level, 3);
}

// The toggle needs a species with a shiny form, and also either a shiny creature or the seen_shiny
// flag.
TEST_F(InspectPopupTest, ShinyGroupShowsOnlyForAShinyFormTheCreatureHasOrThePlayerHasSeen) {
  struct Case {
    const char* name;
    const char* species;
    bool shiny;
    bool seen;
    bool available;
  };
  // The first row sets the seen flag on purpose, so the lack of a shiny form is the one thing that
  // can hide the group.
  const Case cases[] = {
      {"no shiny form", PLAIN, false, true, false},
      {"not shiny, never seen one", SWIFT, false, false, false},
      {"not shiny, seen one", SWIFT, false, true, true},
      {"shiny itself", SWIFT, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _h->profile().tutorial_flags.clear();
    if (c.seen) set_flags({"seen_shiny"});
    popup().open(monster(c.species, 1, c.shiny));
    EXPECT_EQ(popup().shiny_group().visible(), c.available);
    EXPECT_EQ(popup().shiny_button().disabled(), !c.available);
    EXPECT_EQ(popup().shiny_button().is_pressed(), c.shiny);
    // Read after opening because the starting state differs by case: the last row opens with shiny
    // already on, and Y must turn it off.
    const bool before = popup().chosen_shiny();
    _h->press_pad(PadButton::Y);
    EXPECT_EQ(popup().chosen_shiny(), c.available ? !before : before) << "Y flips only an available toggle";
    EXPECT_TRUE(popup().is_open()) << "Y is consumed either way, never closes";
    popup().close();
    _h->step(20);
  }
}

// Walks through levels, evolution and the shiny toggle, then compares the board creature and the
// run with snapshots taken before the popup opened.
TEST_F(InspectPopupTest, PreviewsAreDeepCopiesEvolvedAtThreeAndTheBoardRunAndSaveStayAsTheyWere) {
  // Both flags are set so that neither the shiny toggle nor level 4 is held back.
  set_flags({"seen_shiny", "reached_level_4"});
  MonsterRef board = monster(SPROUT, 1);
  _run->team[0] = board;
  const Dict run_before = _run->to_dictionary();
  const Dict creature_before = board->serialize();
  // Counted separately because a preview that evolves must not enter the run's record of owned
  // creatures.
  const size_t owned_before = _run->monsters_ever_owned.size();

  popup().open(board);
  EXPECT_NE(popup().preview_monster(), board) << "even the opening level is a copy";
  // Setting a button pressed from code chooses its level, just as a player's press would.
  popup().level_button(3).set_pressed(true);
  ASSERT_TRUE(popup().preview_monster());
  EXPECT_EQ(popup().preview_monster()->data->id, GROWN) << "level 3 shows what it grows into";
  // The card has to show the same object as preview_monster, not a second copy that could drift
  // from it.
  EXPECT_EQ(popup().card().current_data().monster(), popup().preview_monster());
  popup().level_button(2).set_pressed(true);
  EXPECT_EQ(popup().preview_monster()->data->id, SPROUT);
  popup().shiny_button().set_pressed(true);
  EXPECT_TRUE(popup().preview_monster()->is_shiny);
  ASSERT_EQ(popup().card().current_data().monster(), popup().preview_monster());
  // The level is still 2 from the step above, and the shiny sprout's single row gives 2 + 100 =
  // 102.
  EXPECT_DOUBLE_EQ(popup().preview_monster()->get_stat(Stat::DAMAGE), 102.0) << "the shiny stats";

  EXPECT_EQ(board->data->id, SPROUT);
  EXPECT_EQ(board->level, 1);
  EXPECT_FALSE(board->is_shiny);
  // Comparing the serialized text catches a change in any saved field, beyond the three checked by
  // name above.
  EXPECT_EQ(to_json(board->serialize()), to_json(creature_before));
  EXPECT_EQ(to_json(_run->to_dictionary()), to_json(run_before));
  EXPECT_EQ(_run->monsters_ever_owned.size(), owned_before);
  // Pointer identity: the slot must still hold the original creature, not an equal copy.
  EXPECT_EQ(_run->team[0], board);
  EXPECT_FALSE(_run->owns_monster(popup().preview_monster().get()));
}

// A unit is shown live at its own level, while other levels show a preview of the creature. Once
// the unit is gone, its own level shows the creature too.
TEST_F(InspectPopupTest, ABattleUnitShowsItsBattleValuesAtItsOwnLevelAndFallsBackWhenFreed) {
  MonsterRef creature = monster(SWIFT, 2);
  BattleUnitRef unit = BattleUnit::create(creature, 0, 0);
  // The extra 50 damage sets the unit's value apart from the creature's; the assertion below makes
  // sure the later checks can tell the two apart.
  unit->add_modifier(Stat::DAMAGE, 50, nullptr);
  const double battle_damage = unit->get_stat(Stat::DAMAGE);
  ASSERT_GT(battle_damage, creature->get_stat(Stat::DAMAGE));

  popup().open(unit);
  EXPECT_TRUE((popup().card().current_data().battle_unit() != nullptr));
  // No creature copy exists while the live unit is on the card, so callers have to expect null
  // here.
  EXPECT_EQ(popup().preview_monster(), nullptr);
  EXPECT_EQ(popup().card().current_data().battle_unit(), unit);
  EXPECT_DOUBLE_EQ(popup().card().current_data().battle_unit()->get_stat(Stat::DAMAGE), battle_damage);
  popup().level_button(3).set_pressed(true);
  EXPECT_FALSE((popup().card().current_data().battle_unit() != nullptr));
  popup().level_button(2).set_pressed(true);
  EXPECT_TRUE((popup().card().current_data().battle_unit() != nullptr)) << "back at its own level, the unit again";

  // The screen moves on: the battle and its units go while the popup is open.
  unit.reset();
  // Going to another level and back makes the popup look for the unit again now that the test has
  // dropped its reference.
  popup().level_button(3).set_pressed(true);
  popup().level_button(2).set_pressed(true);
  EXPECT_FALSE((popup().card().current_data().battle_unit() != nullptr)) << "falls back to the creature";
  ASSERT_TRUE(popup().card().current_data().monster());
  EXPECT_DOUBLE_EQ(popup().card().current_data().monster()->get_stat(Stat::DAMAGE), creature->get_stat(Stat::DAMAGE));
  _h->step(5);
  // The popup still works after the fallback: X steps from 2 to 3.
  _h->press_pad(PadButton::X);
  EXPECT_EQ(popup().chosen_level(), 3);
}

TEST_F(InspectPopupTest, TouchHasNoBackRowAndATapOnTheBackdropCloses) {
  // Set before the first popup() call, so the popup is built with touch already on.
  set_touch(true);
  popup().open(monster(SWIFT, 1));
  EXPECT_FALSE(popup().back_row().visible());
  EXPECT_EQ(popup().back_button().focus_mode(), FocusMode::NONE);
  // Declared before the connection that captures it by reference, so it outlives that connection.
  int closes = 0;
  ScopedConnection c = popup().close_requested.connect([&] { ++closes; });
  _h->step(20);
  // A point near the screen corner, outside the popup's panel, so the click lands on the backdrop.
  _h->click({10, 10});
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(popup().is_open());
}

// The counterpart of the touch test: the same click at the same point changes nothing here, and
// the visible back button does the closing.
TEST_F(InspectPopupTest, PointerModeClickOnTheBackdropKeepsItOpenAndBackCloses) {
  set_touch(false);
  popup().open(monster(SWIFT, 1));
  _h->step(20);
  _h->click({10, 10});
  EXPECT_TRUE(popup().is_open());
  EXPECT_TRUE(popup().back_row().visible());
  popup().back_button().activate();
  EXPECT_FALSE(popup().is_open());
}

TEST_F(InspectPopupTest, RightShoulderSwapsStagesOnlyWithMoreThanOne) {
  popup().open(monster(SPROUT, 1));
  // The chain is followed past the next form: the sprout leads to GROWN, whose own ability names
  // ELDER.
  ASSERT_EQ(popup().card().reference_stage_count(), 2) << "grown, then elder";
  EXPECT_EQ(popup().card().reference_stages().front(), GROWN);
  const int level = popup().chosen_level();
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(popup().card().reference_stages().front(), ELDER) << "the shoulder reaches the swap";
  EXPECT_EQ(popup().chosen_level(), level) << "and leaves the level alone";
  // With two stages the second swap brings the first one back to the front.
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(popup().card().reference_stages().front(), GROWN);
  popup().close();
  _h->step(20);
  popup().open(monster(GROWN, 1));
  // From GROWN only ELDER is left, so the shoulder press below has nothing to swap and the front
  // stage stays.
  EXPECT_EQ(popup().card().reference_stage_count(), 1);
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_EQ(popup().card().reference_stages().front(), ELDER);
}

TEST_F(InspectPopupTest, CancelClosesWithSoundsSignalsAndTheHideAnimation) {
  popup().open_sfx = sound();
  popup().close_sfx = sound();
  int opened = 0, closes = 0;
  ScopedConnection a = _bus->inspect_popup_opened.connect([&] { ++opened; });
  ScopedConnection b = popup().close_requested.connect([&] { ++closes; });
  // Sounds are counted from this baseline: one more after opening, two more after closing.
  const uint64_t before = sounds_queued();
  popup().open(monster(SWIFT, 1));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(sounds_queued(), before + 1);
  _h->step(20);
  _h->press_key(SDLK_ESCAPE);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(popup().is_open());
  EXPECT_TRUE(popup().visible()) << "the hide animation plays first";
  EXPECT_EQ(popup().source_monster(), nullptr) << "forgets the creature at once";
  EXPECT_EQ(sounds_queued(), before + 2);
  // The popup is closed but still playing its hide, so this second call must neither signal again
  // nor queue a sound.
  popup().close();
  EXPECT_EQ(closes, 1) << "closing a closed popup does nothing";
  // Reopened during the hide: open at once.
  popup().open(monster(PLAIN, 1));
  // Long enough for the interrupted hide to have finished, which would show up here if its end
  // still hid the reopened popup.
  _h->step(30);
  EXPECT_TRUE(popup().is_open());
  EXPECT_TRUE(popup().visible());
  EXPECT_EQ(opened, 2);
  popup().close();
  _h->step(30);
  EXPECT_FALSE(popup().visible());
  // An empty reference is refused before the opened signal goes out, so the count stays at 2.
  popup().open(MonsterRef{});
  EXPECT_FALSE(popup().visible()) << "nothing to show, nothing opens";
  EXPECT_EQ(opened, 2);
}

// Follows pad focus through the column of levels, shiny and back, first with the shiny toggle
// available and then without it.
TEST_F(InspectPopupTest, FocusNeighboursAndTheSeedFollowWhatIsAvailable) {
  set_flags({"seen_shiny"});
  // Switched before opening, so that the popup seeds focus itself and the pad press cannot move it
  // afterwards.
  use_controller(true);
  popup().open(monster(SWIFT, 2));
  _h->step();
  EXPECT_EQ(_h->gui().focus_owner(), &popup().back_button()) << "the back button seeds";
  EXPECT_TRUE(popup().ring().visible());
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().shiny_button());
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().level_button(2)) << "up from shiny: the level chosen at opening";
  // Without the reached_level_4 flag the top level is 3: the first press goes from 2 to 3 and the
  // second stays there.
  _h->press_pad(PadButton::DPAD_RIGHT);
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().level_button(3)) << "the top level stops right";
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().level_button(3));
  // Three presses from level 3 go to 2, then 1, and the last one stays on 1.
  _h->press_pad(PadButton::DPAD_LEFT);
  _h->press_pad(PadButton::DPAD_LEFT);
  _h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().level_button(1));
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().shiny_button());
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().back_button());

  // The presses above check single neighbours; this search checks that no control in the popup is
  // cut off. Button 4 is hidden, so the loop below ends at 3.
  const testkit::Reach reach = testkit::reach_all(_h->gui(), &popup().back_button(), popup());
  EXPECT_TRUE(reach.unreachable.empty()) << reach.unreachable.size() << " controls never reached";
  for (int l = 1; l <= 3; ++l) EXPECT_TRUE(reach.reached.count(&popup().level_button(l))) << l;

  // Without the shiny preview, levels go straight down to back.
  popup().close();
  _h->step(20);
  // Dropping the seen flag takes the toggle away for a creature that is not shiny, and the
  // neighbours must close the gap it leaves.
  _h->profile().tutorial_flags.clear();
  popup().open(monster(SWIFT, 1));
  _h->step();
  popup().level_button(1).grab_focus();
  _h->press_pad(PadButton::DPAD_DOWN);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().back_button());
  _h->press_pad(PadButton::DPAD_UP);
  EXPECT_EQ(_h->gui().focus_owner(), &popup().level_button(1));
  // In pointer mode the ring hides.
  use_controller(false);
  _h->step();
  EXPECT_FALSE(popup().ring().visible());
}

TEST_F(InspectPopupTest, KeyboardReachesEveryLevelShinyAndBack) {
  set_flags({"seen_shiny", "reached_level_4"});
  popup().open(monster(SWIFT, 1));
  _h->step();
  // Controller mode is not switched on in this test, so focus is placed by hand to give the search
  // its starting point.
  popup().back_button().grab_focus();
  const testkit::Reach reach = testkit::reach_all(_h->gui(), &popup().back_button(), popup());
  for (int l = 1; l <= 4; ++l) EXPECT_TRUE(reach.reached.count(&popup().level_button(l))) << l;
  EXPECT_TRUE(reach.reached.count(&popup().shiny_button()));
  EXPECT_TRUE(reach.unreachable.empty());
}

}  // namespace
}  // namespace kelvari::popuptest
