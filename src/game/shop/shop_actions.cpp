// The player's actions on the shelf: reroll, freeze, the short lockouts that
// keep double clicks from buying or rerolling twice, and the deferred save.

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/run/curated_run.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"
#include "systems/signals/signal_bus.h"

namespace kelvari {

namespace {

// Gold goes through the run manager when it holds this run, so the gold label follows.
void set_gold(RunData& run, int amount) {
  RunManager* manager = RunManager::find();
  if (manager && manager->data().get() == &run) {
    manager->set_gold(amount);
  } else {
    run.gold = amount;
  }
}

void arm(bool& flag, double seconds, const std::shared_ptr<bool>& alive) {
  flag = true;
  std::weak_ptr<bool> weak = alive;
  Scheduler::main().add_timer(seconds, TimerOptions{}, [weak, &flag] {
    if (auto still = weak.lock(); still && *still) flag = false;
  });
}

// The scripted first run's reroll shelf, when this reroll is due one: it
// replaces the random roll and is recorded, so the next reroll rolls.
bool serve_curated_reroll_shelf(ShopManager& shop, RunData& run) {
  const std::string key = CuratedRun::reroll_shelf_for(&run, run.current_round);
  if (key.empty()) return false;
  ShelfContents shelf = CuratedRun::build_shelf(run.trainer_id, key);
  if (shelf.empty()) return false;
  shelf.resize(ShopManager::TOTAL_SLOTS);
  for (ShelfContent& c : shelf) {
    if (const auto* item = std::get_if<ItemRef>(&c); item && *item) {
      c = shop._price_shop_item(*item);
    } else if (const auto* mon = std::get_if<MonsterRef>(&c); mon && *mon) {
      shop.prepare_shelf_monster(**mon);
    }
  }
  run.blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = run.current_round;
  shop.current_shop_items = std::move(shelf);
  shop.shop_updated.emit(shop.current_shop_items, true);
  if (CuratedRun::suppress_random_shinies(&run) && CuratedRun::shelf_has_shiny(shop.current_shop_items))
    SignalBus::get().shiny_spawned.emit();
  return true;
}

}  // namespace

ShopManager::~ShopManager() { *alive_ = false; }

void ShopManager::_arm_reroll_lockout() { arm(_reroll_locked, REROLL_LOCKOUT_SEC, alive_); }
void ShopManager::_arm_purchase_lockout() { arm(_purchase_locked, PURCHASE_LOCKOUT_SEC, alive_); }

ShopOutcome ShopManager::reroll_shop() {
  if (_reroll_locked) return {};
  const int cost = reroll_cost();
  if (run_->gold < cost) {
    error_message.emit(tr(NOT_ENOUGH_GOLD_KEY));
    return {std::string(NOT_ENOUGH_GOLD_KEY)};
  }
  _arm_reroll_lockout();
  if (cost == 0) {
    run_->spend_free_reroll();
  } else {
    set_gold(*run_, run_->gold - cost);
  }
  clear_shop_freeze();
  Dict thrown = Dict::array();
  for (const ShelfContent& c : current_shop_items)
    if (const auto* item = std::get_if<ItemRef>(&c); item && *item) thrown.push_back((*item)->id);
  run_->blackboard[std::string(LAST_SHOP_ITEMS_KEY)] = std::move(thrown);
  MonsterList thrown_monsters;
  for (const ShelfContent& c : current_shop_items)
    if (const auto* mon = std::get_if<MonsterRef>(&c); mon && *mon) thrown_monsters.push_back(*mon);
  run_->notify_shop_rerolled(thrown_monsters);
  if (!serve_curated_reroll_shelf(*this, *run_)) _reroll_internal(true);
  reroll_cost_updated.emit(reroll_cost());
  SignalBus::get().shop_rerolled.emit();
  _request_auto_save();
  return {};
}

void ShopManager::toggle_shop_freeze() {
  is_shop_frozen = !is_shop_frozen;
  freeze_state_changed.emit(is_shop_frozen);
  run_->is_shop_frozen_next_round = is_shop_frozen;
  _request_auto_save();
}

void ShopManager::clear_shop_freeze() {
  run_->is_shop_frozen_next_round = false;
  if (!is_shop_frozen) return;
  is_shop_frozen = false;
  freeze_state_changed.emit(false);
}

void ShopManager::_request_auto_save() {
  run_->shop_content = current_shop_items;
  run_->is_shop_frozen_next_round = is_shop_frozen;
  if (save_pending_) return;
  save_pending_ = true;
  std::weak_ptr<bool> weak = alive_;
  Scheduler::main().call_deferred([this, weak] {
    if (auto still = weak.lock(); !still || !*still) return;
    save_pending_ = false;
    RunManager* manager = RunManager::find();
    if (manager && manager->data() == run_) manager->save_game();
  });
}

}  // namespace kelvari
