/*
 * Gives the shop potions their effect by stamping the run blackboard with the current round and
 * comparing that stamp later. Using a portal or glimmer potion sets the stamp at once but leaves
 * the shelf work to a next-frame callback, because the purchase still has to refill the bought
 * slot after execute returns. The potion pack is driven from the buying side:
 * ShopManager::_try_buy_item asks on_potion_bought which slot to refill, and that call may end the
 * pack and reroll part of the shelf.
 */
#include "game/shop/shop_potions.h"

#include <algorithm>
#include <string>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/records/glossary.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/run/run_lists.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

// A missing key reads as -1, which matches no round counted from zero up. A stamp of 4 holds in
// round 4 and lapses by itself in round 5, so nothing has to clear it.
bool marked_today(const RunAccess* run_data, std::string_view key) {
  return run_data && dict_int(run_data->blackboard, key, -1) == run_data->current_round;
}

void mark_today(RunAccess& run_data, std::string_view key) {
  run_data.blackboard[std::string(key)] = run_data.current_round;
}

bool is_item(const ShelfContent& c) { return std::holds_alternative<ItemRef>(c) && std::get<ItemRef>(c); }

}  // namespace

// ============================== Portal potion ==============================

bool PortalPotion::active_today(const RunAccess* run_data) {
  return marked_today(run_data, run_keys::PORTAL_POTION_ROUND);
}

std::vector<SpeciesRef> PortalPotion::foreign_species(std::string_view active_set_id) {
  std::vector<SpeciesRef> out;
  const GameDatabase* db = GameDatabase::find();
  if (!db) return out;
  std::vector<std::string> seen;
  for (const SpeciesPackPtr& pack : db->get_foreign_species_packs(active_set_id)) {
    for (const std::string& id : pack->species_ids) {
      if (run_lists::contains(seen, id)) continue;
      SpeciesRef species = db->get_species_by_id(id);
      if (!species) continue;
      seen.push_back(id);
      out.push_back(std::move(species));
    }
  }
  return out;
}

std::string PortalPotion::get_description() { return tr("item.effect.portal_potion") + " " + _item_limit_up_text(1); }

// Brewing is refused while the potion is active, but use is not: a second one in the same round
// rerolls the creature slots again.
bool PortalPotion::can_be_brewed(RunAccess& run_data) { return !active_today(&run_data) && can_use_with_run(run_data); }

bool PortalPotion::can_use_with_run(RunAccess& run_data) { return !foreign_species(run_data.active_set_id).empty(); }

bool PortalPotion::execute(ItemContext& context) {
  if (!context.run_data || !context.shop) return false;
  RunAccess& run = *context.run_data;
  // Failing before the mark leaves the blackboard as it was; _try_buy_item then reports a fizzled
  // effect and keeps the gold.
  if (foreign_species(run.active_set_id).empty()) return false;
  mark_today(run, run_keys::PORTAL_POTION_ROUND);
  context.shop->rebuild_spawn_pool();
  _refund_item_use(run);
  // The creature offers change after the shop has refilled the bought slot.
  context.shop->on_next_frame([](ShopAccess& shop) {
    // The old creatures are collected first because the rolls below overwrite their slots.
    MonsterList thrown;
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
      if (const auto* m = std::get_if<MonsterRef>(&shop.shelf()[static_cast<size_t>(i)]); m && *m) thrown.push_back(*m);
    shop.run_data().notify_shop_rerolled(thrown);
    shop.clear_shop_freeze();
    shop.advance_shop_rng();
    const Dict weights = ShopManager::get_tier_weights(shop.run_data().shop_rank);
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) shop.roll_monster_slot(i, weights);
    shop.announce_shelf(true);
    shop.request_auto_save();
  });
  return true;
}

// ============================== Glimmer potion ==============================

bool GlimmerPotion::active_today(const RunAccess* run_data) {
  return marked_today(run_data, run_keys::GLIMMER_POTION_ROUND);
}

void GlimmerPotion::force_shelf_shiny(const RunAccess* run_data, MonsterInstance* monster) {
  if (!monster || !active_today(run_data)) return;
  // The scripted first run keeps the player's first shiny for its tutorial.
  if (CuratedRun::suppress_random_shinies(run_data)) return;
  monster->set_shiny(true);
}

std::string GlimmerPotion::get_description() {
  return tr("item.effect.glimmer_potion", Dict{{"shiny", Glossary::get_shiny_text()}});
}

bool GlimmerPotion::can_be_brewed(RunAccess& run_data) { return !active_today(&run_data); }
bool GlimmerPotion::can_use_with_run(RunAccess& run_data) { return !active_today(&run_data); }

bool GlimmerPotion::execute(ItemContext& context) {
  if (!context.run_data || !context.shop || active_today(context.run_data)) return false;
  mark_today(*context.run_data, run_keys::GLIMMER_POTION_ROUND);
  context.shop->on_next_frame([](ShopAccess& shop) {
    // The item slot can hold a creature too, so the whole shelf is walked. The round is checked
    // again for each one, so a callback that runs after the round has changed alters none.
    for (ShelfContent& c : shop.shelf())
      if (auto* m = std::get_if<MonsterRef>(&c); m && *m) force_shelf_shiny(&shop.run_data(), m->get());
    shop.announce_shelf(false);
    shop.request_auto_save();
  });
  return true;
}

// ============================== Potion pack ==============================

bool PotionPack::active_today(const RunAccess* run_data) { return marked_today(run_data, run_keys::POTION_PACK_ROUND); }

void PotionPack::discard(RunAccess* run_data) {
  if (run_data) run_data->blackboard.erase(std::string(run_keys::POTION_PACK_ROUND));
}

// Compares ids, not pointers, so a separate copy of a potion record still counts. Without a
// database nothing is a potion.
bool PotionPack::is_shelf_potion(const ShelfContent& content) {
  const GameDatabase* db = GameDatabase::find();
  if (!db || !is_item(content)) return false;
  const std::string& id = std::get<ItemRef>(content)->id;
  const std::vector<ItemRef>& potions = db->get_potion_items();
  return std::any_of(potions.begin(), potions.end(), [&](const ItemRef& p) { return p->id == id; });
}

// Without an active pack, or for the pack itself or a non-potion, the bought slot is refilled as
// usual. Otherwise the pack ends, the bought slot and the creature slots still showing potions are
// rolled here, and the caller refills the last slot. With potions in creature slots 0 and 2 and a
// creature in 1, buying slot 0 rolls 0 and 2 and leaves 1.
int PotionPack::on_potion_bought(ShopManager& shop, const ItemRef& item, int bought_index) {
  RunAccess& run = shop.run_data();
  if (!active_today(&run) || !item || item->id == ID || !is_shelf_potion(item)) return bought_index;
  discard(&run);
  const Dict weights = ShopManager::get_tier_weights(run.shop_rank);
  bool reseeded = false;
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) {
    if (i != bought_index && !is_shelf_potion(shop.shelf()[static_cast<size_t>(i)])) continue;
    // One step of the shop's random state serves all the rolls of this loop, and none is taken if
    // no slot qualifies.
    if (!reseeded) shop.advance_shop_rng();
    reseeded = true;
    shop.roll_monster_slot(i, weights);
  }
  return ShopManager::TOTAL_SLOTS - 1;
}

}  // namespace kelvari

KELVARI_REGISTER_ITEM_EFFECT(kelvari::PortalPotion, "portal_potion");
KELVARI_REGISTER_ITEM_EFFECT(kelvari::GlimmerPotion, "glimmer_potion");
