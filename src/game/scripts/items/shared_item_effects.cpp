#include "game/scripts/items/shared_item_effects.h"

#include <algorithm>

#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

RunAccess* run_of(const ItemContext& context) {
  if (context.run_data) return context.run_data;
  RunManager* rm = RunManager::find();
  return rm && rm->data() ? rm->data().get() : nullptr;
}

}  // namespace

// ============================== Type-wide buffs ==============================

std::vector<ItemEffect::Owned> BuffToTypeItemEffect::_targets(const RunAccess* run_data) const {
  return _owned(run_data, [this](const MonsterInstance& m) { return m.has_type(target_type_id); });
}

std::string BuffToTypeItemEffect::get_description() {
  const GameDatabase* db = GameDatabase::find();
  const TypeRef type = db ? db->get_type_by_id(target_type_id) : nullptr;
  return tr("item.effect.type_wide_buff",
            Dict{{"type", type ? type->name_colored() : target_type_id},
                 {"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}});
}

bool BuffToTypeItemEffect::execute(ItemContext& context) {
  const std::vector<Owned> targets = _targets(run_of(context));
  for (const Owned& o : targets) _buff_with_icon(*o.monster, item_small_texture, buff_stat, buff_amount);
  return !targets.empty();
}

bool BuffToTypeItemEffect::can_appear_in_shop(RunAccess& run_data) { return !_targets(&run_data).empty(); }
bool BuffToTypeItemEffect::can_use_with_run(RunAccess& run_data) { return !_targets(&run_data).empty(); }
std::vector<int> BuffToTypeItemEffect::get_targeted_team_indices(RunAccess& run_data) {
  return _indices_of(_targets(&run_data));
}

// ============================== Gifts ==============================

std::vector<std::string> GiftEffect::get_excluded_trinket_ids() {
  std::vector<std::string> out;
  if (const GameDatabase* db = GameDatabase::find())
    for (const TrinketRef& t : db->trinkets_db)
      if (t && t->has_drawback && std::find(out.begin(), out.end(), t->id) == out.end()) out.push_back(t->id);
  return out;
}

std::string GiftEffect::get_description() {
  return tr("item.effect.gift",
            Dict{{"rarity", Glossary::get_rarity_text(rarity)}, {"trinket", Glossary::get_term(Term::TRINKET)}});
}

bool GiftEffect::_gift_could_be_drawn(RunAccess& run_data) const {
  const GameDatabase* db = GameDatabase::find();
  if (!db) return false;
  std::vector<std::string> excluded = get_excluded_trinket_ids();
  for (const std::string& id : run_data.get_unique_trinket_exclusions()) excluded.push_back(id);
  const int tier = std::clamp(run_data.get_gift_trinket_tier(rarity), 1, 6);
  // The probe draws from the unseeded generator: asking must not move the
  // run's seeded sequence, or merely looking at the shelf would change later picks.
  return !db->get_random_trinkets_by_tier(tier, 1, excluded, &run_data.trinket_offer()).empty();
}

bool GiftEffect::can_appear_in_shop(RunAccess& run_data) { return _gift_could_be_drawn(run_data); }
bool GiftEffect::can_use_with_run(RunAccess& run_data) { return _gift_could_be_drawn(run_data); }

bool GiftEffect::execute(ItemContext& context) {
  RunManager* rm = RunManager::find();
  if (!run_of(context) || !rm || !rm->data()) return false;
  return rm->trigger_trinket_reward(rarity, gift_count, std::string(SOURCE_ID), get_excluded_trinket_ids());
}

// ============================== Stones ==============================

std::vector<ItemEffect::Owned> RandomTierUpItemEffect::_candidates(const RunAccess* run_data) const {
  return _owned(run_data, [this](const MonsterInstance& m) { return m.data->tier == starting_tier; });
}

std::string RandomTierUpItemEffect::get_description() {
  return tr("item.effect.stone", Dict{{"rarity1", Glossary::get_rarity_text(starting_tier)},
                                      {"rarity2", Glossary::get_rarity_text(starting_tier + 1)}});
}

bool RandomTierUpItemEffect::can_appear_in_shop(RunAccess& run_data) {
  const std::vector<Owned> candidates = _candidates(&run_data);
  if (candidates.empty()) return false;
  return std::none_of(candidates.begin(), candidates.end(),
                      [](const Owned& o) { return o.monster->has_any_permanent_buffs(); });
}

bool RandomTierUpItemEffect::can_use_with_run(RunAccess& run_data) { return !_candidates(&run_data).empty(); }
std::vector<int> RandomTierUpItemEffect::get_targeted_team_indices(RunAccess& run_data) {
  return _indices_of(_candidates(&run_data));
}

bool RandomTierUpItemEffect::execute(ItemContext& context) {
  RunAccess* run = run_of(context);
  const GameDatabase* db = GameDatabase::find();
  const std::vector<Owned> candidates = _candidates(run);
  if (candidates.empty() || !db) return false;
  Pcg32 source = _get_item_rng(context);
  const MonsterRef target = _pick_random(candidates, source)->monster;

  const bool set_known = run && db->get_set_by_id(run->active_set_id) != nullptr;
  std::vector<SpeciesRef> pool;
  for (const SpeciesRef& s : db->get_all_species())
    if (s && s->tier == starting_tier + 1 && (!set_known || s->is_in_set(run->active_set_id))) pool.push_back(s);
  const std::optional<SpeciesRef> picked = _pick_random(pool, source);
  if (!picked) return false;
  const SpeciesRef new_species = *picked;

  const MonsterRef fresh = MonsterInstance::create(new_species, false);
  const int new_level = std::min(target->level, fresh->get_max_level());
  const int64_t old_cost = static_cast<int64_t>(target->data->cost) * target->level_cost_multiplier_for(target->level);
  const int64_t new_cost = static_cast<int64_t>(new_species->cost) * fresh->level_cost_multiplier_for(new_level);
  if (new_cost > old_cost) {
    // The stone is a gamble on power, not a way to mint sell value.
    const std::string key(MonsterInstance::PURCHASE_DISCOUNT_KEY);
    target->blackboard[key] = dict_int(target->blackboard, key, 0) - (new_cost - old_cost);
  }
  target->change_species(new_species);
  return true;
}

// ============================== Tickets ==============================

std::string RollTieredItemEffect::get_description() {
  return tr("item.effect.ticket", Dict{{"rarity", Glossary::get_rarity_text(tier)}});
}

bool RollTieredItemEffect::execute(ItemContext& context) {
  if (!context.shop) return false;
  const int rolled_tier = tier;
  context.shop->on_next_frame([rolled_tier](ShopAccess& shop) {
    RunAccess& run = shop.run_data();
    MonsterList still_on_shelf;
    for (const ShelfContent& c : shop.shelf())
      if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) still_on_shelf.push_back(*m);
    run.notify_shop_rerolled(still_on_shelf);
    shop.clear_shop_freeze();
    // The shop's own sequence carries on: a ticket is no reroll, so it draws
    // no new shop seed, costs nothing and records no discarded offers.
    const Dict weights = Dict{{ShopManager::tier_key(rolled_tier), 100}};
    for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) shop.roll_monster_slot(i, weights);
    shop.announce_shelf(true);
    shop.request_auto_save();
  });
  return true;
}

// ============================== Chips ==============================

std::string WagerEffect::get_description() {
  return tr("item.effect.chip", Dict{{"gold_gain", Glossary::gold_text(win_bonus)}});
}

bool WagerEffect::execute(ItemContext& context) {
  RunAccess* run = run_of(context);
  if (!run) return false;
  const std::string key(run_keys::PENDING_WIN_BONUS);
  run->blackboard[key] = dict_int(run->blackboard, key, 0) + win_bonus;
  return true;
}

}  // namespace kelvari
