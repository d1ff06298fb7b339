// The team board: the grid order, the overflow row, markers, selection,
// highlights, the purchase target, locks, gap routing and the touch hover
// after a drag.

#include <gtest/gtest.h>

#include "engine/ui/gui.h"
#include "game/presentation/board/board_fixture.h"
#include "game/run/run_trinkets.h"

namespace kelvari::boardtest {

namespace {

// Adds to the board fixture a way to read where a slot is on screen and a way to move the pointer.
// The motion event carries a zero relative movement, so what a test sees depends on the position
// alone.
class TeamTest : public BoardTest {
 protected:
  Rect2 rect_of(const MonsterSlotUI* s) { return s->global_rect(); }
  void point_at(Vec2 p) { _h->send(InputEvent::mouse_motion(p, {0, 0})); }
};

}  // namespace

TEST_F(TeamTest, TeamPlacesReadFiveFourThreeOverTwoOneZero) {
  MonsterTeamUI& b = board();
  // Place 5 is the top left cell, (0, 0) in the table below, so its corner is the origin the other
  // places are measured from.
  const Rect2 grid = rect_of(b.team_slots[5]);
  // Place -> (column, row) on screen.
  const std::vector<std::pair<int, int>> cell = {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}};
  // The pitch from one place to the next, used across and down alike.
  const double step = MonsterSlotUI::SIZE + MonsterTeamUI::SLOT_GAP;
  for (int i = 0; i < 6; ++i) {
    // Place 1 is cell (1, 1), so it must lie one step right and one step down from place 5; place
    // 3 is cell (2, 0), two steps right in the top row.
    const Vec2 expected =
        grid.position + Vec2{cell[static_cast<size_t>(i)].first * step, cell[static_cast<size_t>(i)].second * step};
    EXPECT_EQ(rect_of(b.team_slots[static_cast<size_t>(i)]).position, expected) << i;
    EXPECT_EQ(b.team_slots[static_cast<size_t>(i)]->zone_name, "team");
    EXPECT_EQ(b.team_slots[static_cast<size_t>(i)]->slot_index, i);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.bench_slots[static_cast<size_t>(i)]->zone_name, "bench");
    EXPECT_EQ(b.bench_slots[static_cast<size_t>(i)]->slot_index, i);
    // The bench is checked for order from left to right, not for its exact spacing.
    if (i > 0) {
      EXPECT_GT(rect_of(b.bench_slots[static_cast<size_t>(i)]).position.x,
                rect_of(b.bench_slots[static_cast<size_t>(i - 1)]).position.x);
    }
  }
  EXPECT_EQ(b.overflow_slot->zone_name, "overflow");
}

TEST_F(TeamTest, OverflowRowShowsTheFirstWaitingCreatureOnly) {
  MonsterTeamUI& b = board();
  EXPECT_FALSE(b.overflow_row()->visible());
  // The list is written straight into the run, so refresh() has to follow for the board to read
  // it. Three creatures wait, and the one slot must show element 0.
  _run->overflow = {monster(2), monster(3), monster(4)};
  b.refresh();
  EXPECT_TRUE(b.overflow_row()->visible());
  EXPECT_EQ(b.overflow_slot->current_monster, _run->overflow[0]);
  _run->overflow.clear();
  b.refresh();
  EXPECT_FALSE(b.overflow_row()->visible());
  EXPECT_EQ(b.overflow_slot->current_monster, nullptr);
}

TEST_F(TeamTest, MarkersFromTheRunsPassivesOnCrownCrestAndFlagPlaces) {
  MonsterTeamUI& b = board();
  // The trinkets are put into the run by hand, so the rebuild of the passives and the signal that
  // tells the board must follow by hand too, in that order.
  _run->trinkets().held = {"boardtest_crown", "boardtest_crest", "boardtest_flag"};
  _run->_rebuild_active_passives(false);
  _run->passives_updated.emit();
  // Indexed by place: crests go to 0 and 3, the right column, flags to 2 and 5, the left column,
  // and the crown to 4, the top middle. Place 1, the bottom middle, carries no marker.
  const std::vector<std::string> expected = {"crest", "", "flag", "crest", "crown", "flag"};
  for (size_t i = 0; i < 6; ++i) {
    // No marker is an empty texture path, so the table is asked only for a named marker.
    const std::string texture = expected[i].empty() ? "" : MonsterTeamUI::marker_textures().at(expected[i]);
    EXPECT_EQ(b.team_slots[i]->board_marker(), texture) << i;
  }
  // Losing the trinkets goes through the same rebuild and signal, which must take the old markers
  // off again.
  _run->trinkets().held.clear();
  _run->_rebuild_active_passives(false);
  _run->passives_updated.emit();
  for (MonsterSlotUI* s : b.team_slots) EXPECT_EQ(s->board_marker(), "");
}

TEST_F(TeamTest, SelectionNeedsTheSettingAndAnOccupiedPlace) {
  // The -1 leaves place 1 empty, with creatures on both sides of it to select.
  place_team({0, -1, 2});
  MonsterTeamUI& b = board();
  b.refresh();
  std::vector<MonsterRef> picked;
  b.monster_selected.connect([&](const MonsterRef& m) { picked.push_back(m); });
  b.team_slots[0]->pressed.emit();
  EXPECT_TRUE(picked.empty()) << "setting off";
  b.can_select_monster = true;
  b.select_monster_sfx = sound();
  // Sounds are compared as a difference, so anything queued earlier does not count. The two
  // presses below must add one sound, since the empty place stays silent.
  const uint64_t before = sounds_queued();
  b.team_slots[0]->pressed.emit();
  b.team_slots[1]->pressed.emit();  // empty: the selection stays
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], _run->team[0]);
  EXPECT_EQ(b.selected_slot(), b.team_slots[0]);
  EXPECT_TRUE(b.team_slots[0]->is_hard_lit());
  EXPECT_EQ(sounds_queued() - before, 1u);
  // Selecting another place moves the hard light: the old place must go dark without a
  // clear_selection() in between.
  b.team_slots[2]->pressed.emit();
  EXPECT_FALSE(b.team_slots[0]->is_hard_lit());
  EXPECT_TRUE(b.team_slots[2]->is_hard_lit());
  b.clear_selection();
  EXPECT_EQ(b.selected_slot(), nullptr);
  EXPECT_FALSE(b.team_slots[2]->is_hard_lit());
}

// One index runs over both rows: 0 to 5 are the team places and 6 to 9 the bench places 0 to 3, so
// soft {6, 9} lights bench 0 and bench 3. Indices outside that range, and a value that is not a
// list, light nothing.
TEST_F(TeamTest, HighlightsByIndexSoftWinsAndOutOfRangeIsIgnored) {
  MonsterTeamUI& b = board();
  struct Case {
    Dict data;
    std::string expected;  // per highlight index 0..9: h(ard), s(oft), .(none)
  };
  const std::vector<Case> cases = {
      {Dict{{"hard", {0, 3}}}, "h..h......"},
      {Dict{{"soft", {6, 9}}}, "......s..s"},
      {Dict{{"hard", {1, 2}}, {"soft", {2}}}, ".hs......."},
      {Dict{{"hard", {10, -1, 42}}, {"soft", {-3}}}, ".........."},
      {Dict{{"hard", "nope"}}, ".........."},
      {Dict::object(), ".........."},
  };
  for (const Case& c : cases) {
    // Nothing is cleared between cases, so each call must also replace the lights of the one
    // before: after "h..h......" the next case has to read "......s..s", with places 0 and 3 dark
    // again.
    b.highlight_team_slots(c.data);
    std::string got;
    for (int i = 0; i < 10; ++i) {
      MonsterSlotUI* s = i < 6 ? b.team_slots[static_cast<size_t>(i)] : b.bench_slots[static_cast<size_t>(i - 6)];
      // The hard light is asked first, so an 's' proves that the hard light is off as well. That
      // is how index 2, named in both lists of the third case, shows that soft replaces hard.
      got += s->is_hard_lit() ? 'h' : s->is_soft_lit() ? 's' : '.';
    }
    EXPECT_EQ(got, c.expected) << c.data.dump();
  }
  b.clear_highlights();
  for (MonsterSlotUI* s : b.team_slots) EXPECT_FALSE(s->is_hard_lit() || s->is_soft_lit());
}

TEST_F(TeamTest, LockInteractionSparesTheOverflowPlace) {
  place_team({0});
  _run->overflow = {monster(1)};
  MonsterTeamUI& b = board();
  b.refresh();
  b.lock_interaction();
  // Null drag data means the place refuses to start a drag, although it holds a creature.
  EXPECT_TRUE(b.team_slots[0]->get_drag_data({1, 1}).is_null());
  EXPECT_FALSE(b.overflow_slot->get_drag_data({1, 1}).is_null());
  // Ends any drag the overflow place began above, so the unlock checks run without one.
  _h->gui().cancel_drag();
  b.unlock_interaction();
  EXPECT_FALSE(b.team_slots[0]->lock_swap);
  // Unlocking does not simply set the slots free, it hands them the board's own lock_swap. With
  // that false the slot came free above; with it true the slot must stay locked.
  b.lock_swap = true;
  b.unlock_interaction();
  EXPECT_TRUE(b.team_slots[0]->lock_swap) << "the board's own lock comes back";
}

TEST_F(TeamTest, PurchaseTargetFollowsTheTestedPlaceAndGoesOffWhenTheDragEnds) {
  MonsterTeamUI& b = board();
  _bus->purchase_drag_target.emit("team", 2);
  EXPECT_EQ(b.purchase_target(), b.team_slots[2]);
  EXPECT_TRUE(b.team_slots[2]->is_hover_lit());
  _bus->purchase_drag_target.emit("bench", 1);
  EXPECT_FALSE(b.team_slots[2]->is_hover_lit());
  EXPECT_TRUE(b.bench_slots[1]->is_hover_lit());
  // The bench has places 0 to 3, so 7 names no slot. The target becomes null and the light on the
  // previous one must still go off.
  _bus->purchase_drag_target.emit("bench", 7);
  EXPECT_EQ(b.purchase_target(), nullptr);
  EXPECT_FALSE(b.bench_slots[1]->is_hover_lit());
  _bus->purchase_drag_target.emit("overflow", 0);
  EXPECT_EQ(b.purchase_target(), b.overflow_slot);
  // The end of the drag must clear the target by itself; no further target signal is sent.
  _bus->drag_ended.emit();
  EXPECT_EQ(b.purchase_target(), nullptr);
  EXPECT_FALSE(b.overflow_slot->is_hover_lit());
}

// One pointer position in or near team place 1 and the place that should take the drop. Offsets
// count right and down from the bottom left corner: {10, -10} is inside the place, {10, 3} is 3 px
// below its edge.
struct GapCase {
  const char* name;
  bool touch;
  bool board_creature;
  // The pointer, from a named corner of team place 1.
  Vec2 offset_from_bottom_left;
  int expected_team_place;  // -1: refused
};

class GapRouting : public TeamTest, public ::testing::WithParamInterface<GapCase> {};

// The mouse reaches 3 px past a place and is refused at 4; touch reaches 27 px and is refused at
// 28. In the tie case the pointer is 51 px from the left edge of place 1, halfway over the 6 px
// gap and so 3 px from both places, and place 0 must win.
TEST_P(GapRouting, NearestPlaceWithinTheTolerance) {
  const GapCase& c = GetParam();
  set_touch(c.touch);
  MonsterTeamUI& b = board();
  const Rect2 r = rect_of(b.team_slots[1]);
  const Vec2 pointer = Vec2{r.position.x, r.end().y} + c.offset_from_bottom_left;
  const Dict payload = c.board_creature ? monster_drag_payload("bench", 0, 1) : shop_purchase_drag_payload(0, true, 3);
  _bus->drag_started.emit(payload);
  // While a drag runs the board catches the pointer for any payload on touch, but with the mouse
  // only for a purchase. That is why the mouse case with a board creature is refused 2 px below
  // the place, well within the tolerance.
  EXPECT_EQ(b.is_catching_pointer(), c.touch || !c.board_creature);
  point_at(pointer);
  // Place 5 is lit first so that a refusal has a marker to put out; without it the null check
  // below would pass on a board that never clears anything.
  _bus->purchase_drag_target.emit("team", 5);  // a landing marker lit earlier
  const bool accepted = b.touch_can_drop(payload);
  EXPECT_EQ(accepted, c.expected_team_place >= 0);
  if (c.expected_team_place >= 0) {
    EXPECT_EQ(b.nearest_slot(pointer), b.team_slots[static_cast<size_t>(c.expected_team_place)]);
  } else if (!c.board_creature || c.touch) {
    EXPECT_EQ(b.purchase_target(), nullptr) << "the landing marker goes off";
  }
  _bus->drag_ended.emit();
  EXPECT_FALSE(b.is_catching_pointer());
}

// Team place 1 is the middle of the bottom row; place 0 is 6 px to its right.
INSTANTIATE_TEST_SUITE_P(Board, GapRouting,
                         ::testing::Values(GapCase{"inside", false, false, {10, -10}, 1},
                                           GapCase{"three_px_below", false, false, {10, 3}, 1},
                                           GapCase{"four_px_below", false, false, {10, 4}, -1},
                                           GapCase{"three_px_left", false, false, {-3, -10}, 1},
                                           GapCase{"tie_between_places_one_and_zero", false, false, {51, -10}, 0},
                                           GapCase{"touch_27_px_below", true, false, {10, 27}, 1},
                                           GapCase{"touch_28_px_below", true, false, {10, 28}, -1},
                                           GapCase{"touch_board_creature", true, true, {10, 20}, 1},
                                           GapCase{"mouse_board_creature_in_gap", false, true, {10, 2}, -1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(TeamTest, GapDropBuysIntoTheNearestPlace) {
  MonsterTeamUI& b = board();
  std::vector<std::tuple<int, std::string, int>> heard;
  // The connection is declared after the list its lambda writes to, so it is destroyed before that
  // list.
  ScopedConnection c = _bus->shop_purchase_to_slot.connect(
      [&](int offer, const std::string& zone, int index) { heard.emplace_back(offer, zone, index); });
  const Rect2 r = rect_of(b.bench_slots[2]);
  const Dict payload = shop_purchase_drag_payload(1, true, 3);
  // Two px left of bench place 2 lies in the gap, within the tolerance of both mouse and touch, so
  // the drop must be sent to bench 2 as if it had hit the slot.
  point_at(r.position + Vec2{-2, 5});
  b.touch_drop(payload);
  point_at({600, 350});
  b.touch_drop(payload);  // nowhere near a place
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_tuple(1, std::string("bench"), 2));
}

TEST_F(TeamTest, TouchHoverAfterADragLandsOnTheSlotUnderTheFinger) {
  set_touch(true);
  place_team({0, 1});
  MonsterTeamUI& b = board();
  b.refresh();
  // Place 0 starts out as the hovered one, so the test can see the hover move and not just appear.
  b.team_slots[0]->announce_touch_hover();
  point_at(rect_of(b.team_slots[1]).center());
  _bus->drag_ended.emit();
  EXPECT_TRUE(b.team_slots[0]->is_hover_announced()) << "waits for the end of the frame";
  _h->step();
  EXPECT_FALSE(b.team_slots[0]->is_hover_announced());
  EXPECT_TRUE(b.team_slots[1]->is_hover_announced());
  EXPECT_TRUE(b.team_slots[1]->is_hover_lit());
}

TEST_F(TeamTest, ABoardFreedBeforeItsTouchHoverDoesNothing) {
  set_touch(true);
  MonsterTeamUI& b = board();
  // The signal comes before the removal on purpose: it leaves a deferred hover waiting for a board
  // that is gone by the time the frame runs.
  _bus->drag_ended.emit();
  _h->root().remove_child(&b);
  // The fixture must not keep pointing at the removed board, and b may not be used from here on
  // either.
  _board = nullptr;
  _h->step();  // the deferred hover finds no board
  SUCCEED();
}

TEST_F(TeamTest, InspectSpotlightMarksTheFirstSlotShowingTheCreature) {
  place_team({0, 1});
  MonsterTeamUI& b = board();
  b.refresh();
  b.mark_inspect_spotlight(_run->team[1]);
  EXPECT_TRUE(b.team_slots[1]->is_in_group(MonsterTeamUI::INSPECT_SPOTLIGHT_GROUP));
  // Marking another creature moves the spotlight: the slot marked before has to leave the group
  // without a clear in between.
  b.mark_inspect_spotlight(_run->team[0]);
  EXPECT_FALSE(b.team_slots[1]->is_in_group(MonsterTeamUI::INSPECT_SPOTLIGHT_GROUP));
  EXPECT_TRUE(b.team_slots[0]->is_in_group(MonsterTeamUI::INSPECT_SPOTLIGHT_GROUP));
  b.clear_inspect_spotlight();
  EXPECT_FALSE(b.team_slots[0]->is_in_group(MonsterTeamUI::INSPECT_SPOTLIGHT_GROUP));
}

TEST_F(TeamTest, HoversRelayFromTeamAndBenchButNotTheOverflow) {
  place_team({0});
  _run->bench[1] = monster(1);
  _run->overflow = {monster(2)};
  MonsterTeamUI& b = board();
  b.refresh();
  std::vector<std::string> heard;
  b.monster_hovered.connect(
      [&](const std::string& zone, int index, const MonsterRef&) { heard.push_back(zone + std::to_string(index)); });
  int inspected = 0;
  b.monster_inspect_requested.connect([&](const MonsterRef&) { ++inspected; });
  // All three slots send both signals. The hover of the overflow place must be dropped while its
  // inspect request still passes, hence two names heard but three inspections.
  for (MonsterSlotUI* s : {b.team_slots[0], b.bench_slots[1], b.overflow_slot}) {
    s->announce_touch_hover();
    s->inspect_requested.emit(s->current_monster);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"team0", "bench1"}));
  EXPECT_EQ(inspected, 3);
}

TEST_F(TeamTest, EveryOccupiedPlaceIsReachedByPadAndKeys) {
  place_team({0, -1, 2, 3, -1, 5});
  _run->bench[3] = monster(1);
  _run->overflow = {monster(4)};
  MonsterTeamUI& b = board();
  b.refresh();
  _h->step();
  // The walk starts at place 0. An empty unreachable list is not enough, so the occupied places
  // are also looked up in reached: one missing from both lists would otherwise go unnoticed.
  const testkit::Reach reach = testkit::reach_all(_h->gui(), b.team_slots[0], _h->root());
  EXPECT_TRUE(reach.unreachable.empty());
  for (MonsterSlotUI* s :
       {b.team_slots[0], b.team_slots[2], b.team_slots[3], b.team_slots[5], b.bench_slots[3], b.overflow_slot})
    EXPECT_TRUE(reach.reached.count(s)) << s->zone_name << s->slot_index;
  EXPECT_FALSE(reach.reached.count(b.team_slots[1])) << "an empty place takes no focus";
  // Focus lights the place like a hover.
  b.team_slots[2]->grab_focus();
  EXPECT_TRUE(b.team_slots[2]->is_hover_lit());
  EXPECT_TRUE(b.team_slots[2]->is_hover_announced());
  // Moving the focus on must take the light from the place that had it.
  b.team_slots[3]->grab_focus();
  EXPECT_FALSE(b.team_slots[2]->is_hover_lit());
}

}  // namespace kelvari::boardtest
