/*
 * Supplies the neutral answer for each virtual operation of a passive, so a subclass writes only
 * the hooks it needs: bonuses are 0, notifications do nothing, and the requirement and offer
 * questions say yes. The two functions at the end examine a passive instead. implements_hook asks
 * the registry what the class declares, while is_trinket_copier calls the virtual hook and judges
 * by the values it returns.
 */
#include "game/model/passive.h"

namespace kelvari {

std::string Passive::get_description() { return std::string(DEFAULT_DESCRIPTION); }
bool Passive::meets_requirements(RunAccess&) { return true; }
bool Passive::is_offerable_for_set(const std::string&) { return true; }
Dict Passive::get_board_marker() { return Dict::object(); }
std::string Passive::get_run_detail(RunAccess&) { return ""; }
int Passive::get_predicted_round_gold(RunAccess&) { return 0; }
bool Passive::is_offerable_by_mask(RunAccess&) { return true; }

void Passive::cleanup(RunAccess&) {}
// The co_return makes this a coroutine, so the caller gets a real Task that finishes without
// waiting.
Task<void> Passive::on_equip(RunAccess&) { co_return; }
void Passive::on_round_start(RunAccess&) {}
Task<void> Passive::on_shop_ready(RunAccess&) { co_return; }
void Passive::on_round_end(RunAccess&) {}
void Passive::apply_ongoing_modifiers(MonsterInstance&, RunAccess&) {}
bool Passive::reads_final_cooldown() { return false; }
void Passive::on_monster_added(MonsterInstance&, RunAccess&) {}
void Passive::on_shop_monster_typed(MonsterInstance&, RunAccess&) {}
void Passive::on_shop_monster_spawned(MonsterInstance&, RunAccess&) {}
void Passive::on_monster_gained_type(MonsterInstance&, const std::string&, RunAccess&) {}
void Passive::on_monster_bought(MonsterInstance&, RunAccess&) {}
bool Passive::is_free_first_buy_charge() { return false; }
int Passive::free_charge_priority() { return 0; }
void Passive::on_monster_level_up(MonsterInstance&, RunAccess&, bool) {}
void Passive::on_monster_battle_level_up(MonsterInstance&, RunAccess&) {}
void Passive::on_item_bought(const ItemData&, RunAccess&, ItemContext&) {}
void Passive::on_calculate_shop_weights(Dict&, RunAccess&, bool) {}
bool Passive::is_shop_weight_lock() { return false; }
void Passive::on_trinket_gained(const std::string&, RunAccess&, bool, bool) {}
void Passive::on_battle_start(RunAccess&, BattleAccess&) {}
void Passive::on_battle_win(RunAccess&) {}
void Passive::on_battle_loss(RunAccess&) {}
void Passive::on_battle_end(RunAccess&, BattleAccess&) {}
void Passive::on_monster_cast(BattleUnit&, RunAccess&, BattleAccess&) {}
int Passive::on_get_player_hp_modifier() { return 0; }
double Passive::on_get_player_hp_percent_modifier() { return 0.0; }
double Passive::on_get_shiny_chance_bonus() { return 0.0; }
// Neutral is 0.0 here, not 1.0, so an override that means "no change" must return 0.0 despite the
// name.
double Passive::on_get_healing_multiplier() { return 0.0; }
double Passive::on_get_shielding_multiplier() { return 0.0; }
int Passive::on_get_start_of_battle_repeats() { return 0; }
int Passive::on_get_on_bought_repeats() { return 0; }
bool Passive::stacks_within_one_gift() { return true; }
int Passive::on_get_trinket_tier_bonus() { return 0; }
int Passive::on_get_shop_item_tier_bonus() { return 0; }
double Passive::on_get_shop_item_discount() { return 0.0; }
bool Passive::on_get_shop_items_disabled() { return false; }
void Passive::on_trinket_gift_generated(RunAccess&) {}
int Passive::on_get_trinket_copy_count(int) { return 0; }
bool Passive::on_get_trinket_take_all(int) { return false; }
bool Passive::on_get_trinket_steal() { return false; }
int Passive::on_get_trinket_choice_count_bonus() { return 0; }
int Passive::on_get_lv1_merge_copies_reduction(MonsterInstance&, RunAccess&) { return 0; }
void Passive::on_monster_transformed(MonsterInstance&, RunAccess&) {}

bool Passive::implements_hook(std::string_view hook_name) const {
  const HookSet<Passive>* hooks = PassiveRegistry::instance().hooks_for(*this);
  // The null test must come first: a class that was never registered has no hook set to search.
  return hooks && hooks->contains(hook_name);
}

bool Passive::is_trinket_copier() {
  // Both ends count, so up to seven tiers are asked and the first positive count ends the search.
  // A class that returns 1 for tier 3 alone is asked for 0, 1, 2 and 3, then gives true; the
  // default returns 0 each time and ends in false. Overrides must therefore bear being called just
  // to be asked.
  for (int tier = 0; tier <= 6; ++tier)
    if (on_get_trinket_copy_count(tier) > 0) return true;
  return false;
}

}  // namespace kelvari
