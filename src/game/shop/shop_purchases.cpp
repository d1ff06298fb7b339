// Buying from the shelf, step by step: the purchase gate, creature and item
// purchases with their bookkeeping and signals, the refill after an item, and
// the placing of banked mythical species.

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/run/run_lists.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"
#include "game/shop/shop_potions.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "ShopManager";

ShopOutcome refusal(std::string_view key) { return {std::string(key)}; }

}  // namespace

// ============================== Gate ==============================

std::string ShopManager::_is_purchase_blocked() const {
  if (_purchase_locked) return std::string(SHOP_LOCKED_KEY);
  // The board must first make room for the creature already waiting.
  if (std::any_of(_run->overflow.begin(), _run->overflow.end(), [](const MonsterRef& m) { return m != nullptr; }))
    return std::string(BOARD_FULL_KEY);
  // Bought creatures are placed by the run manager; without it nothing is sold.
  if (!manager()) return std::string(SHOP_LOCKED_KEY);
  return {};
}

ShopOutcome ShopManager::handle_slot_click(int index) { return handle_slot_purchase_to(index, "", -1); }

ShopOutcome ShopManager::handle_slot_purchase_to(int index, const std::string& zone, int slot) {
  if (std::string blocked = _is_purchase_blocked(); !blocked.empty()) return {blocked};
  if (index < 0 || index >= TOTAL_SLOTS) return refusal(EMPTY_SLOT_KEY);
  const ShelfContent content = current_shop_items[static_cast<size_t>(index)];
  if (const auto* m = std::get_if<MonsterRef>(&content); m && *m) return _try_buy_monster(index, *m, zone, slot);
  if (const auto* item = std::get_if<ItemRef>(&content); item && *item) return _try_buy_item(index, *item);
  return refusal(EMPTY_SLOT_KEY);
}

// ============================== Creatures ==============================

ShopOutcome ShopManager::_try_buy_monster(int index, const MonsterRef& monster, const std::string& preferred_zone,
                                          int preferred_index) {
  const int price = monster->get_gold_cost();
  if (_run->gold < price) {
    error_message.emit(tr(NOT_ENOUGH_GOLD_KEY));
    return refusal(NOT_ENOUGH_GOLD_KEY);
  }
  const int pending = static_cast<int>(dict_int(monster->blackboard, MonsterInstance::SHOP_PENDING_DISCOUNT_KEY, 0));

  // The price change and, for the charge passives, who may claim this buy as
  // their free one: the passive cost source of lowest priority, first in
  // buff order on a tie. Sources that are not charges make it free on their own.
  double change = pending;
  double uncharged = (monster->data ? monster->data->cost : 0) + pending;
  const Passive* claimant = nullptr;
  int claimant_priority = std::numeric_limits<int>::max();
  for (const OngoingSourceBuffs& source : monster->ongoing_buffs()) {
    if (!source.stats.contains(Stat::COST)) continue;
    const double cost = source.stats.get(Stat::COST);
    change += cost;
    Passive* charge = nullptr;
    if (source.source.is_passive())
      for (const PassiveRef& p : _run->_active_passives)
        if (p.get() == source.source.object() && p->is_free_first_buy_charge()) charge = p.get();
    if (!charge) {
      uncharged += cost;
    } else if (charge->free_charge_priority() < claimant_priority) {
      claimant = charge;
      claimant_priority = charge->free_charge_priority();
    }
  }
  const int whole_change = static_cast<int>(change);
  if (whole_change < 0) monster->blackboard[std::string(MonsterInstance::PURCHASE_DISCOUNT_KEY)] = whole_change;
  _run->mark_next_buy_already_free(uncharged <= 0);
  _run->mark_next_buy_charge_claimant(claimant);
  monster->blackboard.erase(std::string(MonsterInstance::SHOP_PENDING_DISCOUNT_KEY));

  _complete_purchase(index, price);
  // A foreign species bought from the shelf joins the run's roster for good.
  if (monster->data && !monster->data->sets.empty()) _run->add_species_to_roster(monster->data->id);
  if (RunManager* m = manager()) m->add_monster_auto(monster, true, preferred_zone, preferred_index);
  SignalBus::get().monster_bought.emit(monster);
  shop_updated.emit(current_shop_items, false);
  request_auto_save();
  return {};
}

void ShopManager::_complete_purchase(int index, int cost) {
  pay(cost);
  _arm_purchase_lockout();
  item_bought.emit(index);
  current_shop_items[static_cast<size_t>(index)] = std::monostate{};
  _run->shop_content = current_shop_items;
  shop_updated.emit(current_shop_items, false);
}

// ============================== Items ==============================

ShopOutcome ShopManager::_try_buy_item(int index, const ItemRef& item) {
  // Usability comes first: an item with nothing to act on is refused also when gold is short.
  if (!item->is_usable(*_run, current_shop_items)) {
    error_message.emit(tr(NOTHING_TO_USE_KEY));
    return refusal(NOTHING_TO_USE_KEY);
  }
  if (_run->gold < item->cost) {
    error_message.emit(tr(NOT_ENOUGH_GOLD_KEY));
    return refusal(NOT_ENOUGH_GOLD_KEY);
  }
  pay(item->cost);
  _arm_purchase_lockout();

  Dict& bb = _run->blackboard;
  const int64_t used_before = dict_int(bb, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0);
  const int64_t budget_before = dict_int(bb, run_keys::MAX_ITEMS_PER_ROUND, 1);
  bb[std::string(run_keys::ITEMS_BOUGHT_THIS_ROUND)] = used_before + 1;

  ItemContext context{this, _run.get(), false};
  ShopOutcome outcome;
  if (item->execute_effect(context)) {
    reroll_cost_updated.emit(reroll_cost());
  } else {
    // The gold and the use stay spent: the slot is refilled as after any purchase.
    error_message.emit(tr(EFFECT_FIZZLED_KEY));
    outcome = refusal(EFFECT_FIZZLED_KEY);
  }
  item_bought.emit(index);
  _run->notify_item_bought(*item, context);
  _run->note_ledger_item_buy(item->id, dict_int(bb, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0) - used_before,
                             dict_int(bb, run_keys::MAX_ITEMS_PER_ROUND, 1) - budget_before,
                             PotionPack::is_shelf_potion(item));
  reroll_cost_updated.emit(reroll_cost());
  SignalBus::get().item_bought.emit();
  bb.erase(std::string(LAST_SHOP_ITEMS_KEY));

  const int refill = PotionPack::on_potion_bought(*this, item, index);
  const Dict weights = get_tier_weights(_run->shop_rank);
  advance_shop_rng();
  if (_item_slot_rolls_item()) {
    _roll_item_slot(refill, weights);
  } else {
    roll_monster_slot(refill, weights);
  }
  shop_updated.emit(current_shop_items, false);
  request_auto_save();
  return outcome;
}

// ============================== Banked mythicals ==============================

int ShopManager::_find_mythical_slot(bool force_first_slot) const {
  if (!force_first_slot) {
    for (int i = 0; i < TOTAL_SLOTS; ++i)
      if (std::holds_alternative<std::monostate>(current_shop_items[static_cast<size_t>(i)])) return i;
    return -1;
  }
  for (int i = 0; i < MONSTER_SLOTS; ++i) {
    const ShelfContent& c = current_shop_items[static_cast<size_t>(i)];
    const auto* m = std::get_if<MonsterRef>(&c);
    if (!m || !*m || !(*m)->data || (*m)->data->tier < MYTHICAL_TIER) return i;
  }
  return -1;
}

void ShopManager::_try_place_banked_mythical(bool force_first_slot) {
  const std::string key(run_keys::MYSTIC_INCENSE_SPECIES_QUEUE);
  for (;;) {
    Dict queue = dict_array(_run->blackboard, key);
    if (queue.empty()) return;
    const int slot = _find_mythical_slot(force_first_slot);
    if (slot < 0) return;
    const std::string species_id = queue.front().is_string() ? queue.front().get<std::string>() : std::string();
    queue.erase(queue.begin());
    _run->blackboard[key] = std::move(queue);
    if (SpeciesRef species = GameDatabase::get().get_species_by_id(species_id)) {
      MonsterRef mon = MonsterInstance::create(species, false);
      prepare_shelf_monster(*mon);
      current_shop_items[static_cast<size_t>(slot)] = mon;
    } else {
      log_warning(COMPONENT, "banked mythical '" + species_id + "' has no species record");
    }
    if (run_lists::contains(_run->trinkets().held, std::string(MYSTIC_INCENSE_ID)))
      _run->mark_trinket_used(std::string(MYSTIC_INCENSE_ID));
  }
}

}  // namespace kelvari
