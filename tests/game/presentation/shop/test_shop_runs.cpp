// Whole runs on the shipped content played through the shop view alone:
// clicks, taps and drags go in as pointer events, the harness hands them to
// the round driver, and the run's invariants are checked after every action.
// Also the faults the view must not have against the real shop: a drop after
// a reroll, and the price once the last free reroll is spent.

#include <gtest/gtest.h>

#include <variant>

#include "engine/core/translation.h"
#include "game/presentation/shop/shop_run_fixture.h"
#include "game/run/curated_run.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace kelvari::shoptest {
namespace {

class WholeRuns : public ShopRunTest, public ::testing::WithParamInterface<Pointer> {};

TEST_P(WholeRuns, TwentyRoundsByPointerAlone) {
  start(GetParam());
  play_rounds(20);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(_violations.empty());
  EXPECT_GE(_bought, 20) << "the pointer bought through the view";
  EXPECT_GT(_rerolls, 0);
  EXPECT_EQ(_bought, _driver->counters().purchases) << "every purchase came from the pointer";
  EXPECT_GT(_moved, 0);
  EXPECT_EQ(_moved, _driver_moves) << "every board move went through the driver";
}

INSTANTIATE_TEST_SUITE_P(Pointers, WholeRuns,
                         ::testing::Values(Pointer::MOUSE, Pointer::TOUCH_DRAG, Pointer::TOUCH_TAP, Pointer::PAD),
                         [](const ::testing::TestParamInfo<Pointer>& param) {
                           switch (param.param) {
                             case Pointer::MOUSE:
                               return "mouse";
                             case Pointer::TOUCH_DRAG:
                               return "touch_drag_drop";
                             case Pointer::TOUCH_TAP:
                               return "touch_tap_to_buy";
                             case Pointer::PAD:
                               return "pad_alone";
                           }
                           return "unknown";
                         });

TEST_F(ShopRunTest, ADropAfterARerollDuringTheDragBuysNothing) {
  start(Pointer::TOUCH_DRAG);
  ASSERT_TRUE(new_run());
  RunData& run = *_driver->manager().data();
  run.gold = 50;
  _view->update_gold(50);
  const ShelfContent before = _driver->shop()->shelf()[4];
  ASSERT_TRUE(std::holds_alternative<ItemRef>(before) || std::holds_alternative<MonsterRef>(before));
  int slot = -1;
  for (int i = 0; i < 4; ++i)
    if (std::holds_alternative<MonsterRef>(_driver->shop()->shelf()[static_cast<size_t>(i)])) slot = i;
  ASSERT_GE(slot, 0);
  MonsterSlotUI* place = free_place();
  ASSERT_NE(place, nullptr);
  // Down on the offer, lifted, and moved over the board ...
  const Vec2 from = centre(_view->slot(slot));
  const Vec2 to = centre(*place);
  drag_and_hold(from, to);
  ASSERT_TRUE(_h->gui().is_dragging());
  // ... when the shelf is rerolled by key.
  const int purchases = _driver->counters().purchases;
  ASSERT_TRUE(_driver->reroll().ok());
  _h->send(InputEvent::touch(0, false, to));
  settle();
  EXPECT_EQ(_driver->counters().purchases, purchases) << "the offer the drag took is gone";
  EXPECT_EQ(place->current_monster, nullptr);
  // A drag of the new offer buys it.
  settle(20);
  const int gold = run.gold;
  drag(centre(_view->slot(slot)), centre(*place));
  EXPECT_EQ(_driver->counters().purchases, purchases + 1);
  EXPECT_LT(run.gold, gold);
}

TEST_F(ShopRunTest, ThePriceReturnsOnceTheLastFreeRerollIsSpent) {
  start(Pointer::MOUSE);
  ASSERT_TRUE(new_run());
  RunData& run = *_driver->manager().data();
  run.free_rerolls = 1;
  run.gold = 20;
  _driver->manager().free_rerolls_updated.emit(run.free_rerolls);
  _view->update_gold(20);
  const std::string free_label = tr("ui.shop.reroll.button") + "\n" + tr("ui.shop.free.label") + " (1)";
  ASSERT_EQ(_view->reroll_button().text(), free_label);
  press(centre(_view->reroll_button()));
  EXPECT_EQ(run.free_rerolls, 0);
  EXPECT_EQ(_view->reroll_button().text(), tr("ui.shop.reroll.button") + "\n$" + std::to_string(ShopManager::REROLL_COST));
  EXPECT_EQ(_view->current_reroll_cost(), ShopManager::REROLL_COST);
}


TEST_F(ShopRunTest, TheScriptedFirstRunOpensWithItsTargetOfferAlone) {
  _first_run = true;
  start(Pointer::MOUSE);
  // The first run with a trainer whose round-1 target is scripted.
  RunStart first;
  first.set_id = "starter";
  first.trainer_id = "redhead";
  ASSERT_FALSE(CuratedRun::target_species_for(first.trainer_id).empty());
  ASSERT_TRUE(_driver->start_run(first).ok());
  ASSERT_TRUE(_shop->enter().ok());
  settle(3);
  const RunRef run = _driver->run();
  ASSERT_TRUE(CuratedRun::is_active(run.get()));
  EXPECT_FALSE(_view->reroll_button().visible()) << "round 1 hides the reroll";
  EXPECT_FALSE(_view->freeze_button().visible()) << "and the freeze";
  const int target = _view->tutorial_unlocked_slot();
  ASSERT_GE(target, 0) << "the trainer's target species is on the shelf";
  EXPECT_TRUE(_view->slot(target).is_in_group(std::string(CuratedRun::TARGET_SLOT_GROUP)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(_view->slot(i).interaction_locked, i != target) << i;
  // A click on another offer buys nothing; the target's click buys it.
  const int purchases = _driver->counters().purchases;
  press(centre(_view->slot((target + 1) % 5)));
  EXPECT_EQ(_driver->counters().purchases, purchases);
  press(centre(_view->slot(target)));
  EXPECT_EQ(_driver->counters().purchases, purchases + 1);
  settle(12);
  // Owned now: at the next shelf update every offer takes presses.
  const ShopManager* shop = _driver->shop();
  ASSERT_TRUE(shop);
  _view->update_shop_slots(shop->shelf(), false, false);
  EXPECT_EQ(_view->tutorial_unlocked_slot(), -1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(_view->slot(i).interaction_locked && _view->slot(i).has_content()) << i;
}

}  // namespace
}  // namespace kelvari::shoptest
