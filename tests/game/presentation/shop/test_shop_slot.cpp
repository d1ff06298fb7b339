// The shelf slot: the merge preview over the board, usability and price
// looks, the freeze pop, hovers that follow a new offer, presses by mouse and
// finger, and the buy overlay.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/run/run_trinkets.h"
#include "game/presentation/shop/shop_fixture.h"
#include "game/presentation/tutorial/tutorial_flags.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"
#include "game/presentation/widgets/common/hud_widgets.h"
#include "game/services/signal_bus.h"

namespace kelvari::shoptest {
namespace {

using ShopSlotTest = ShopTest;

// Each row gets a fresh run and board, and the whole preview struct is compared. The offered
// creature counts as one of the copies, so the board needs one fewer than the merge requirement.
TEST_F(ShopSlotTest, MergePreviewFollowsTheBoardByTheRunsMergeRule) {
  struct Case {
    const char* what;
    const char* species;
    int offered_level;
    // Levels of the copies already owned. The offer itself is not listed: {1, 1} with a level-1
    // offer is three copies.
    std::vector<int> board_levels;  // copies of the offered species on the board
    bool cheaper_merge;
    MergePreview expected;
  };
  const std::string plain = species_id(0);
  // Merges cascade. With {2, 1, 1}, the offer and the two level 1 make a level 2, and that one
  // joins the board's level 2 for a level 3. For the unlimited species a pair is enough at each
  // step: with {1, 2, 3} the offer climbs 1+1 to 2, 2+2 to 3 and 3+3 to 4. The first field can be
  // true while no merge results, as with a single level-1 copy.
  const Case cases[] = {
      {"no copy", plain.c_str(), 1, {}, false, {false, 0, 0}},
      {"two level-1 copies make a level 2", plain.c_str(), 1, {1, 1}, false, {true, 2, 2}},
      {"one level-1 copy is not enough", plain.c_str(), 1, {1}, false, {true, 0, 0}},
      {"a level 2 and two level 1 make a level 3", plain.c_str(), 1, {2, 1, 1}, false, {true, 3, 3}},
      {"a level-3 copy alone lights nothing", plain.c_str(), 1, {3}, false, {false, 0, 0}},
      {"requirement 2: one copy is enough", plain.c_str(), 1, {1}, true, {true, 2, 2}},
      {"unlimited: pairs cascade to level 3", UNLIMITED, 1, {1, 2}, false, {true, 3, 3}},
      {"unlimited: on to LV 4", UNLIMITED, 1, {1, 2, 3}, false, {true, 4, 4}},
      {"unlimited: a level-3 copy alone glimmers", UNLIMITED, 1, {3}, false, {true, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunRef run = RunData::create();
    if (c.cheaper_merge) {
      run->trinkets().put_in_bag(CHEAPER_MERGE);
      // Runs after the trinket is in the bag, so that the rebuilt passives take it into account
      // before the preview asks the run for its requirement.
      run->_rebuild_active_passives();
    }
    MonsterList board{monster(1)};  // another species never counts
    for (int level : c.board_levels) board.push_back(monster(c.species, level));
    // A null entry at the end: the preview has to step over it, not read through it.
    board.push_back(nullptr);
    EXPECT_EQ(ShopSlotUI::merge_preview(*monster(c.species, c.offered_level), board, run.get()), c.expected);
  }
  // Without a run the default requirement of three copies holds.
  EXPECT_EQ(ShopSlotUI::merge_preview(*monster(0), {monster(0)}, nullptr), (MergePreview{true, 0, 0}));
}

TEST_F(ShopSlotTest, TheGlimmerAnnouncesACopyAndJoinsTheMergeSpotlight) {
  ShopSlotUI& slot = lone_slot();
  int announced = 0;
  // Declared after the counter it captures by reference, so it is destroyed first.
  ScopedConnection c = _bus->copy_available.connect([&] { ++announced; });
  slot.update_display(monster(UNLIMITED));
  // The full cascade: the level-1 offer pairs with each board copy in turn, 1 to 2, 2 to 3, 3 to
  // 4.
  slot.update_glimmer_visuals({monster(UNLIMITED), monster(UNLIMITED, 2), monster(UNLIMITED, 3)});
  EXPECT_TRUE(slot.is_glimmer_shown());
  EXPECT_EQ(slot.level_badge_shown(), 4);
  EXPECT_EQ(slot.level4_label().text(), "LV 4");
  EXPECT_EQ(announced, 1);
  EXPECT_TRUE(slot.is_in_group(std::string(TutorialFlags::MERGE_SPOTLIGHT_GROUP)));
  slot.update_glimmer_visuals({monster(UNLIMITED)});
  EXPECT_EQ(announced, 2) << "every update that leaves a glimmer on announces";
  EXPECT_EQ(slot.level_badge_shown(), 2) << "the pair makes a level 2";
  // A board without a copy takes back both the glimmer and the group membership, and must not
  // announce, so the count stays at 2.
  slot.update_glimmer_visuals({monster(2)});
  EXPECT_FALSE(slot.is_glimmer_shown());
  EXPECT_FALSE(slot.is_in_group(std::string(TutorialFlags::MERGE_SPOTLIGHT_GROUP)));
  EXPECT_EQ(announced, 2);
}

// Grey and red are separate answers. Grey means the offer cannot be used or cannot be paid for;
// red depends on gold alone, so a refused item with enough gold is grey with a normal price.
TEST_F(ShopSlotTest, UnusableOffersGoGreyAndOnlyUnaffordableOnesShowARedPrice) {
  struct Case {
    const char* what;
    bool creature;
    const char* item_id;
    // Chosen around the price: the creature costs 3, so 3 passes and 2 fails; the usable item
    // costs 4, so 4 passes and 3 fails.
    int gold;
    bool grey;
    bool red;
  };
  const Case cases[] = {
      {"affordable creature", true, "", 3, false, false},
      {"creature one gold short", true, "", 2, true, true},
      {"usable item, enough gold", false, GOOD_ITEM, 4, false, false},
      {"usable item, too expensive", false, GOOD_ITEM, 3, true, true},
      {"refused item, enough gold", false, REFUSING_ITEM, 10, true, false},
      {"refused item, too expensive", false, REFUSING_ITEM, 1, true, true},
  };
  // One slot serves all rows, so a look left over from the row before shows up as a failure: the
  // red price of the second row must be gone in the third.
  ShopSlotUI& slot = lone_slot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShelfContent content = c.creature ? ShelfContent(monster(0)) : ShelfContent(item(c.item_id));
    slot.update_display(content);
    slot.update_usability({content});
    slot.update_affordability_visuals(c.gold);
    EXPECT_EQ(slot.is_grayscale(), c.grey);
    EXPECT_EQ(slot.price_is_red(), c.red);
    // Compares two booleans, so the row fails both when the frame is missing on a grey offer and
    // when it stays on a normal one.
    EXPECT_EQ(slot.frame().texture() == ShopSlotUI::UNAFFORDABLE_FRAME, c.grey);
    EXPECT_EQ(slot.chips_shown(), !c.grey);
  }
  // An empty slot keeps whatever look it had: there is no price to judge.
  slot.update_display(ShelfContent{});
  slot.update_affordability_visuals(0);
  EXPECT_FALSE(slot.frame().visible());
}

TEST_F(ShopSlotTest, TheFreezeMarkPopsOnceAndNeverShowsOnAnEmptySlot) {
  ShopSlotUI& slot = lone_slot();
  slot.set_freeze_indicator_visible(true);
  EXPECT_FALSE(slot.is_freeze_shown()) << "empty";
  slot.update_display(monster(0));
  // Asked again now that there is content; the request made while empty showed nothing.
  slot.set_freeze_indicator_visible(true);
  EXPECT_TRUE(slot.is_freeze_shown());
  // The enlarged scale is set at once, before any frame has run; the steps below bring it back to
  // 1.
  EXPECT_DOUBLE_EQ(slot.freeze_scale(), ShopSlotUI::FREEZE_POP_SCALE);
  _h->step(12);
  EXPECT_DOUBLE_EQ(slot.freeze_scale(), 1.0);
  // A restarted pop would read as the enlarged scale right here, as it did on the first showing.
  slot.set_freeze_indicator_visible(true);
  EXPECT_DOUBLE_EQ(slot.freeze_scale(), 1.0) << "asking again plays no second pop";
  slot.set_freeze_indicator_visible(false);
  EXPECT_FALSE(slot.is_freeze_shown());
}

TEST_F(ShopSlotTest, AHoverFollowsNewContentUnderTheRestingPointer) {
  ShopSlotUI& slot = lone_slot();
  GameTooltip* tip = _h->root().make_child<GameTooltip>();
  _h->step();
  std::vector<std::string> heard;
  ConnectionSet cs;
  cs += slot.monster_hovered.connect([&](const std::string& zone, int index, const MonsterRef& m) {
    heard.push_back("monster " + zone + " " + std::to_string(index) + " " + m->data->id);
  });
  cs += slot.monster_unhovered.connect([&] { heard.emplace_back("unhovered"); });
  cs += slot.item_hovered.connect([&](const ItemRef& i) { heard.push_back("item " + i->id); });
  cs += slot.item_unhovered.connect([&] { heard.emplace_back("item unhovered"); });
  slot.update_display(monster(0));
  // The only pointer event of the test. The content changes below come without any motion, so the
  // slot itself has to report them to its listeners.
  _h->send(InputEvent::mouse_motion(slot.global_rect().center(), {1, 0}));
  _h->step();
  slot.update_display(item(GOOD_ITEM));
  slot.update_display(monster(2));
  slot.update_display(ShelfContent{});
  // The old content's unhover must come before the new content's hover. The motion gives one
  // entry, each of the two swaps gives two, and emptying the slot gives the last, with no hover
  // after it.
  const std::vector<std::string> expected = {"monster shop 0 " + species_id(0), "unhovered", "item " + std::string(GOOD_ITEM),
                                             "item unhovered", "monster shop 0 " + species_id(2), "unhovered"};
  EXPECT_EQ(heard, expected);
  (void)tip;
}

TEST_F(ShopSlotTest, LiveStatsFollowOnlyTheCreatureOnShow) {
  ShopSlotUI& slot = lone_slot();
  // Held by the test, so its signal can still be emitted once the slot shows another creature.
  MonsterRef first = monster(0);
  slot.update_display(first);
  const int shown = slot.stats_rebuilds();
  first->stats_changed.emit(0.0);
  EXPECT_EQ(slot.stats_rebuilds(), shown + 1);
  slot.update_display(monster(1));
  // Read again after the swap, so that rebuilds caused by showing the new creature are not counted
  // against the old one's signal.
  const int after = slot.stats_rebuilds();
  first->stats_changed.emit(0.0);
  EXPECT_EQ(slot.stats_rebuilds(), after) << "a creature that left the shelf changes nothing";
}

TEST_F(ShopSlotTest, MousePressesBuyAndRightPressesInspectPastTheLock) {
  ShopSlotUI& slot = lone_slot();
  slot.update_display(monster(0));
  int clicks = 0;
  int inspects = 0;
  ConnectionSet cs;
  cs += slot.slot_clicked.connect([&](int) { ++clicks; });
  cs += slot.inspect_requested.connect([&](const MonsterRef&) { ++inspects; });
  const Vec2 at = slot.global_rect().center();
  _h->click(at);
  EXPECT_EQ(clicks, 1);
  slot.interaction_locked = true;
  _h->click(at);
  EXPECT_EQ(clicks, 1) << "a locked slot refuses a left press";
  // The press carries the button's bit in the held-buttons mask; the release below leaves it out.
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, true, at, mouse_button_bit(MouseButton::RIGHT)));
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, false, at));
  EXPECT_EQ(inspects, 1) << "inspection ignores the lock";
  // The lock is still on here, so only the kind of content differs from the inspection that was
  // counted.
  slot.update_display(item(GOOD_ITEM));
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, true, at, mouse_button_bit(MouseButton::RIGHT)));
  _h->send(InputEvent::mouse_button(MouseButton::RIGHT, false, at));
  EXPECT_EQ(inspects, 1) << "an item has nothing to inspect";
}

// Touch mode and the tap-to-buy setting are in place before a test body asks for its slot. That
// order matters, because the buy overlay's label is built when the slot enters the screen in touch
// mode.
class ShopTouchSlotTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    set_touch(true);
    SettingsManager::find()->settings["game"]["shop_control"] = "tap_to_buy";
  }
};

// An unselected slot taps on the press. A selected one only arms on the press and decides on the
// release, so a finger can still back out.
TEST_F(ShopTouchSlotTest, TheSecondTapBuysOnlyWhenReleasedOnTheSlot) {
  ShopSlotUI& slot = lone_slot();
  slot.update_display(monster(0));
  int taps = 0;
  ScopedConnection c = slot.slot_tapped.connect([&](int) { ++taps; });
  const Vec2 at = slot.global_rect().center();
  const Vec2 off = at + Vec2{0, 200};
  _h->send(InputEvent::touch(0, true, at));
  EXPECT_EQ(taps, 1) << "a first press on an unselected slot taps at once";
  _h->send(InputEvent::touch(0, false, at));
  // The test selects the slot by hand; its own listener only counts taps.
  slot.set_selected(true);
  EXPECT_TRUE(slot.is_buy_overlay_shown());
  EXPECT_EQ(slot.buy_price_label()->text(), "$3");
  EXPECT_EQ(slot.slot_container().modulate(), ShopSlotUI::SLOT_DIM_MODULATE);
  struct Release {
    const char* what;
    Vec2 at;
    bool cancelled;
    int taps;
  };
  // The cancelled release ends at the same point as the one that buys, so the flag alone must stop
  // it.
  const Release releases[] = {{"slid off", off, false, 0}, {"cancelled", at, true, 0}, {"released on it", at, false, 1}};
  for (const Release& r : releases) {
    SCOPED_TRACE(r.what);
    taps = 0;
    _h->send(InputEvent::touch(0, true, at));
    EXPECT_TRUE(slot.is_buy_tap_armed());
    EXPECT_EQ(taps, 0) << "the decision waits for the release";
    // Only the sliding finger sends a drag, with the whole offset of (0, 200) as its movement.
    if (r.at != at) _h->send(InputEvent::touch_drag(0, r.at, r.at - at));
    InputEvent up = InputEvent::touch(0, false, r.at);
    up.canceled = r.cancelled;
    _h->send(up);
    // Every outcome has to disarm, or the next row would start with a tap already pending.
    EXPECT_FALSE(slot.is_buy_tap_armed());
    EXPECT_EQ(taps, r.taps);
    EXPECT_TRUE(slot.is_selected()) << "the slot stays selected";
  }
  // Deselecting hides the overlay and returns the container's tint from the dimmed value to plain
  // white.
  slot.set_selected(false);
  EXPECT_FALSE(slot.is_buy_overlay_shown());
  EXPECT_EQ(slot.slot_container().modulate(), (Color{1, 1, 1, 1}));
}

TEST_F(ShopTouchSlotTest, TheBuyVerbFallsBackToEnglishWithoutATranslation) {
  ShopSlotUI& slot = lone_slot();
  // Fatal on null, since the label is read through this pointer straight after.
  ASSERT_NE(slot.buy_verb_label(), nullptr) << "built on entering the screen in touch mode";
  EXPECT_EQ(slot.buy_verb_label()->text(), ShopSlotUI::BUY_FALLBACK);
  Translation::instance().add_table("de", Dict{{ShopSlotUI::BUY_KEY, "KAUFEN"}});
  Translation::instance().set_locale("de");
  EXPECT_EQ(slot.buy_verb_label()->text(), "KAUFEN") << "set again on a change of language";
  // The translation instance is shared beyond this test, so the locale is put back. The check
  // above is non-fatal, so this runs even when it fails.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari::shoptest
