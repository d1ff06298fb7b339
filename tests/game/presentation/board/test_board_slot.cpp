// The board slot: drops, locks, payloads, the placed pop, hover and its
// announcements, level-up feedback, drag start and end, and the stale drop.

#include <gtest/gtest.h>

#include "engine/ui/gui.h"
#include "game/model/ability.h"
#include "game/presentation/board/board_fixture.h"

namespace kelvari::boardtest {

namespace {

class AimedAbility : public Ability {
 public:
  explicit AimedAbility(TargetDir d) : dir(d) {}
  TargetDir get_target_direction() override { return dir; }
  TargetDir dir;
};

class SlotTest : public BoardTest {
 protected:
  // Maps a zone name to the live slot widget. Any name other than "team" or "bench" falls through
  // to the overflow slot, where the index is ignored. The team and bench indexes are not range
  // checked, so callers must pass an existing place.
  MonsterSlotUI& slot(const std::string& zone, int index) {
    MonsterTeamUI& b = board();
    if (zone == "team") return *b.team_slots[static_cast<size_t>(index)];
    if (zone == "bench") return *b.bench_slots[static_cast<size_t>(index)];
    return *b.overflow_slot;
  }
  Vec2 centre(const MonsterSlotUI& s) { return s.global_rect().center(); }
  // A real pointer drag: press, travel past the threshold, release at `to`.
  void drag(Vec2 from, Vec2 to, bool release = true) {
    // Motions during the drag must carry the held-button mask, since that is how the events say
    // the left button is still down. The release below leaves it out because nothing is held any
    // more.
    const uint32_t held = mouse_button_bit(MouseButton::LEFT);
    _h->send(InputEvent::mouse_motion(from, {0, 0}));
    _h->send(InputEvent::mouse_button(MouseButton::LEFT, true, from, held));
    _h->send(InputEvent::mouse_motion(from + Vec2{10, 0}, {10, 0}, held));
    _h->send(InputEvent::mouse_motion(to, to - from, held));
    _h->step();
    // With `release` false the drag stays in flight so the test can look at it midway. The caller
    // then has to finish it, either with its own release event or with cancel_drag().
    if (!release) return;
    _h->send(InputEvent::mouse_button(MouseButton::LEFT, false, to));
    _h->step();
  }
};

// Writes one entry per team place, with "-" for an empty one, so a single vector comparison checks
// both which creatures are there and where they stand.
std::vector<std::string> team_ids(const RunData& run) {
  std::vector<std::string> out;
  for (const MonsterRef& m : run.team) out.push_back(m ? m->data->id : "-");
  return out;
}

}  // namespace

// One drop and the state it must leave behind. The team is compared place by place, the overflow
// by its size alone.
struct DropCase {
  const char* name;
  std::string from_zone;
  int from_index;
  std::string to_zone;
  int to_index;
  std::vector<std::string> team_after;
  size_t overflow_after;
  // Stands for more than the sound: the test also expects the hover signal and the hover light on
  // the target exactly when this is true.
  bool moved_sound;
};

class SlotDrops : public SlotTest, public ::testing::WithParamInterface<DropCase> {};

// Calls perform_drop() directly with a payload, with no pointer events, so the cases check what a
// drop does to the run and to the target slot, apart from how a drag gets there.
TEST_P(SlotDrops, MoveSwapOrNothing) {
  const DropCase& c = GetParam();
  // A -1 leaves the place empty. Places 2 to 5 therefore read "-" in the expected teams unless the
  // drop fills one of them.
  place_team({0, 1, -1, -1, -1, -1});
  // Creature 4 is at index 0, so the "overflow_to_empty" case must move that one to team place 2
  // and leave creature 5 behind, which gives an overflow size of 1.
  _run->overflow = {monster(4), monster(5)};
  MonsterSlotUI& target = slot(c.to_zone, c.to_index);
  target.moved_sfx = sound();
  // The sound counter is a running total, so the check compares the difference across the drop and
  // not the value itself.
  const uint64_t before = sounds_queued();
  int hovered = 0;
  target.monster_hovered.connect([&](const std::string&, int, const MonsterRef&) { ++hovered; });
  target.perform_drop(monster_drag_payload(c.from_zone, c.from_index, 1));
  const std::vector<std::string> expected = c.team_after;
  EXPECT_EQ(team_ids(*_run), expected);
  EXPECT_EQ(_run->overflow.size(), c.overflow_after);
  EXPECT_EQ(sounds_queued() - before, c.moved_sound ? 1u : 0u);
  // A successful drop leaves the pointer over the target, which now shows another creature, so the
  // slot announces the hover again. Dropping on the creature's own place changes nothing and must
  // stay silent.
  EXPECT_EQ(hovered, c.moved_sound ? 1 : 0);
  EXPECT_EQ(target.is_hover_lit(), c.moved_sound);
}

// The lambda at the end turns each case's name into part of the test name. GoogleTest needs those
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Board, SlotDrops,
    ::testing::Values(
        DropCase{"own_place", "team", 0, "team", 0, {"boardling_0", "boardling_1", "-", "-", "-", "-"}, 2, false},
        DropCase{"swap", "team", 0, "team", 1, {"boardling_1", "boardling_0", "-", "-", "-", "-"}, 2, true},
        DropCase{"to_empty", "team", 1, "team", 4, {"boardling_0", "-", "-", "-", "boardling_1", "-"}, 2, true},
        DropCase{"overflow_to_empty",
                 "overflow",
                 0,
                 "team",
                 2,
                 {"boardling_0", "boardling_1", "boardling_4", "-", "-", "-"},
                 1,
                 true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Either lock must be enough alone to block lifting, board creatures and shop offers, so the loop
// sets one at a time.
TEST_F(SlotTest, LockedSlotsStartNoDragAndRefuseBothPayloads) {
  place_team({0, 1});
  for (bool by_shop : {false, true}) {
    MonsterSlotUI& s = slot("team", 0);
    // The first round has lock_swap true and is_locked false, the second the reverse. Setting both
    // together would hide a check that looks at just one of them.
    s.lock_swap = !by_shop;
    s.is_locked = by_shop;
    EXPECT_TRUE(s.get_drag_data({1, 1}).is_null()) << by_shop;
    EXPECT_FALSE(s.can_accept_drop(monster_drag_payload("team", 1, 1))) << by_shop;
    EXPECT_FALSE(s.can_accept_drop(shop_purchase_drag_payload(0, true, 3))) << by_shop;
    s.lock_swap = s.is_locked = false;
  }
  // An empty slot has nothing to lift either.
  EXPECT_TRUE(slot("team", 3).get_drag_data({1, 1}).is_null());
}

// can_accept_drop() does more than answer: for some payloads it also announces this slot on the
// bus as the purchase target. The cases pin down both the answer and the announcement.
TEST_F(SlotTest, AcceptsBoardCreaturesAndCreatureOffersOnly) {
  struct Case {
    Dict payload;
    bool accepted;
    bool announces_target_mouse;
    bool announces_target_touch;
  };
  // A creature offer is announced in both modes, a board creature in touch mode alone, and a
  // refused payload in neither. The bare string, the array and the unknown type check that a
  // payload of the wrong shape is turned down and not read as a creature.
  const std::vector<Case> cases = {
      {monster_drag_payload("team", 1, 2), true, false, true},
      {shop_purchase_drag_payload(2, true, 3), true, true, true},
      {shop_purchase_drag_payload(2, false, 3), false, false, false},
      {Dict("monster"), false, false, false},
      {Dict::array({1, 2}), false, false, false},
      {Dict{{"type", "trinket"}}, false, false, false},
  };
  for (bool touch : {false, true}) {
    set_touch(touch);
    MonsterSlotUI& s = slot("bench", 2);
    for (const Case& c : cases) {
      int targets = 0;
      // Declared after `targets` and inside the loop, so the connection ends before the counter it
      // captures goes away and every case counts from zero.
      ScopedConnection heard = _bus->purchase_drag_target.connect([&](const std::string& zone, int index) {
        EXPECT_EQ(zone, "bench");
        EXPECT_EQ(index, 2);
        ++targets;
      });
      EXPECT_EQ(s.can_accept_drop(c.payload), c.accepted) << c.payload.dump() << touch;
      EXPECT_EQ(targets, (touch ? c.announces_target_touch : c.announces_target_mouse) ? 1 : 0) << c.payload.dump();
    }
  }
}

TEST_F(SlotTest, CreatureOfferDropAsksTheShopToBuyIntoThePlace) {
  std::vector<std::tuple<int, std::string, int>> heard;
  ScopedConnection c = _bus->shop_purchase_to_slot.connect(
      [&](int offer, const std::string& zone, int index) { heard.emplace_back(offer, zone, index); });
  // Offer 4 dropped on bench place 3 must arrive on the bus as (4, "bench", 3): the offer index
  // comes from the payload, the zone and index from the slot that received it.
  slot("bench", 3).perform_drop(shop_purchase_drag_payload(4, true, 3));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_tuple(4, std::string("bench"), 3));
}

TEST_F(SlotTest, PlacedPopOnlyForANewCreatureAfterTheFirstShowing) {
  // A fresh slot outside the board is needed here, because a slot the fixture has already filled
  // would have its first showing behind it.
  MonsterSlotUI& s = *_h->root().add_child(std::make_unique<MonsterSlotUI>());
  MonsterRef a = monster(0), b = monster(1);
  s.update_slot(a);
  EXPECT_EQ(s.visual().placed_play_count(), 0) << "first showing";
  s.update_slot(a);
  EXPECT_EQ(s.visual().placed_play_count(), 0) << "same creature";
  s.update_slot(b);
  EXPECT_EQ(s.visual().placed_play_count(), 1) << "new creature";
  // Showing nothing counts as a change. Creature b was the last one shown, yet its return pops
  // again and takes the count from 1 to 2, so the comparison is with what the slot shows now.
  s.update_slot(nullptr);
  s.update_slot(b);
  EXPECT_EQ(s.visual().placed_play_count(), 2) << "back after an empty showing";
}

TEST_F(SlotTest, EmptyingAHoveredSlotUnhoversOnce) {
  place_team({0, 1});
  MonsterSlotUI& hovered = slot("team", 0);
  MonsterSlotUI& quiet = slot("team", 1);
  int unhovers_hovered = 0, unhovers_quiet = 0;
  hovered.monster_unhovered.connect([&] { ++unhovers_hovered; });
  quiet.monster_unhovered.connect([&] { ++unhovers_quiet; });
  // Just one of the two slots announces a hover. The other is emptied in the same way below and
  // must not send an unhover for a hover nobody heard about.
  hovered.announce_touch_hover();
  hovered.update_slot(nullptr);
  // The second emptying shows that the first one cleared the announced state, otherwise listeners
  // would get a second unhover.
  hovered.update_slot(nullptr);
  quiet.update_slot(nullptr);
  EXPECT_EQ(unhovers_hovered, 1);
  EXPECT_EQ(unhovers_quiet, 0);
  EXPECT_FALSE(hovered.is_hover_announced());
}

TEST_F(SlotTest, LevelUpFlashesShakesAndPicksTheSound) {
  struct Case {
    int level;
    bool second_sound;
  };
  // Level 3 is the one with the second sound; level 4 goes back to the first. A check for "3 or
  // higher" would fail the last case.
  for (const Case c : {Case{2, false}, Case{3, true}, Case{4, false}}) {
    MonsterSlotUI& s = slot("team", 0);
    MonsterRef m = monster(0);
    s.update_slot(m);
    // Only the expected sound is audible, so the count tells which one played.
    s.level_up_sfx_1 = c.second_sound ? nullptr : sound();
    s.level_up_sfx_2 = c.second_sound ? sound() : nullptr;
    std::vector<double> impacts;
    ScopedConnection heard = _bus->impact_requested.connect([&](double i) { impacts.push_back(i); });
    // The same slot is reused over the rounds and its flash count keeps growing, so each round
    // looks for one more than before.
    const int flashes = s.merge_flash().play_count();
    const uint64_t before = sounds_queued();
    // The level-up happens on the creature and nothing calls the slot, so all three reactions have
    // to come through the connection made by update_slot().
    m->level_up(c.level);
    EXPECT_EQ(sounds_queued() - before, 1u) << c.level;
    EXPECT_EQ(impacts, std::vector<double>{4.0}) << c.level;
    EXPECT_EQ(s.merge_flash().play_count(), flashes + 1) << c.level;
  }
}

TEST_F(SlotTest, ASlotHearsOnlyTheCreatureItShowsAndNothingOnceFreed) {
  // Both creatures are held here so they outlive their time in the slot and can still emit after
  // the slot has dropped them or been freed.
  MonsterRef old_one = monster(0), new_one = monster(1);
  int impacts = 0;
  ScopedConnection heard = _bus->impact_requested.connect([&](double) { ++impacts; });
  // The tree owns the slot and this pointer dangles after remove_child(), so it must not be used
  // past that call.
  auto* s = _h->root().add_child(std::make_unique<MonsterSlotUI>());
  s->update_slot(old_one);
  s->update_slot(new_one);
  old_one->level_up(2);
  EXPECT_EQ(impacts, 0) << "a former creature is not heard";
  _h->root().remove_child(s);  // freed at once
  new_one->level_up(2);
  EXPECT_EQ(impacts, 0) << "a freed slot hears nothing";
}

TEST_F(SlotTest, ArrowsFollowTheAbilityDirection) {
  struct Case {
    TargetDir dir;
    std::array<bool, 4> lit;  // above, left, right, below
  };
  // The four single directions light one arrow each and ALL_ADJACENT lights all four. ALL_ENEMIES
  // and SELF have no neighbouring place to point at, so they light none.
  const std::vector<Case> cases = {
      {TargetDir::ABOVE, {true, false, false, false}},     {TargetDir::LEFT, {false, true, false, false}},
      {TargetDir::RIGHT, {false, false, true, false}},     {TargetDir::BELOW, {false, false, false, true}},
      {TargetDir::ALL_ADJACENT, {true, true, true, true}}, {TargetDir::ALL_ENEMIES, {false, false, false, false}},
      {TargetDir::SELF, {false, false, false, false}}};
  MonsterSlotUI& s = slot("team", 0);
  for (const Case& c : cases) {
    MonsterRef m = monster(0);
    m->ability_instance = std::make_shared<AimedAbility>(c.dir);
    s.update_slot(m, true);
    EXPECT_EQ(s.arrows_shown(), c.lit) << static_cast<int>(c.dir);
    // The same creature with the flag off must clear the arrows, so update_slot() may not skip its
    // work just because the creature is unchanged.
    s.update_slot(m, false);
    EXPECT_EQ(s.arrows_shown(), (std::array<bool, 4>{false, false, false, false}));
  }
}

TEST_F(SlotTest, PointerHoverShowsTooltipAndMarkerButNotWithAController) {
  place_team({0});
  MonsterSlotUI& s = slot("team", 0);
  s.hovered_sfx = sound();
  GameTooltip& card = tooltip();
  int hovers = 0;
  s.monster_hovered.connect([&](const std::string&, int, const MonsterRef&) { ++hovers; });
  s.notify_mouse_enter();
  EXPECT_TRUE(card.visible());
  // Compares references, so the card has to describe the very creature standing at place 0 and not
  // one that merely looks the same.
  EXPECT_EQ(card.description_box().current_data().monster(), _run->team[0]);
  EXPECT_TRUE(s.is_hover_lit());
  EXPECT_EQ(hovers, 1);
  s.notify_mouse_exit();
  EXPECT_FALSE(card.visible());
  EXPECT_FALSE(s.is_hover_lit());

  // While a controller is in use, a pointer entering the slot must do nothing: no card, no marker,
  // and the hover count stays at 1 from the mouse part.
  use_controller(true);
  s.notify_mouse_enter();
  EXPECT_FALSE(card.visible());
  EXPECT_FALSE(s.is_hover_lit());
  EXPECT_EQ(hovers, 1);
}

TEST_F(SlotTest, DragStartAndEndInMouseAndTouchModes) {
  for (bool touch : {false, true}) {
    set_touch(touch);
    place_team({0, 1});
    board().refresh();
    MonsterSlotUI& source = slot("team", 0);
    source.pickup_sfx = sound();
    std::vector<Dict> started;
    int ended = 0;
    ScopedConnection s1 = _bus->drag_started.connect([&](const Dict& d) { started.push_back(d); });
    ScopedConnection s2 = _bus->drag_ended.connect([&] { ++ended; });
    const uint64_t before = sounds_queued();
    // Moves 120 units down and keeps the button held, so everything up to the release below is
    // checked in the middle of the drag.
    drag(centre(source), centre(source) + Vec2{0, 120}, false);
    Gui& gui = _h->gui();
    ASSERT_TRUE(gui.is_dragging()) << touch;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(dict_str(started[0], "type"), "monster");
    EXPECT_EQ(dict_str(started[0], "zone"), "team");
    EXPECT_EQ(dict_int(started[0], "index"), 0);
    EXPECT_EQ(dict_int(started[0], "value"), _run->team[0]->get_sell_value());
    // Both shapes get the grabbing hand, because the cursor switches between them as the drag
    // passes over places that accept it and places that do not.
    for (CursorShape shape : {CursorShape::CAN_DROP, CursorShape::FORBIDDEN}) {
      ASSERT_NE(gui.custom_cursor(shape), nullptr);
      EXPECT_EQ(gui.custom_cursor(shape)->image, MonsterSlotUI::CURSOR_GRAB);
      EXPECT_EQ(gui.custom_cursor(shape)->hotspot, (Vec2{24, 24}));
    }
    auto* preview = dynamic_cast<DragPreview*>(gui.drag_preview());
    ASSERT_NE(preview, nullptr);
    // In touch mode the preview is raised by 56 so that the finger does not cover it. With a mouse
    // it sits at the pointer.
    EXPECT_EQ(preview->lift(), touch ? 56.0 : 0.0);
    EXPECT_EQ(preview->texture(), sprite_path(0));
    EXPECT_TRUE(source.is_silhouette_shown());
    EXPECT_FALSE(source.visual().visible());
    EXPECT_EQ(sounds_queued() - before, 1u);
    // Tooltips are locked during a touch drag but not during a mouse drag. The release below must
    // undo the lock, or no card would open afterwards.
    EXPECT_EQ(_tips->is_locked(), touch);

    // Released over nothing: the drag ends for every slot.
    _h->send(InputEvent::mouse_button(MouseButton::LEFT, false, {600, 340}));
    _h->step();
    EXPECT_FALSE(gui.is_dragging());
    // At least one, since the test does not fix how many times the end of a drag is announced.
    EXPECT_GE(ended, 1);
    EXPECT_TRUE(source.visual().visible());
    EXPECT_FALSE(source.is_silhouette_shown());
    EXPECT_FALSE(_tips->is_locked());
    EXPECT_EQ(gui.custom_cursor(CursorShape::CAN_DROP)->image, MonsterSlotUI::CURSOR_POINT);
    // The hotspot has to change back together with the image, or clicks would land away from the
    // tip of the pointing hand.
    EXPECT_EQ(gui.custom_cursor(CursorShape::CAN_DROP)->hotspot, (Vec2{4, 3}));
  }
}

TEST_F(SlotTest, TouchDragOverOtherSlotsKeepsTheirTooltipsAndTheHoverUnderTheFinger) {
  set_touch(true);
  place_team({0, 1, 2});
  board().refresh();
  MonsterSlotUI& under_finger = slot("team", 0);
  GameTooltip& card = tooltip();
  under_finger.announce_touch_hover();
  drag(centre(under_finger), centre(under_finger) + Vec2{0, 14}, false);
  ASSERT_TRUE(_h->gui().is_dragging());
  // Connected after the drag has begun, so it counts what the enter and exit below cause and
  // nothing from the start of the drag.
  int unhovers = 0;
  under_finger.monster_unhovered.connect([&] { ++unhovers; });
  MonsterSlotUI& other = slot("team", 2);
  // A touch drag locks the tooltips. Lifting the lock here means the hidden card below must come
  // from the slot's own handling of the enter, not from the lock.
  _tips->unlock_tooltip();
  other.notify_mouse_enter();
  under_finger.notify_mouse_exit();
  EXPECT_FALSE(other.is_hover_lit());
  EXPECT_FALSE(card.visible());
  EXPECT_EQ(unhovers, 0);
  _h->gui().cancel_drag();
}

TEST_F(SlotTest, DropOfACreatureThatNoLongerStandsAtItsPlaceDoesNothing) {
  place_team({0, 1});
  board().refresh();
  MonsterSlotUI& source = slot("team", 0);
  MonsterSlotUI& target = slot("team", 1);
  drag(centre(source), centre(source) + Vec2{0, 120}, false);
  ASSERT_TRUE(_h->gui().is_dragging());
  // Mid-drag the lifted creature was sold and another took its place.
  _run->team[0] = monster(3);
  const std::vector<std::string> before = team_ids(*_run);
  // Carries on the drag left in flight above: a motion with the button held puts the pointer over
  // the target, then the release drops there.
  _h->send(InputEvent::mouse_motion(centre(target), {0, -120}, mouse_button_bit(MouseButton::LEFT)));
  _h->send(InputEvent::mouse_button(MouseButton::LEFT, false, centre(target)));
  _h->step();
  // Place 0 is not empty, it holds creature 3 now. Checking just that the source place is filled
  // would swap the wrong creature, so the drop has to recognise the one that was lifted.
  EXPECT_EQ(team_ids(*_run), before);

  // The same drag with the board unchanged swaps.
  board().refresh();
  drag(centre(source), centre(target));
  EXPECT_EQ(team_ids(*_run), (std::vector<std::string>{"boardling_1", "boardling_3", "-", "-", "-", "-"}));
}

}  // namespace kelvari::boardtest
