// The trinkets that are nothing but a setting of a shared passive.

#include "game/scripts/trinkets/common_passives.h"

namespace kelvari {
namespace {

// The percentage is a whole-number template argument, so trinkets that differ only in size need no
// class of their own. The fraction comes from a division by 100.0: 30 gives 0.3, while dividing by
// the integer 100 would give 0.
template <int PERCENT>
class HpPercentTrinket : public HPPercentBuffPassive {
 public:
  HpPercentTrinket() { hp_percent = PERCENT / 100.0; }
};

template <int GOLD>
class GoldTrinket : public GoldGenPassive {
 public:
  GoldTrinket() { gold_gain = GOLD; }
};

// Shared constructor for the swords and orbs. It runs after the base has set its defaults (damage,
// 5.0, no type), so the arguments replace them. An empty type_id leaves the buff on creatures of
// every type; a null pointer must not be passed, as a std::string is assigned from it.
class TeamBuffTrinket : public BuffTeamPassive {
 protected:
  TeamBuffTrinket(StatKey stat, double amount, const char* type_id) {
    buff_stat = std::move(stat);
    buff_amount = amount;
    target_type_id = type_id;
  }
};

class HerosSword : public TeamBuffTrinket {
 public:
  HerosSword() : TeamBuffTrinket(Stat::DAMAGE, 16.0, "") {}
};
class WoodSword : public TeamBuffTrinket {
 public:
  WoodSword() : TeamBuffTrinket(Stat::DAMAGE, 5.0, "") {}
};
class FireOrb : public TeamBuffTrinket {
 public:
  FireOrb() : TeamBuffTrinket(Stat::BURN, 3.0, "fire") {}
};
class PoisonOrb : public TeamBuffTrinket {
 public:
  PoisonOrb() : TeamBuffTrinket(Stat::POISON, 3.0, "toxic") {}
};

class MiniDuplicator : public Duplicator {
 public:
  MiniDuplicator() {
    // The base starts with "duplicator" here, so the id has to be replaced for this trinket to go
    // by its own.
    trinket_id = "mini_duplicator";
    copy_ct = 1;
  }
};

class QuickBell : public CDRShopPassive {
 public:
  // 0.04 is a fraction, 4% cooldown speed; the base default is ten times as much.
  QuickBell() { cooldown_speed = 0.04; }
};

class SapphireRing : public ShopMultBuffPassive {
 public:
  SapphireRing() {
    buff_stat = Stat::HEAL_MULTIPLIER;
    buff_percent = 0.1;
  }
};
class TopazRing : public ShopMultBuffPassive {
 public:
  TopazRing() {
    buff_stat = Stat::SHIELD_MULTIPLIER;
    buff_percent = 0.1;
  }
};

class TrainingWeights : public HPBuffPassive {
 public:
  TrainingWeights() { hp_bonus = 100; }
};

class TypedBell : public TypedShopBuffPassive {
 protected:
  TypedBell(StatKey stat, double amount, const char* type_id) {
    buff_stat = std::move(stat);
    buff_amount = amount;
    target_type_id = type_id;
  }
};
class FireBell : public TypedBell {
 public:
  FireBell() : TypedBell(Stat::BURN, 5.0, "fire") {}
};
class PoisonBell : public TypedBell {
 public:
  PoisonBell() : TypedBell(Stat::POISON, 6.0, "toxic") {}
};

class PowerCrown : public BuffTopMiddlePassive {
 public:
  PowerCrown() {
    buff_stat = Stat::DAMAGE;
    // The slot stays the base's SLOT, 4; only the amount drops, from 30 to 20.
    buff_amount = 20;
  }
};

}  // namespace

// A template argument list with a comma in it would be split by the preprocessor into two macro
// arguments, so a single parameter per template keeps these entries simple.
KELVARI_REGISTER_PASSIVE(HpPercentTrinket<30>, "dryads_charm_passive");
KELVARI_REGISTER_PASSIVE(GoldTrinket<10>, "gold_bar_passive");
KELVARI_REGISTER_PASSIVE(GoldTrinket<30>, "gold_o_matic_passive");
KELVARI_REGISTER_PASSIVE(HerosSword, "heros_sword_passive");
KELVARI_REGISTER_PASSIVE(HpPercentTrinket<25>, "mysterious_charm_passive");

KELVARI_REGISTER_PASSIVE(GoldTrinket<3>, "gold_nugget_passive");
KELVARI_REGISTER_PASSIVE(MiniDuplicator, "mini_duplicator_passive");
KELVARI_REGISTER_PASSIVE(QuickBell, "quick_bell_passive");
KELVARI_REGISTER_PASSIVE(SapphireRing, "sapphire_ring_passive");
KELVARI_REGISTER_PASSIVE(TopazRing, "topaz_ring_passive");
KELVARI_REGISTER_PASSIVE(TrainingWeights, "training_weights_passive");
KELVARI_REGISTER_PASSIVE(WoodSword, "wood_sword_passive");

KELVARI_REGISTER_PASSIVE(FireBell, "fire_bell_passive");
KELVARI_REGISTER_PASSIVE(FireOrb, "fire_orb_passive");
KELVARI_REGISTER_PASSIVE(PoisonBell, "poison_bell_passive");
KELVARI_REGISTER_PASSIVE(PoisonOrb, "poison_orb_passive");
KELVARI_REGISTER_PASSIVE(PowerCrown, "power_crown_passive");

}  // namespace kelvari
