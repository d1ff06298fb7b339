// The shop view: which buttons a situation leaves usable, locks held by
// several owners, the battle's requeue lockout, the screen shake, the search
// texts and HUD labels, touch selection, the reroll lockout and keys, and
// what the view does while something is dragged or hovered.

#include <gtest/gtest.h>

#include <SDL_keycode.h>
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/shop/shop_fixture.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/presentation/widgets/common/confirm_popup.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"

namespace kelvari::shoptest {
namespace {

// Adds to ShopTest a filled shop and a switch for overflow. Tests change the run first and then
// call an update on the view or emit on a signal, because a change to the run does not reach the
// widgets until the view next looks at it.
class ShopViewTest : public ShopTest {
 protected:
  // Sets the gold twice, in the run and in the view, as the view is told its amount separately.
  // The default of 10 covers the reroll price of 3 used below, so gold alone does not disable the
  // reroll.
  void fill(int gold = 10) {
    give_gold(gold);
    view().update_shop_slots(sample_shelf(), false, false);
    view().update_gold(gold);
    view().update_team_display();
  }
  // Clears before adding, so repeated calls leave at most one creature waiting. It touches the run
  // alone; the prompt and the buttons follow at the view's next refresh.
  void put_overflow(bool on) {
    _run->overflow.clear();
    if (on) _run->overflow.push_back(monster(5));
  }
};

TEST_F(ShopViewTest, TheButtonsFollowLocksOverflowLockoutsAndGold) {
  struct Case {
    const char* what;
    bool locked;
    bool overflow;
    bool reroll_lockout;
    int gold;
    int reroll_cost;
    bool reroll_disabled;
    bool battle_disabled;
    bool slots_locked;
  };
  // Locks and overflow stop everything, while the reroll lockout and the price stop the reroll
  // alone. The price is compared with the gold held: 2 against 3 disables the button, 0 against 0
  // leaves it usable.
  const Case cases[] = {
      {"free to act", false, false, false, 10, 3, false, false, false},
      {"a locked sequence", true, false, false, 10, 3, true, true, true},
      {"overflow waits", false, true, false, 10, 3, true, true, true},
      {"lock and overflow", true, true, false, 10, 3, true, true, true},
      {"the reroll lockout", false, false, true, 10, 3, true, false, false},
      {"gold below the price", false, false, false, 2, 3, true, false, false},
      {"a free reroll with no gold", false, false, false, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before fill(), whose board refresh then already sees the overflow.
    put_overflow(c.overflow);
    fill(c.gold);
    view().update_reroll_cost_visuals(c.reroll_cost);
    if (c.locked) view().lock_interactions();
    if (c.reroll_lockout) view().reroll_button().pressed.emit();
    // Refreshes once more with the lock or lockout in force, so the buttons must be worked out
    // from all the conditions together. A refresh that simply enabled them would fail here.
    view().update_team_display();
    EXPECT_EQ(view().reroll_button().disabled(), c.reroll_disabled);
    EXPECT_EQ(view().battle_button().disabled(), c.battle_disabled);
    // The freeze button shares the battle button's column because it follows the same conditions
    // in all of these cases.
    EXPECT_EQ(view().freeze_button().disabled(), c.battle_disabled);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view().slot(i).interaction_locked, c.slots_locked) << i;
    EXPECT_EQ(view().team_full_prompt().visible(), c.overflow);
    // Runs on each pass, locked or not, because all the cases share one view and a lock left
    // behind would spoil the next.
    view().unlock_interactions();
    _h->step(30);  // the reroll lockout ends
  }
}

// Locks are kept by owner name, and the shop opens again when the last owner lets go. That lets a
// search and a popup overlap without either knowing of the other.
TEST_F(ShopViewTest, TheShopStaysLockedWhileAnyOwnerHoldsALock) {
  fill();
  int started = 0;
  int finished = 0;
  ConnectionSet cs;
  cs += _bus->shop_sequence_started.connect([&] { ++started; });
  cs += _bus->shop_sequence_finished.connect([&] { ++finished; });
  view().lock_interactions("search");
  view().lock_interactions("gift_box");
  view().unlock_interactions("gift_box");
  EXPECT_TRUE(view().is_interaction_locked()) << "the search's lock still holds";
  EXPECT_TRUE(view().battle_button().disabled());
  EXPECT_TRUE(view().slot(0).interaction_locked);
  view().unlock_interactions("search");
  EXPECT_FALSE(view().is_interaction_locked());
  EXPECT_FALSE(view().battle_button().disabled());
  // One owner locking twice holds one lock.
  view().lock_interactions();
  view().lock_interactions();
  view().unlock_interactions();
  EXPECT_FALSE(view().is_interaction_locked());
  // The signals mark the shop becoming locked and becoming free, not single calls. The two named
  // owners overlap and make one pair, and the default owner's double lock makes the other.
  EXPECT_EQ(started, 2);
  EXPECT_EQ(finished, 2);
  // While overflow waits an unlock leaves everything disabled.
  put_overflow(true);
  view().lock_interactions();
  view().unlock_interactions();
  EXPECT_TRUE(view().battle_button().disabled());
  EXPECT_TRUE(view().reroll_button().disabled());
  EXPECT_TRUE(view().slot(3).interaction_locked);
}

TEST_F(ShopViewTest, TheRequeueLockoutHoldsTheBattleForOneSecond) {
  struct Case {
    const char* what;
    bool lock_again;
    bool overflow;
    bool board_change;
    bool disabled_after;
  };
  const Case cases[] = {
      {"plain", false, false, false, false},
      {"a lock runs when the second ends", true, false, false, true},
      {"overflow waits when the second ends", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_overflow(false);
    // Must come before the lockout is armed: fill() refreshes the board, and a refresh lifts this
    // lockout, as the end of the test shows.
    fill();
    view().arm_battle_requeue_lockout();
    EXPECT_TRUE(view().battle_button().disabled());
    _h->step(30);
    EXPECT_TRUE(view().battle_button().disabled()) << "half a second in";
    // Set halfway through the second, after the button was disabled, so the end of the lockout has
    // to check the current locks and overflow before it enables anything.
    if (c.lock_again) view().lock_interactions();
    if (c.overflow) put_overflow(true);
    // With the 30 steps before it this makes 62 frames, just past the one-second mark.
    _h->step(32);
    EXPECT_EQ(view().battle_button().disabled(), c.disabled_after);
    view().unlock_interactions();
  }
  // A board change within the second enables the button at once.
  put_overflow(false);
  fill();
  view().arm_battle_requeue_lockout();
  // This differs from the reroll lockout, which stays in force through the same refresh.
  view().update_team_display();
  EXPECT_FALSE(view().battle_button().disabled());
}

TEST_F(ShopViewTest, AnImpactShakesTheLayerUntilItDecaysAndVibratesOnce) {
  std::vector<int> vibrations;
  // Replaces the device's vibration with a recorder that keeps the length of each call in
  // milliseconds.
  _h->input().handheld_vibrator = [&](int ms) { vibrations.push_back(ms); };
  // The result is dropped on purpose. The call is here so that a view is listening before the bus
  // emits.
  view();
  _bus->impact_requested.emit(10.0);
  int moving = 0;
  bool moved_at_five = false;
  for (int frame = 1; frame <= 80; ++frame) {
    _h->step(1, 1.0 / 60.0);
    if (view().offset() != Vec2{}) ++moving;
    if (frame == 5) moved_at_five = view().offset() != Vec2{};
  }
  EXPECT_TRUE(moved_at_five);
  // The count belongs to an impact of 10 stepped at 1/60 s, about 0.88 s of shaking. Another
  // strength, decay rate or step length gives another number. The 80 frames of the loop leave 27
  // at rest, so a shake that started again would be counted.
  EXPECT_EQ(moving, 53) << "stops once the strength falls to 0.1";
  EXPECT_EQ(view().offset(), Vec2{});
  EXPECT_TRUE(vibrations.empty()) << "no haptics on a desktop";
  // A 0.1 impact plays the impact and moves nothing.
  const int plays = view().impact_plays();
  _bus->impact_requested.emit(0.1);
  _h->step(3);
  EXPECT_EQ(view().impact_plays(), plays + 1);
  EXPECT_EQ(view().offset(), Vec2{});
}

TEST_F(ShopViewTest, HapticsVibrateSixtyMillisecondsOnTouch) {
  // Set before the view is first used, so that the view comes up on a touch device.
  set_touch(true);
  std::vector<int> vibrations;
  _h->input().handheld_vibrator = [&](int ms) { vibrations.push_back(ms); };
  view();
  _bus->impact_requested.emit(0.1);
  // Checked without a step, since the vibration starts within the emit. A strength of 0.1 moves
  // nothing on the screen, yet it still vibrates for the full length.
  EXPECT_EQ(vibrations, std::vector<int>{60});
}

TEST_F(ShopViewTest, TheSearchTextsAndTheCancelButton) {
  struct Step {
    // A pointer to member, so one loop can call the five methods in order.
    void (ShopUI::*op)();
    const char* text_key;  // "" for hidden
    bool cancel;
  };
  // The steps build on each other in a single view. Hiding the cancel button, for instance, has to
  // leave the searching text from the step before in place.
  const Step steps[] = {{&ShopUI::show_searching_popup, "dialogue.searching_for_opponent", true},
                        {&ShopUI::hide_search_cancel, "dialogue.searching_for_opponent", false},
                        {&ShopUI::show_search_retrying, "dialogue.searching_failed_retrying", true},
                        {&ShopUI::show_opponent_found_popup, "dialogue.opponent_found", false},
                        {&ShopUI::hide_searching_popup, "", false}};
  fill();
  EXPECT_FALSE(view().cancel_button().visible());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text_key);
    (view().*s.op)();
    // Two seconds pass before the checks, so a text that faded by itself would be noticed; it
    // should stay until another call changes it.
    _h->step(120);
    EXPECT_EQ(view().cancel_button().visible(), s.cancel);
    // The conversion to std::string makes this compare the characters. Two plain char pointers
    // would be compared by address.
    EXPECT_EQ(view().dialogue_box().visible(), std::string(s.text_key) != "");
    if (view().dialogue_box().visible()) {
      EXPECT_NE(view().dialogue_box().speech_label().text().find(tr(s.text_key)), std::string::npos);
    }
  }
}

TEST_F(ShopViewTest, HudLabelsAndTheItemUsesLabel) {
  _run->current_wins = 12;
  _run->current_round = 14;
  fill();
  view().update_hud_display();
  EXPECT_EQ(view().wins_label().text(), "12/10") << "endless wins pass the target";
  // The label takes the number it is handed, although the run still holds 12 wins.
  view().update_wins(3);
  EXPECT_EQ(view().wins_label().text(), "3/10");
  EXPECT_EQ(view().gold_label().text(), "$10");
  EXPECT_TRUE(view().item_uses_label().visible());
  EXPECT_EQ(view().item_uses_label().text(), "1/1 " + tr("ui.item.label"));
  ShelfContents no_item = sample_shelf();
  // Index 4 holds the sample shelf's item. With a creature in its place there is no item on offer,
  // and the label has nothing to count.
  no_item[4] = monster(4);
  view().update_shop_slots(no_item, false, false);
  EXPECT_FALSE(view().item_uses_label().visible());
  // The item is back on the shelf in the next update, so the limit of zero is the only reason left
  // for the label to hide.
  _run->blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 0;
  view().update_shop_slots(sample_shelf(), false, false);
  EXPECT_FALSE(view().item_uses_label().visible()) << "the round's item purchases are used up";
  EXPECT_EQ(view().error_log().size(), 0u);
  view().show_error("Not enough gold");
  EXPECT_EQ(view().error_log().back(), "Not enough gold");
}

TEST_F(ShopViewTest, TheRerollLabelShowsFreeRerollsFromTheRunNotTheArgument) {
  fill();
  view().update_reroll_cost_visuals(3);
  EXPECT_EQ(view().reroll_button().text(), tr("ui.shop.reroll.button") + "\n$3");
  view().update_free_rerolls(0);
  EXPECT_EQ(view().reroll_button().text(), tr("ui.shop.reroll.button") + "\n$3") << "0 changes nothing";
  // The run's value and the argument differ on purpose, 5 against 2, so the text shows which of
  // them was used. The expected number comes from the run's own getter and not from the field.
  _run->free_rerolls = 5;
  view().update_free_rerolls(2);
  EXPECT_EQ(view().reroll_button().text(),
            tr("ui.shop.reroll.button") + "\n" + tr("ui.shop.free.label") + " (" +
                std::to_string(_run->get_free_rerolls_available()) + ")");
}

TEST_F(ShopViewTest, RerollPressesInsideTheLockoutCountOnce) {
  fill();
  view().update_reroll_cost_visuals(3);
  int requested = 0;
  ScopedConnection c = view().reroll_requested.connect([&] { ++requested; });
  const Vec2 button = view().reroll_button().global_rect().center();
  // Sends real clicks at the button's centre instead of emitting its signal, so a press has to get
  // past the button's disabled state as a player's would.
  _h->click(button);
  _h->step(5);  // 0.1 s
  _h->click(button);
  EXPECT_EQ(requested, 1);
  _h->step(15);  // 0.35 s after the first
  _h->click(button);
  EXPECT_EQ(requested, 2);
}

// The return value says whether the key was consumed, not whether a reroll happened. The request
// counter tells the two apart: it stays at 1 while the key is still taken for a hidden button and
// for an empty purse.
TEST_F(ShopViewTest, TheRerollKeyIsTakenEvenWhenTheButtonCannotReroll) {
  fill();
  view().update_reroll_cost_visuals(3);
  int requested = 0;
  ScopedConnection c = view().reroll_requested.connect([&] { ++requested; });
  const InputEvent r = InputEvent::key(SDLK_r, true);
  EXPECT_TRUE(view().handle_keyboard_hotkey(r));
  EXPECT_EQ(requested, 1);
  // Lets the lockout from the first press run out, so that the refusals below come from the hidden
  // button and the missing gold.
  _h->step(30);
  view().reroll_button().set_visible(false);
  EXPECT_TRUE(view().handle_keyboard_hotkey(r));
  view().reroll_button().set_visible(true);
  give_gold(0);
  view().update_gold(0);
  EXPECT_TRUE(view().handle_keyboard_hotkey(r));
  EXPECT_EQ(requested, 1);
  EXPECT_FALSE(view().handle_keyboard_hotkey(InputEvent::key(SDLK_r, true, 0, 0, true))) << "a repeat is no press";
  EXPECT_FALSE(view().handle_keyboard_hotkey(InputEvent::key(SDLK_q, true)));
}

TEST_F(ShopViewTest, TheSellKeySellsTheHoveredBoardCreatureOnly) {
  // Placed before fill(), whose board refresh puts the creature into the slot.
  _run->team[0] = monster(0);
  fill();
  std::vector<std::string> sold;
  ScopedConnection c = view().sell_requested.connect(
      [&](const std::string& zone, int index) { sold.push_back(zone + std::to_string(index)); });
  const InputEvent s = InputEvent::key(SDLK_s, true);
  _h->send(InputEvent::mouse_motion({5, 350}, {1, 0}));
  EXPECT_TRUE(view().handle_keyboard_hotkey(s)) << "over nothing: taken, nothing sold";
  MonsterSlotUI* slot = view().board().team_slots[0];
  // The key acts on whatever the pointer is over, so the motion has to be sent before the key is
  // handled.
  _h->send(InputEvent::mouse_motion(slot->global_rect().center(), {1, 0}));
  slot->is_locked = true;
  EXPECT_TRUE(view().handle_keyboard_hotkey(s));
  slot->is_locked = false;
  EXPECT_TRUE(view().handle_keyboard_hotkey(s));
  // Three presses give one sale. The entry joins the zone and the index, so team slot 0 reads as
  // team0.
  EXPECT_EQ(sold, std::vector<std::string>{"team0"});
}

// Runs the same view as a touch device under a chosen control setting. use() is called before
// fill(), so both are in place when the view first comes up.
class ShopTouchViewTest : public ShopViewTest {
 protected:
  void use(const char* control) {
    set_touch(true);
    SettingsManager::find()->settings["game"]["shop_control"] = control;
  }
};

TEST_F(ShopTouchViewTest, TapToBuySelectsMovesAndBuysOnTheSecondTap) {
  use("tap_to_buy");
  fill();
  std::vector<int> bought;
  ScopedConnection c = view().slot_clicked.connect([&](int i) { bought.push_back(i); });
  // Presses and releases finger 0 at the same point, which makes a tap and not a drag. The slot's
  // position is looked up anew for each tap.
  auto tap = [&](int i) {
    const Vec2 at = view().slot(i).global_rect().center();
    _h->send(InputEvent::touch(0, true, at));
    _h->send(InputEvent::touch(0, false, at));
    _h->step();
  };
  tap(2);
  EXPECT_EQ(view().selected_slot_index(), 2);
  EXPECT_TRUE(view().slot(2).is_buy_overlay_shown());
  tap(3);
  EXPECT_EQ(view().selected_slot_index(), 3);
  EXPECT_FALSE(view().slot(2).is_selected());
  EXPECT_TRUE(bought.empty());
  tap(3);
  EXPECT_EQ(bought, std::vector<int>{3});
  // The contents are the same as before, so the update itself drops the selection, not a
  // difference in the offers.
  view().update_shop_slots(sample_shelf(), false, false);
  EXPECT_EQ(view().selected_slot_index(), -1) << "a new shelf clears the selection";
  view().lock_interactions();
  tap(1);
  EXPECT_EQ(view().selected_slot_index(), -1) << "taps do not select during a lock";
}

TEST_F(ShopTouchViewTest, DragAndDropModeSelectsButNeverBuysByTap) {
  use("drag_drop");
  fill();
  int bought = 0;
  ScopedConnection c = view().slot_clicked.connect([&](int) { ++bought; });
  // Two taps on one slot would buy it in the other mode. Here the second leaves the slot selected
  // and sends no request.
  for (int n = 0; n < 2; ++n) {
    const Vec2 at = view().slot(1).global_rect().center();
    _h->send(InputEvent::touch(0, true, at));
    _h->send(InputEvent::touch(0, false, at));
    _h->step();
  }
  EXPECT_EQ(view().selected_slot_index(), 1);
  EXPECT_FALSE(view().slot(1).is_buy_overlay_shown());
  EXPECT_EQ(bought, 0);
}

TEST_F(ShopViewTest, DragsShowTheirZoneWithThePriceAndHideTheShelfForBoardCreatures) {
  fill();
  struct Case {
    const char* what;
    Dict data;
    bool curated;
    bool shelf;
    bool sell;
    bool buy;
    std::string label;
  };
  // A board creature's sell label shows the value carried in the drag payload, 7 in the first
  // case, and falls back to $0 when the payload has none. The curated case hides the shelf but
  // shows no sell zone either.
  const Case cases[] = {
      {"board creature", monster_drag_payload("team", 0, 7), false, false, true, false,
       tr("ui.drag_sell_prompt.label") + " ($7)"},
      {"board creature without a value", Dict{{"type", "monster"}, {"zone", "team"}, {"index", 0}}, false, false,
       true, false, tr("ui.drag_sell_prompt.label") + " ($0)"},
      {"curated run before its merge pair", monster_drag_payload("team", 0, 7), true, false, false, false, ""},
      {"item offer", shop_purchase_drag_payload(4, false, 4), false, true, false, true,
       tr("ui.drag_buy_prompt.label") + " ($4)"},
      {"creature offer", shop_purchase_drag_payload(1, true, 3), false, true, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written on each pass so that the curated setting does not carry over into the cases after
    // it.
    _run->is_curated_run = c.curated;
    _bus->drag_started.emit(c.data);
    EXPECT_EQ(view().shelf_row().visible(), c.shelf);
    EXPECT_EQ(view().sell_zone().visible(), c.sell);
    EXPECT_EQ(view().buy_prompt().visible(), c.buy);
    // The labels are compared only while their zone is shown; the cases without one leave the text
    // empty.
    if (c.sell) {
      EXPECT_EQ(view().sell_zone().label().text(), c.label);
    }
    if (c.buy) {
      EXPECT_EQ(view().buy_prompt().label().text(), c.label);
    }
    _bus->drag_ended.emit();
    // The first end has already restored the shelf and hidden the zones, so handling the second
    // must leave that state as it is.
    _bus->drag_ended.emit();  // every slot repeats the end
    EXPECT_TRUE(view().shelf_row().visible());
    EXPECT_FALSE(view().sell_zone().visible());
    EXPECT_FALSE(view().buy_prompt().visible());
  }
}

TEST_F(ShopViewTest, HoversAskForSynergiesAtTheCombinedPosition) {
  struct Case {
    const char* zone;
    int index;
    int position;
  };
  // Team and shop indexes pass through unchanged, bench indexes are raised by 6 and overflow slot
  // 0 becomes 10. Bench 1 is therefore 7 and bench 3 is 9, just below the overflow. Team and shop
  // can share a number, so the zone has to travel with the position.
  const Case cases[] = {{"team", 4, 4}, {"shop", 2, 2}, {"bench", 1, 7}, {"overflow", 0, 10}};
  fill();
  // The probe writes the zone and position it was asked about into ProbeLog. Those values are
  // static and stay between passes, but no two cases share a zone, so a hover that asked nothing
  // would fail on the old one.
  MonsterRef probe = monster(PROBE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    view().board().monster_hovered.emit(c.zone, c.index, probe);
    EXPECT_EQ(ProbeLog::zone, c.zone);
    EXPECT_EQ(ProbeLog::position, c.position);
    EXPECT_TRUE(view().board().team_slots[0]->is_hard_lit());
    EXPECT_TRUE(view().board().bench_slots[0]->is_soft_lit());
    view().board().monster_unhovered.emit();
    EXPECT_FALSE(view().board().team_slots[0]->is_hard_lit());
  }
  EXPECT_EQ(ShopUI::combined_position("bench", 3), 9);
}

TEST_F(ShopViewTest, TheRefreshAnimationStaggersTheSlots) {
  fill();
  // The last argument asks for the animation; fill() passes false and shows the slots at once.
  view().update_shop_slots(sample_shelf(), false, true);
  // Checked before any step: the slots must already be transparent when the update returns, or the
  // new offers would flash up before fading in.
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(view().slot(i).modulate().a, 0.0) << i;
  _h->step(6);  // 0.1 s: the first two slots are on their way
  EXPECT_GT(view().slot(0).modulate().a, 0.0);
  EXPECT_GT(view().slot(1).modulate().a, 0.0);
  EXPECT_DOUBLE_EQ(view().slot(4).modulate().a, 0.0) << "waits 0.2 s";
  // 46 frames in all, about 0.77 s, is enough for the last slot as well. Opacity and scale must
  // end at 1, with nothing left over from the animation.
  _h->step(40);
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(view().slot(i).modulate().a, 1.0) << i;
    EXPECT_DOUBLE_EQ(view().slot(i).scale().x, 1.0) << i;
  }
}

}  // namespace
}  // namespace kelvari::shoptest
