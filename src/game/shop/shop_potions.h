#pragma once
// The potions whose state the shop reads whenever it fills a slot. Each marks
// the round it acted in on the run blackboard, so its effect lasts exactly as
// long as that round and survives a save and reload:
//   PortalPotion  - the shop rolls other sets' pack species today;
//   GlimmerPotion - every creature placed on the shelf today is shiny;
//   PotionPack    - the shelf is a potion-pack shelf (its class-wide rules only;
//                   filling the shelf with potions is the pack's own use).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/item_effect.h"
#include "game/records/species_record.h"

namespace kelvari {

class ShopManager;

class PortalPotion : public PotionEffect {
 public:
  static bool active_today(const RunAccess* run_data);
  // Other picker sets' pack species, in set, pack and pack-list order, once each.
  static std::vector<SpeciesRef> foreign_species(std::string_view active_set_id);

  std::string get_description() override;
  bool execute(ItemContext& context) override;
  bool can_be_brewed(RunAccess& run_data) override;
  bool can_use_with_run(RunAccess& run_data) override;
};

class GlimmerPotion : public PotionEffect {
 public:
  static bool active_today(const RunAccess* run_data);
  // Makes a shelf creature shiny while the potion is active (a species with no
  // shiny form stays plain), unless the scripted first run holds shinies back.
  static void force_shelf_shiny(const RunAccess* run_data, MonsterInstance* monster);

  std::string get_description() override;
  bool execute(ItemContext& context) override;
  bool can_be_brewed(RunAccess& run_data) override;
  bool can_use_with_run(RunAccess& run_data) override;
};

class PotionPack : public PotionEffect {
 public:
  static constexpr std::string_view ID = "potion_pack";

  static bool active_today(const RunAccess* run_data);
  static void discard(RunAccess* run_data);
  static bool is_shelf_potion(const ShelfContent& content);
  // The slot the shop refills after `item` was bought from `bought_index`.
  static int on_potion_bought(ShopManager& shop, const ItemRef& item, int bought_index);
};

}  // namespace kelvari
