// The items that are nothing but a setting of a shared effect, by tier.

#include "engine/core/translation.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/items/shared_item_effects.h"

namespace kelvari {
namespace {

// Defines items that are a shared effect plus a few settings: constructors fill in the base
// class's fields, such as a tier, a rarity or a stat with its amount, and the inherited methods do
// the work. Templates and the TypeBuff base cover families that differ in a value or two.
// GreenStone and DowsingRod go further and override a method, with the bodies placed after the
// classes. The registrations at the end tie each finished class to its id.
class GrayChip : public WagerEffect {
 public:
  GrayChip() { win_bonus = 15; }
};

class GreenStone : public RandomTierUpItemEffect {
 public:
  static constexpr int OPENING_ROUNDS = 2;
  static constexpr int LEVEL_CEILING = 4;

  GreenStone() { starting_tier = 1; }
  // A common past level 3 is already a finished piece; in the opening rounds
  // the stone is stocked anyway, so a player can plan a common around it.
  bool can_appear_in_shop(RunAccess& run_data) override;
};

// Sets a gift count as well as a rarity, and replaces the inherited text with one that names both
// the rarity and the trinket term.
class DowsingRod : public GiftEffect {
 public:
  DowsingRod() {
    rarity = 1;
    gift_count = 3;
  }
  std::string get_description() override;
};

// Each tier becomes a type of its own with a default constructor, so the registrations below can
// name it without passing a value.
template <int TIER>
class TierTicket : public RollTieredItemEffect {
 public:
  TierTicket() { tier = TIER; }
};

class NanaBerry : public BerryEffect {
 public:
  NanaBerry() {
    item_small_texture = "art/items/small/nana_berry.png";
    buff_stat = Stat::COOLDOWN_SPEED;
    buff_amount = 0.05;
  }
};

class PomBerry : public BerryEffect {
 public:
  PomBerry() {
    item_small_texture = "art/items/small/pom_berry.png";
    buff_stat = Stat::DAMAGE;
    buff_amount = 8.0;
  }
};

// Gathers the four settings of a type-bound buff in one call. The constructor is protected, so
// this class serves purely as a base for the items below.
class TypeBuff : public BuffToTypeItemEffect {
 protected:
  TypeBuff(const char* type_id, StatKey stat, double amount, const char* small_icon) {
    target_type_id = type_id;
    buff_stat = std::move(stat);
    buff_amount = amount;
    item_small_texture = small_icon;
  }
};

class BatteryPack : public TypeBuff {
 public:
  BatteryPack() : TypeBuff("electric", Stat::SHOCK, 1.0, "art/items/small/battery_pack.png") {}
};
class BlackSludge : public TypeBuff {
 public:
  BlackSludge() : TypeBuff("toxic", Stat::POISON, 1.0, "art/items/small/black_sludge.png") {}
};
class HotPepper : public TypeBuff {
 public:
  HotPepper() : TypeBuff("fire", Stat::BURN, 1.0, "art/items/small/hot_pepper.png") {}
};
class MysticPearl : public TypeBuff {
 public:
  MysticPearl() : TypeBuff("water", Stat::HEAL, 15.0, "art/items/small/mystic_pearl.png") {}
};
class ShinyPebble : public TypeBuff {
 public:
  ShinyPebble() : TypeBuff("rock", Stat::SHIELD, 20.0, "art/items/small/shiny_pebble.png") {}
};

// Sets the rarity alone and leaves gift_count as GiftEffect has it, unlike DowsingRod.
template <int RARITY>
class TierGift : public GiftEffect {
 public:
  TierGift() { rarity = RARITY; }
};

// The order matters: an owned tier 1 creature at level 4 or above blocks the offer even in the
// opening rounds. Without one, rounds 1 and 2 stock the stone unconditionally, and from round 3
// the shared rule decides.
bool GreenStone::can_appear_in_shop(RunAccess& run_data) {
  const auto finished_common = [](const MonsterInstance& m) { return m.data->tier == 1 && m.level >= LEVEL_CEILING; };
  if (_owns_any(&run_data, finished_common)) return false;
  if (run_data.current_round <= OPENING_ROUNDS) return true;
  return RandomTierUpItemEffect::can_appear_in_shop(run_data);
}

std::string DowsingRod::get_description() {
  return tr("item.effect.dowsing_rod",
            Dict{{"common", Glossary::get_rarity_text(1)}, {"trinket", Glossary::get_term(Term::TRINKET)}});
}

}  // namespace

KELVARI_REGISTER_ITEM_EFFECT(GrayChip, "gray_chip");
KELVARI_REGISTER_ITEM_EFFECT(GreenStone, "green_stone");
KELVARI_REGISTER_ITEM_EFFECT(DowsingRod, "dowsing_rod");
// The template argument is the tier, so gray to crimson run from 1 to 6; swapping two arguments
// would swap what those tickets roll.
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<1>, "gray_ticket");
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<2>, "green_ticket");
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<3>, "blue_ticket");
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<4>, "purple_ticket");
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<5>, "golden_ticket");
KELVARI_REGISTER_ITEM_EFFECT(TierTicket<6>, "crimson_ticket");
KELVARI_REGISTER_ITEM_EFFECT(NanaBerry, "nana_berry");
KELVARI_REGISTER_ITEM_EFFECT(PomBerry, "pom_berry");
KELVARI_REGISTER_ITEM_EFFECT(BatteryPack, "battery_pack");
KELVARI_REGISTER_ITEM_EFFECT(BlackSludge, "black_sludge");
KELVARI_REGISTER_ITEM_EFFECT(HotPepper, "hot_pepper");
KELVARI_REGISTER_ITEM_EFFECT(MysticPearl, "mystic_pearl");
KELVARI_REGISTER_ITEM_EFFECT(ShinyPebble, "shiny_pebble");
KELVARI_REGISTER_ITEM_EFFECT(TierGift<4>, "purple_gift");
KELVARI_REGISTER_ITEM_EFFECT(TierGift<5>, "golden_gift");
KELVARI_REGISTER_ITEM_EFFECT(TierGift<6>, "crimson_gift");

}  // namespace kelvari
