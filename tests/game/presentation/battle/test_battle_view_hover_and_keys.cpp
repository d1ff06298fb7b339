// What the player does to a watched battle besides pause and fast-forward:
// hovering a creature (its card on the far side, the camera leaning toward
// it), inspecting (and who owns the pause it takes), the end screen's keys and
// toggle, and the pad: the best neighbour, the recap's own keys, the bags on
// the shoulders, a tutorial's lock and the switch back to the pointer.

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <set>
#include <vector>

#include "battle_view_fixture.h"
#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "game/presentation/battle/battle_stats_panel.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/input/menu_selector.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/presentation/widgets/inspect/description_box.h"
#include "game/presentation/widgets/inspect/monster_inspect_popup.h"
#include "game/presentation/widgets/trinket_bag/trinket_bag_ui.h"
#include "game/services/signal_bus.h"

namespace kelvari::presentationtest {
namespace {

// Drives a battle view and checks what hovering, inspecting, the end screen's keys and the pad do
// to it. Nearly every test builds a record, binds it with view_on, then either calls the view
// directly or sends it simulated key, pad and mouse events, and reads the result back from the
// view. Popups, panels and the end sequence run on the harness clock, so waits stand between such
// an action and its check. The pad tests first make the controller active and then switch the
// view's navigation on, in that order.
class BattleViewHover : public BattleViewTest {
 protected:
  // A pad press switches the game to the controller, as a player's would.
  void use_controller() {
    // A real direction press does the switching. The pad tests make it before navigation is turned
    // on, so their first walk still starts with nothing focused. A failed ASSERT in this helper
    // leaves only the helper, not the test that called it.
    _h->press_pad(PadButton::DPAD_UP);
    ASSERT_TRUE(_h->input_manager().is_using_controller());
  }
  // The end screen as the end sequence leaves it, panel up or hidden.
  Task<bool> to_end_screen(BattleView& view) {
    // The task is handed back unfinished, because the sequence waits for the player's choice. A
    // caller can then press keys on the end screen and afterwards check that the sequence is done.
    Task<bool> end = view.play_battle_end_sequence({true, 1, 2, 3, false});
    // The cap of 1200 steps, or an early end of the sequence, stops the loop if the button never
    // shows. The check below then fails instead of the test hanging. It is an EXPECT because
    // gtest's fatal assertions cannot be used in a function that returns a value.
    for (int i = 0; i < 1200 && !view.confirm_button().visible() && !end.done(); ++i) _h->step();
    wait(0.3);
    EXPECT_TRUE(view.endscreen_panel_up());
    return end;
  }
};

TEST_F(BattleViewHover, ACreaturesCardShowsOnTheFarSideAsTheCameraLeansTowardIt) {
  BattleView& view = view_on(record({SWINGER, SWINGER}, {SWINGER, SWINGER}));
  struct Case {
    int team;
    bool left_card;
  };
  // Team 1's creature gets the left card and team 0's the right one, so the card does not cover
  // the side being looked at.
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.team);
    MonsterVisual& visual = *view.get_visual(c.team, 0);
    const Vec2 at = visual.global_position();
    view.hover_visual(&visual);
    EXPECT_EQ(view.active_description_box(), &view.description_box(c.left_card));
    EXPECT_TRUE(view.description_box(c.left_card).visible());
    EXPECT_FALSE(view.description_box(!c.left_card).visible());
    // The camera rests at x 320 and moves by 9% of the creature's distance from the field's
    // centre. A creature 100 to the right of the centre puts it at 329, one 100 to the left at
    // 311.
    EXPECT_NEAR(view.camera().position().x, 320.0 + 0.09 * (at.x - BattleView::FIELD_CENTRE.x), 1e-9);
    EXPECT_EQ(view.hover_marker().global_position(), at + BattleView::HOVER_MARKER_OFFSET);
    EXPECT_TRUE(view.hover_marker().visible());
    EXPECT_EQ(view.hovered_unit(), visual.get_battle_unit());
    view.unhover();
    EXPECT_EQ(view.camera().position().x, 320.0);
    EXPECT_FALSE(view.hover_marker().visible());
    EXPECT_EQ(view.active_description_box(), nullptr);
  }
}

TEST_F(BattleViewHover, AHoverEndsWithItsRecordSoAFinishedBattlesUnitIsNeverReadAgain) {
  const BattleDataRef first = record({SWINGER}, {SWINGER});
  BattleView& view = view_on(first);
  // Holding the reference keeps the old unit available after the view has moved on, so its signal
  // can still be emitted further down.
  const BattleUnitRef old_unit = first->battle_units[1];
  view.hover_visual(view.get_unit_visual(old_unit.get()));
  DescriptionBox* card = view.active_description_box();
  ASSERT_TRUE(card);
  // A replay binds a fresh record: the hover of the old one is over.
  BattleFieldSetup replay;
  replay.is_replay = true;
  // The reference from the first view_on is used again after this call, so the test relies on a
  // replay rebinding the same view rather than building another.
  view_on(record({SWINGER}, {SWINGER}), replay);
  EXPECT_EQ(view.hovered_unit(), nullptr);
  EXPECT_FALSE(card->visible());
  old_unit->stats_changed.emit(0.0);
  EXPECT_FALSE(card->visible()) << "the old unit's change reaches no card";
  EXPECT_EQ(view.active_description_box(), nullptr);
}

TEST_F(BattleViewHover, InspectingPausesAndOnlyTheHiddenEndScreensPauseEndsWithThePopup) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  const BattleUnitRef unit = view.get_visual(0, 0)->get_battle_unit();
  struct Case {
    const char* why;
    bool already_paused;
    bool end_screen;
    bool paused_after;
  };
  // The inspect owns the pause only if it took it itself and the end screen is up. In the first
  // case it does pause the battle, but closing leaves it paused, since the player has a pause
  // button to resume with. In the third that button is hidden, so closing has to lift the pause.
  const Case cases[] = {
      {"in battle: left paused for the player to resume", false, false, true},
      {"in battle, already paused: stays paused", true, false, true},
      {"on the hidden end screen: the pause ends with the popup", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The pause button's visibility alone stands for the end screen here; no end sequence is run.
    view.pause_button().set_visible(!c.end_screen);
    view.pause_button().set_pressed(c.already_paused);
    ASSERT_TRUE(view.open_inspect_for(unit));
    EXPECT_TRUE(view.inspect_popup().is_open());
    EXPECT_TRUE(view.is_paused());
    EXPECT_EQ(view.inspect_owns_pause(), c.end_screen && !c.already_paused);
    view.inspect_popup().close_requested.emit();
    wait(0.3);
    EXPECT_FALSE(view.inspect_popup().is_open());
    EXPECT_EQ(view.is_paused(), c.paused_after);
    view.pause_button().set_pressed(false);
  }
  view.pause_button().set_visible(true);
}

TEST_F(BattleViewHover, InspectIsRefusedOverTheEndPanelATutorialTheRecapOrAnotherInspect) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  const BattleUnitRef unit = view.get_visual(0, 0)->get_battle_unit();
  struct Case {
    const char* why;
    std::function<void()> set;
    std::function<void()> undo;
  };
  // Each case brings about one reason for refusal and takes it away again, so that the next case
  // is refused for its own reason and not for a leftover one.
  const std::vector<Case> cases = {
      {"the end panel is up", [&] { view.confirm_button().show(); }, [&] { view.confirm_button().hide(); }},
      {"a tutorial message is up", [&] { _bus->tutorial_sequence_started.emit(); },
       [&] { _bus->tutorial_sequence_finished.emit(); }},
      {"the recap is open", [&] { view.stats_panel().show(); }, [&] { view.stats_panel().hide(); }},
      {"another inspect is open", [&] { ASSERT_TRUE(view.open_inspect_for(unit)); },
       [&] { view.inspect_popup().close_requested.emit(); wait(0.3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.set();
    // Read after set(), not assumed false: the case with another inspect open has already paused
    // the battle through that first popup. What counts is that the refused call changes nothing.
    const bool paused = view.is_paused();
    EXPECT_FALSE(view.open_inspect_for(unit));
    EXPECT_EQ(view.is_paused(), paused) << "a refused inspect takes no pause";
    c.undo();
    // Closing the inspect of the last case leaves the battle paused, because the pause button is
    // visible and the popup does not own the pause.
    view.pause_button().set_pressed(false);
  }
  EXPECT_FALSE(view.open_inspect_for(nullptr)) << "nothing to inspect";
}

TEST_F(BattleViewHover, TheBestNeighbourIsTheNearestAheadWithTheSidewaysDistanceCountingThrice) {
  struct Case {
    const char* why;
    std::vector<Vec2> items;
    Vec2 dir;
    int exclude;
    int best;
  };
  const Vec2 from{100, 100};
  // The score is the distance ahead plus three times the distance sideways, and the lowest wins.
  // From (100, 100) going right, (120, 140) scores 20 + 3 x 40 = 140 and loses to (150, 100) with
  // 50. In the tie, both items score 30 + 3 x 10 = 60, so index 0 stays. An exclude of -1 skips
  // nothing, and a result of -1 means no candidate.
  const Case cases[] = {
      {"straight ahead (50) beats off to the side (3 x 40 + 20)", {{120, 140}, {150, 100}}, {1, 0}, -1, 1},
      {"a pixel ahead is no candidate", {{101, 100}}, {1, 0}, -1, -1},
      {"behind is no candidate", {{60, 100}}, {1, 0}, -1, -1},
      {"up reads y upward", {{100, 40}, {100, 160}}, {0, -1}, -1, 0},
      {"equal scores: the earlier item", {{130, 110}, {130, 90}}, {1, 0}, -1, 0},
      {"the focused item itself is skipped", {{150, 100}, {170, 100}}, {1, 0}, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(BattleView::best_neighbor_index(from, c.items, c.dir, c.exclude), c.best) << c.why;
}

TEST_F(BattleViewHover, TheEndScreensKeysConfirmAndToggleOnlyOnTheEndScreen) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  std::vector<bool> heard;
  // The signal carries true for watching again and false for going on, so the single false
  // expected at the end is the Return press.
  view.endscreen_action_selected.connect([&heard](bool again) { heard.push_back(again); });
  _h->press_key(SDLK_h);
  _h->press_key(SDLK_SPACE);
  EXPECT_TRUE(heard.empty()) << "the keys do nothing during the battle";
  Task<bool> end = to_end_screen(view);
  _h->press_key(SDLK_h);
  EXPECT_FALSE(view.endscreen_panel_up()) << "H hides the panel to show the board";
  EXPECT_FALSE(view.dialogue_box().visible());
  EXPECT_FALSE(view.stats_button().visible());
  _h->press_key(SDLK_h);
  EXPECT_TRUE(view.endscreen_panel_up()) << "and shows it again";
  view.open_stats_panel();
  _h->press_key(SDLK_RETURN);
  EXPECT_TRUE(heard.empty()) << "not with the recap open";
  // No handle to the closing task is kept, so it is detached and given half a second to finish.
  // Return is refused while the recap is up, and pressing it too early would prove nothing.
  view.close_stats_panel().detach();
  wait(0.5);
  _h->press_key(SDLK_RETURN);
  EXPECT_EQ(heard, std::vector<bool>{false});
  wait(1.5);
  EXPECT_TRUE(end.done());
}

TEST_F(BattleViewHover, ThePadWalksTheBoardAndTheRecapKeepsItsOwnKeys) {
  BattleView& view = view_on(record({SWINGER, SWINGER}, {SWINGER, SWINGER}));
  use_controller();
  view.set_nav_active(true);
  _h->press_pad(PadButton::DPAD_RIGHT);
  EXPECT_EQ(view.battle_focus(), view.get_visual(1, 0)) << "right from nothing: the opponent's first";
  EXPECT_EQ(view.hovered_unit(), view.get_visual(1, 0)->get_battle_unit()) << "focus hovers";
  _h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_NE(view.battle_focus(), view.get_visual(1, 0));
  // Only the team is checked, not the slot, since two creatures stand on that side. The cast is
  // needed because the focus is a plain Node, which may also be a button.
  EXPECT_EQ(dynamic_cast<MonsterVisual*>(view.battle_focus())->get_battle_unit()->team_id, 0);

  // Shoulders: the bags, while the end panel is not up.
  _h->press_pad(PadButton::LEFT_SHOULDER);
  EXPECT_TRUE(view.trinket_bag(0).is_open());
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_TRUE(view.trinket_bag(1).is_open());
  EXPECT_FALSE(view.trinket_bag(0).is_open()) << "one bag at a time";
  _h->press_pad(PadButton::RIGHT_SHOULDER);
  EXPECT_FALSE(view.trinket_bag(1).is_open());

  // The recap: only its close button, and up and down scroll it.
  view.open_stats_panel();
  // Opening the recap narrows the navigation to this one item and moves the focus onto it, so no
  // direction can lead back to the board behind the panel.
  const std::vector<Node*> items = view.nav_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], &view.stats_panel().close_button());
  EXPECT_EQ(view.battle_focus(), &view.stats_panel().close_button());
  _h->press_pad(PadButton::DPAD_LEFT);
  EXPECT_EQ(view.battle_focus(), &view.stats_panel().close_button()) << "directions stay in the panel";
  _h->press_pad(PadButton::DPAD_DOWN);
  _h->press_pad(PadButton::DPAD_UP);
  _h->press_pad(PadButton::B);
  wait(0.5);
  EXPECT_FALSE(view.stats_panel_up()) << "cancel closes it";
}

TEST_F(BattleViewHover, ATutorialSwallowsThePadButAcceptAndThePointerClearsTheFocus) {
  BattleView& view = view_on(record({SWINGER}, {SWINGER}));
  use_controller();
  view.set_nav_active(true);
  _h->press_pad(PadButton::DPAD_LEFT);
  ASSERT_EQ(view.battle_focus(), view.get_visual(0, 0));
  _bus->tutorial_sequence_started.emit();
  EXPECT_EQ(view.battle_focus(), nullptr) << "a tutorial message clears the focus";
  // These events go straight to handle_input because its return value is what matters: true means
  // the view consumed the press, false that it lets it pass on to others.
  auto pad = [](PadButton b) {
    InputEvent e;
    e.type = InputEventType::PAD_BUTTON;
    e.button = static_cast<int>(b);
    e.pressed = true;
    return e;
  };
  for (PadButton b : {PadButton::DPAD_LEFT, PadButton::B, PadButton::LEFT_SHOULDER, PadButton::X})
    EXPECT_TRUE(view.handle_input(pad(b))) << "swallowed: " << static_cast<int>(b);
  EXPECT_FALSE(view.handle_input(pad(PadButton::A))) << "accept goes to the tutorial's prompt";
  _bus->tutorial_sequence_finished.emit();
  _h->press_pad(PadButton::DPAD_LEFT);
  ASSERT_EQ(view.battle_focus(), view.get_visual(0, 0));
  ASSERT_TRUE(view.active_description_box());
  // The pointer takes over (a hand on the mouse, past the pad's grace): focus and card go.
  wait(1.0);
  // Four moves of 10 pixels, from x 300 to 330. The switch is checked only after the last, so the
  // test does not depend on which of them tips it.
  for (int i = 0; i < 4; ++i) {
    InputEvent motion;
    motion.type = InputEventType::MOUSE_MOTION;
    motion.position = {300.0 + 10 * i, 340};
    motion.relative = {10, 0};
    _h->send(motion);
  }
  ASSERT_FALSE(_h->input_manager().is_using_controller());
  EXPECT_EQ(view.battle_focus(), nullptr);
  EXPECT_EQ(view.active_description_box(), nullptr);
  EXPECT_FALSE(view.focus_ring().visible());
}

// Everything the pad can reach on the battle screen, walked by the four
// directions from each item reached (and from nothing): during the battle every
// creature, both bags' buttons, pause and fast-forward; on the end screen its
// four buttons; with the recap open, its close button.
TEST_F(BattleViewHover, ThePadReachesEveryCreatureBagAndButtonOfTheBattleScreen) {
  BattleView& view = view_on(record({SWINGER, SWINGER, SWINGER}, {SWINGER, SWINGER, SWINGER}));
  use_controller();
  view.set_nav_active(true);
  // Walks the focus graph from a seed, where null stands for nothing focused and is a starting
  // point like any other. An item enters the frontier only the first time it is seen, so the walk
  // ends after four presses per item. The seed itself counts as reached only if some press lands
  // on it.
  auto reach = [&](Node* seed) {
    std::set<Node*> reached;
    std::vector<Node*> frontier{seed};
    std::set<Node*> seen{seed};
    while (!frontier.empty()) {
      Node* from = frontier.back();
      frontier.pop_back();
      for (PadButton dir : {PadButton::DPAD_LEFT, PadButton::DPAD_RIGHT, PadButton::DPAD_UP, PadButton::DPAD_DOWN}) {
        // The press before this one may have moved the focus, so it is put back before each
        // direction is tried.
        view.set_battle_focus(from);
        _h->press_pad(dir);
        Node* to = view.battle_focus();
        if (to) reached.insert(to);
        if (seen.insert(to).second) frontier.push_back(to);
      }
    }
    view.set_battle_focus(nullptr);
    return reached;
  };
  const std::set<Node*> battle = reach(nullptr);
  for (MonsterVisual* v : view.all_visuals()) EXPECT_TRUE(battle.count(v)) << v->path();
  for (int team = 0; team < 2; ++team) EXPECT_TRUE(battle.count(&view.trinket_bag(team).open_button())) << team;
  EXPECT_TRUE(battle.count(&view.pause_button()));
  EXPECT_TRUE(battle.count(&view.fast_forward_button()));

  Task<bool> end = to_end_screen(view);
  // This press may itself move the focus, which does no harm: the walk sets its own focus before
  // every press.
  use_controller();
  const std::set<Node*> end_screen = reach(&view.confirm_button());
  for (Button* b : {&view.hide_button(), &view.confirm_button(), &view.replay_button(), &view.stats_button()})
    EXPECT_TRUE(end_screen.count(b)) << b->name();
  view.open_stats_panel();
  const std::set<Node*> recap = reach(&view.stats_panel().close_button());
  // Equality, not mere membership: all four directions from the close button must stay on it, and
  // none may reach a creature or a button outside the recap.
  EXPECT_EQ(recap, std::set<Node*>{&view.stats_panel().close_button()});
}

}  // namespace
}  // namespace kelvari::presentationtest
