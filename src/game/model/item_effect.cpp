#include "game/model/item_effect.h"

namespace kelvari {

std::string ItemEffect::get_description() { return "Description not set."; }
bool ItemEffect::execute(ItemContext&) { return false; }
bool ItemEffect::can_appear_in_shop(RunData&) { return true; }
bool ItemEffect::can_use_with_shelf(const ShelfContents&) { return true; }
bool ItemEffect::can_use_with_run(RunData&) { return true; }
std::string ItemEffect::get_item_pool() const { return std::string(SHOP_POOL); }
bool ItemEffect::can_be_brewed(RunData&) { return true; }
std::vector<int> ItemEffect::get_targeted_team_indices(RunData&) { return {}; }

bool ItemEffect::has_targeted_team_indices() const {
  const HookSet<ItemEffect>* hooks = ItemEffectRegistry::instance().hooks_for(*this);
  return hooks && hooks->contains("get_targeted_team_indices");
}

bool PotionEffect::can_appear_in_shop(RunData&) { return false; }
std::string PotionEffect::get_item_pool() const { return std::string(POTION_POOL); }

// --- Berries. ---

std::string BerryEffect::get_description() {
  return tr("item.effect.target_buff", Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}}) +
         " " + _item_limit_up_text(1);
}

bool BerryEffect::execute(ItemContext& context) {
  RunData* run = context.run_data;
  if (!run) return true;
  if (!run->team.empty() && run->team[0] && run->team[0]->data)
    _buff_with_icon(*run->team[0], item_small_texture, buff_stat, buff_amount);
  _refund_item_use(*run);
  return true;
}

std::vector<int> BerryEffect::get_targeted_team_indices(RunData&) { return {0}; }

}  // namespace kelvari
