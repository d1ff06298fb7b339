#include "game/rounds/content_reach.h"

#include <algorithm>

#include "game/run/endless_mode.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

ContentCheckOptions::Reach content_reach() {
  ContentCheckOptions::Reach reach;
  for (int round = 1; round <= EndlessMode::END_ROUND; ++round) {
    const int tier = RunManager::event_tier_for_round(round);
    if (tier > 0 && std::find(reach.event_tiers.begin(), reach.event_tiers.end(), tier) == reach.event_tiers.end())
      reach.event_tiers.push_back(tier);
  }
  // Every base tier comes up at some rank; mythicals come with the shop's
  // mythical chance and the scripts that grant one.
  for (int tier = 1; tier <= ShopManager::get_highest_base_tier(ShopManager::MAX_MEANINGFUL_RANK); ++tier)
    reach.shop_tiers.push_back(tier);
  reach.shop_tiers.push_back(ShopManager::MYTHICAL_TIER);
  return reach;
}

}  // namespace kelvari
