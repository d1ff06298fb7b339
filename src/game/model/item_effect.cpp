/*
 * Supplies the answers an effect gives when its class overrides nothing: usable, brewable and
 * offered in the shop pool, yet without effect when executed. Potions change just the shop and
 * pool answers.
 */
#include "game/model/item_effect.h"

namespace kelvari {

std::string ItemEffect::get_description() { return "Description not set."; }
bool ItemEffect::execute(ItemContext&) { return false; }
bool ItemEffect::can_appear_in_shop(RunAccess&) { return true; }
bool ItemEffect::can_use_with_shelf(const ShelfContents&) { return true; }
bool ItemEffect::can_use_with_run(RunAccess&) { return true; }
std::string ItemEffect::get_item_pool() const { return std::string(SHOP_POOL); }
bool ItemEffect::can_be_brewed(RunAccess&) { return true; }
std::vector<int> ItemEffect::get_targeted_team_indices(RunAccess&) { return {}; }

bool ItemEffect::has_targeted_team_indices() const {
  // An override counts even if it would return an empty list; a class without a hook set answers
  // false.
  const HookSet<ItemEffect>* hooks = ItemEffectRegistry::instance().hooks_for(*this);
  return hooks && hooks->contains("get_targeted_team_indices");
}

bool PotionEffect::can_appear_in_shop(RunAccess&) { return false; }
std::string PotionEffect::get_item_pool() const { return std::string(POTION_POOL); }

}  // namespace kelvari
