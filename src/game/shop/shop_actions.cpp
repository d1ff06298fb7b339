// The player's actions on the shelf: reroll, freeze, the short lockouts that
// keep double clicks from buying or rerolling twice, and the deferred save.

#include "engine/core/scheduler.h"
#include "engine/core/task.h"
#include "engine/core/translation.h"
#include "game/run/curated_run.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"
#include "game/shop/shop_potions.h"

namespace kelvari {

namespace {

Task<void> after_a_frame(ShopManager* shop, std::weak_ptr<bool> alive, RunGuard guard,
                         std::function<void(ShopAccess&)> action) {
  co_await next_frame();
  if (auto still = alive.lock(); !still || !*still || !guard.alive()) co_return;
  action(*shop);
}

// The scripted first run's reroll shelf, when this reroll is due one: it
// replaces the random roll and is recorded, so the next reroll rolls.
bool serve_curated_reroll_shelf(ShopManager& shop, RunData& run) {
  const std::string key = CuratedRun::reroll_shelf_for(&run, run.current_round);
  if (key.empty()) return false;
  ShelfContents shelf = CuratedRun::build_shelf(run.trainer_id, key);
  if (shelf.empty()) return false;
  shelf.resize(ShopManager::TOTAL_SLOTS);
  run.blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = run.current_round;
  shop.current_shop_items = std::move(shelf);
  // Priced and prepared as a stored shelf is at set-up; in a round that hides
  // items an authored item becomes a creature offer there too.
  shop._on_passives_updated();
  if (CuratedRun::suppress_random_shinies(&run) && CuratedRun::shelf_has_shiny(shop.current_shop_items))
    SignalBus::get().shiny_spawned.emit();
  shop.shop_updated.emit(shop.current_shop_items, true);
  return true;
}

}  // namespace

ShopManager::~ShopManager() {
  *_alive = false;
  for (TimerId timer : {_reroll_lock_timer, _purchase_lock_timer})
    if (timer != 0) Scheduler::main().cancel_timer(timer);
}

RunManager* ShopManager::manager() const {
  RunManager* found = RunManager::find();
  return found && found->data() == _run ? found : nullptr;
}

void ShopManager::pay(int amount) {
  if (RunManager* m = manager()) {
    m->set_gold(_run->gold - amount);
  } else {
    _run->gold -= amount;
  }
}

void ShopManager::arm_lockout(bool& flag, TimerId& timer, double seconds) {
  Scheduler& scheduler = Scheduler::main();
  if (timer != 0) scheduler.cancel_timer(timer);
  flag = true;
  timer = scheduler.add_timer(seconds, TimerOptions{}, [&flag, &timer] {
    flag = false;
    timer = 0;
  });
}

void ShopManager::_arm_reroll_lockout() { arm_lockout(_reroll_locked, _reroll_lock_timer, REROLL_LOCKOUT_SEC); }
void ShopManager::_arm_purchase_lockout() { arm_lockout(_purchase_locked, _purchase_lock_timer, PURCHASE_LOCKOUT_SEC); }

ShopOutcome ShopManager::reroll_shop() {
  // Announced by no message: a held button repeats the request.
  if (_reroll_locked) return {std::string(SHOP_LOCKED_KEY)};
  const int cost = reroll_cost();
  if (_run->gold < cost) {
    error_message.emit(tr(NOT_ENOUGH_GOLD_KEY));
    return {std::string(NOT_ENOUGH_GOLD_KEY)};
  }
  _arm_reroll_lockout();
  if (cost == 0) {
    _run->spend_free_reroll();
    // The reroll counter on screen follows the manager's signal, as for gold.
    if (RunManager* m = manager()) m->free_rerolls_updated.emit(_run->free_rerolls);
  } else {
    pay(cost);
  }
  clear_shop_freeze();
  PotionPack::discard(_run.get());
  Dict thrown = Dict::array();
  for (const ShelfContent& c : current_shop_items)
    if (const auto* item = std::get_if<ItemRef>(&c); item && *item) thrown.push_back((*item)->id);
  _run->blackboard[std::string(LAST_SHOP_ITEMS_KEY)] = std::move(thrown);
  MonsterList thrown_monsters;
  for (const ShelfContent& c : current_shop_items)
    if (const auto* mon = std::get_if<MonsterRef>(&c); mon && *mon) thrown_monsters.push_back(*mon);
  _run->notify_shop_rerolled(thrown_monsters);
  if (!serve_curated_reroll_shelf(*this, *_run)) _reroll_internal(true);
  reroll_cost_updated.emit(reroll_cost());
  SignalBus::get().shop_rerolled.emit();
  request_auto_save();
  return {};
}

void ShopManager::toggle_shop_freeze() {
  if (PotionPack::active_today(_run.get())) return;
  is_shop_frozen = !is_shop_frozen;
  freeze_state_changed.emit(is_shop_frozen);
  _run->is_shop_frozen_next_round = is_shop_frozen;
  request_auto_save();
}

void ShopManager::clear_shop_freeze() {
  _run->is_shop_frozen_next_round = false;
  if (!is_shop_frozen) return;
  is_shop_frozen = false;
  freeze_state_changed.emit(false);
}

void ShopManager::upgrade_shop_rank(int amount) {
  if (RunManager* m = manager()) {
    m->set_shop_rank(_run->shop_rank + amount);
  } else {
    _run->shop_rank = _run->shop_rank + amount;
  }
}

// Every request is one save: the action saves count toward the ledger's batch.
void ShopManager::request_auto_save() {
  _run->shop_content = current_shop_items;
  _run->is_shop_frozen_next_round = is_shop_frozen;
  std::weak_ptr<bool> weak = _alive;
  Scheduler::main().call_deferred([this, weak] {
    if (auto still = weak.lock(); !still || !*still) return;
    if (RunManager* m = manager()) m->save_game();
  });
}

void ShopManager::on_next_frame(std::function<void(ShopAccess&)> action) {
  after_a_frame(this, _alive, RunGuard(*_run), std::move(action)).detach();
}

// ============================== Reactions ==============================

void ShopManager::_on_passives_updated() {
  if (_run->get_shop_item_budget() <= 0) {
    const Dict weights = get_tier_weights(_run->shop_rank);
    bool replaced = false;
    for (int i = 0; i < TOTAL_SLOTS; ++i) {
      const ShelfContent& c = current_shop_items[static_cast<size_t>(i)];
      if (!std::holds_alternative<ItemRef>(c) || !std::get<ItemRef>(c)) continue;
      if (!replaced) advance_shop_rng();
      replaced = true;
      roll_monster_slot(i, weights);
    }
    if (replaced) {
      PotionPack::discard(_run.get());
      request_auto_save();
    }
  }
  bool repriced = false;
  for (ShelfContent& c : current_shop_items) {
    if (const auto* item = std::get_if<ItemRef>(&c); item && *item) {
      c = price_shop_item(*item);
      repriced = true;
    }
  }
  if (repriced) _run->shop_content = current_shop_items;
  // Shop buffs always follow the passives held now.
  for (const ShelfContent& c : current_shop_items) {
    const auto* m = std::get_if<MonsterRef>(&c);
    if (!m || !*m) continue;
    MonsterInstance& mon = **m;
    mon.begin_batch_update();
    mon.reset_ongoing_modifiers();
    mon.reset_permanent_buffs();
    prepare_shelf_monster(mon);
    mon.end_batch_update();
  }
  shop_updated.emit(current_shop_items, false);
  reroll_cost_updated.emit(reroll_cost());
}

void ShopManager::_on_team_updated() {
  _run->_refresh_all_ongoing_passives(false);
  _run->notify_hp_changed();
}

}  // namespace kelvari
