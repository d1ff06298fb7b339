#pragma once
// A small world for the shop's widgets: six plain species of tiers 1 to 6
// (each drawn by a flat sprite of its own colour), one that levels without
// end, an item that always works and one whose effect refuses, and the shop
// view on the screen harness.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/model/shelf.h"
#include "game/presentation/presentation_world.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"

namespace kelvari::shoptest {

inline constexpr int SPECIES_COUNT = 6;
inline constexpr const char* UNLIMITED = "shopling_endless";
// Its ability notes where it was asked for synergy positions, and answers
// the team place 0 as hard and bench place 0 (position 6) as soft.
inline constexpr const char* PROBE = "shopling_probe";
struct ProbeLog {
  static inline std::string zone;
  static inline int position = -100;
};
inline constexpr const char* GOOD_ITEM = "shoptest_potion";
inline constexpr const char* REFUSING_ITEM = "shoptest_dud";
// A trinket whose passive lets every creature merge from one copy fewer.
inline constexpr const char* CHEAPER_MERGE = "shoptest_cheaper_merge";

std::string species_id(int i);

class ShopTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;

  MonsterRef monster(const std::string& species, int level = 1);
  MonsterRef monster(int species, int level = 1) { return monster(species_id(species), level); }
  ItemRef item(const std::string& id);
  // A lone slot on the screen, numbered 0.
  ShopSlotUI& lone_slot();
  // The shop view on the screen, set up.
  ShopUI& view();
  // A shelf of the first four species and the good item.
  ShelfContents sample_shelf();
  void give_gold(int gold);

  ShopSlotUI* _slot = nullptr;
  ShopUI* _view = nullptr;
};

}  // namespace kelvari::shoptest
