// The tier-4 trinkets.

#include <array>

#include "engine/core/translation.h"
#include "game/model/ability.h"
#include "game/model/battle_access.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/records/item_record.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

// Supplies passives that speed up creatures, bend shop odds and purchases, lower merge costs or
// repeat battle-start effects. Some classes only set fields for a shared base, while the others
// override hooks that receive the run, a creature or the shop weights. Slot bonuses come in two
// kinds: HasteCrown adds ongoing buffs tagged with itself and removes them in cleanup, whereas
// MomentumFlag adds permanent ones that stay. UpgradeDisc also shares a flag on the run with other
// discs and spends itself as its last step.
class BlitzBell : public CDRShopPassive {
 public:
  BlitzBell() { cooldown_speed = 0.25; }
};

// A free item works twice. The repeat goes straight to the item, so no
// passive hears it and it never echoes again.
class EchoBell : public Passive {
 public:
  std::string get_description() override { return tr("trinket.passive.echo_bell"); }
  void on_item_bought(const ItemData& item, RunAccess& run_data, ItemContext& context) override {
    // The price tested is the one on the item record, and it must be exactly zero: an item costing
    // 3 is left alone, one costing 0 is repeated once.
    if (context.is_echo || item.cost != 0) return;
    run_data.echo_item_use(item, context);
  }
};

class GrowLamp : public Passive {
 public:
  std::string type_id = "grass";
  int copies_saved = 1;

  std::string get_description() override {
    // The text shows the number of copies still needed, derived from the run's constant, so it
    // stays right if either value changes.
    return tr("trinket.passive.grow_lamp",
              Dict{{"type", type_text(type_id)}, {"count", RunAccess::LV1_MERGE_COPIES - copies_saved}});
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
  // Returns how many copies to take off, not how many remain. Creatures without the type report 0
  // and keep the normal requirement.
  int on_get_lv1_merge_copies_reduction(MonsterInstance& monster, RunAccess&) override {
    return monster.has_type(type_id) ? copies_saved : 0;
  }
};

class HasteCrown : public Passive {
 public:
  // A single slot index shared by the equip pass, the per-creature hook and the board marker,
  // which keeps the marked slot and the buffed slot the same.
  static constexpr int SLOT = 4;
  double cd_speed = 0.2;

  std::string get_description() override {
    return tr("trinket.passive.haste_crown", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                                  {"percent", percent_text(cd_speed, Stat::COOLDOWN_SPEED)}});
  }
  // Handles the creature already standing in the slot, and an empty slot is simply skipped.
  Task<void> on_equip(RunAccess& run_data) override {
    if (MonsterRef m = at_team_slot(run_data, SLOT)) m->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, cd_speed);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    // Compares addresses, so only the very creature in the slot matches and not an equal one
    // elsewhere. A null result for an empty slot can't match, because the address of a reference
    // is never null.
    if (at_team_slot(run_data, SLOT).get() == &monster) monster.add_ongoing_buff(this, Stat::COOLDOWN_SPEED, cd_speed);
  }
  void cleanup(RunAccess& run_data) override {
    // The whole row is swept because the buffed creature may no longer be in the crowned slot.
    for (const MonsterRef& m : team_row(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
  Dict get_board_marker() override { return Dict{{"marker", "crown"}, {"slots", Dict::array({SLOT})}}; }
};

class HasteOrb : public BuffTeamPassive {
 public:
  // BuffTeamPassive applies the buff from these fields; only the description is replaced here, and
  // it reads buff_amount, so text and effect share one number.
  HasteOrb() {
    buff_amount = 0.1;
    buff_stat = Stat::COOLDOWN_SPEED;
    target_type_id = "";
  }
  std::string get_description() override {
    return tr("trinket.passive.team_cdr", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                               {"percent", percent_text(buff_amount, Stat::COOLDOWN_SPEED)}});
  }
};

// Grows the flagged slots' speed a little every battle.
class MomentumFlag : public Passive {
 public:
  static constexpr double COOLDOWN_SPEED = 0.08;
  static constexpr std::array<int, 2> SLOTS = {2, 5};

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.battle_start_buff_left_column",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED)}});
  }
  // The bonus goes to whoever holds slots 2 and 5 when the battle starts and is permanent. Five
  // battles in a flagged slot add up to 0.40, and a creature moved out afterwards keeps what it
  // gained.
  void on_battle_start(RunAccess& run_data, BattleAccess&) override {
    for (int slot : SLOTS)
      if (MonsterRef m = at_team_slot(run_data, slot)) m->add_permanent_buff(Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
  }
  Dict get_board_marker() override { return Dict{{"marker", "flag"}, {"slots", Dict::array({SLOTS[0], SLOTS[1]})}}; }
};

// The run itself offers the masked trainers for every mask held; the passive
// only tells the player so.
class MysteriousMaskPassive : public Passive {
 public:
  std::string get_description() override { return tr("trinket.passive.mysterious_mask"); }
};

class PurpleIncense : public IncensePassive {
 public:
  PurpleIncense() {
    trinket_id = "purple_incense";
    rarity_tier = 4;
    shops_per_copy = 5;
  }
};

class RazorBeak : public BuffTeamPassive {
 public:
  // Unlike HasteOrb, this one names a target type and keeps the inherited description.
  RazorBeak() {
    buff_amount = 1;
    buff_stat = Stat::CAST_CT;
    target_type_id = "flying";
  }
};

class RepeaterCharm : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.repeater_charm", Dict{{"battle_start", Glossary::get_term(Term::BATTLE_START)}});
  }
  // One creature is enough, but it needs an ability that both has a battle-start part and says it
  // justifies the offer. Creatures without an ability instance are skipped by the null test.
  bool meets_requirements(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) {
      const std::shared_ptr<Ability> a = m->ability_instance;
      if (a && a->has_battle_start() && a->justifies_battle_start_repeat_offer()) return true;
    }
    return false;
  }
  // Counts additional repeats, so 1 means one more run of the battle-start effects on top of the
  // usual one.
  int on_get_start_of_battle_repeats() override { return 1; }
};

// The extra type lands before the spawn hooks and discounts look at the creature.
class RocketBoots : public Passive {
 public:
  std::string type_id = "flying";

  std::string get_description() override {
    return tr("trinket.passive.shop_add_type", Dict{{"type", type_text(type_id)}});
  }
  void on_shop_monster_typed(MonsterInstance& monster, RunAccess&) override {
    // The check keeps a creature that already has the type from being given it a second time.
    if (!monster.has_type(type_id)) monster.add_extra_type(type_id);
  }
};

// One level for the next creature bought below level 3; two discs still
// raise one purchase only once.
class UpgradeDisc : public Passive {
 public:
  std::string trinket_id = "upgrade_disc";
  static constexpr int LEVEL_CAP = 3;

  std::string get_description() override { return tr("trinket.passive.upgrade_disc"); }
  void on_monster_bought(MonsterInstance& monster, RunAccess& run_data) override {
    // Either condition returns before the disc is spent, so buying a level 3 creature leaves it
    // for a later purchase. The flag lives on the run because each disc is a separate object and
    // couldn't see the other's state.
    if (run_data.upgrade_disc_fired_this_buy || monster.level >= LEVEL_CAP) return;
    // Set before the level-up and its notification, so another disc reached during or after those
    // calls already finds this purchase taken.
    run_data.upgrade_disc_fired_this_buy = true;
    const std::string id = trinket_id;  // spending tears this instance down
    monster.level_up(monster.level + 1);
    // Passes false, in line with the from_merge flag of on_monster_level_up: this level was not
    // gained by merging, so merge bonuses such as SilverWatch should not count it.
    run_data.notify_monster_level_up(monster, false);
    run_data.mark_trinket_used(id);
  }
};

// Keeps the two lowest rarities out of the shop; with nothing left, the
// shop offers rare creatures.
class VipPass : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.vip_pass",
              Dict{{"rarity1", Glossary::get_rarity_text(1)}, {"rarity2", Glossary::get_rarity_text(2)}});
  }
  // Turned down for one trainer and while either lure is held; any one of the three is enough.
  bool meets_requirements(RunAccess& run_data) override {
    return run_data.trainer_id != "gentleman" && !holds(run_data, "plain_lure") && !holds(run_data, "sweet_lure");
  }
  void on_calculate_shop_weights(Dict& weights, RunAccess&, bool) override {
    // Anything that isn't an object is replaced by an empty one, so the writes below have a table
    // to go into. The display flag is ignored, so shown and rolled odds get the same treatment.
    if (!weights.is_object()) weights = Dict::object();
    weights[ShopManager::tier_key(1)] = 0;
    weights[ShopManager::tier_key(2)] = 0;
    double sum = 0.0;
    for (const auto& [tier, weight] : weights.items())
      if (weight.is_number()) sum += weight.get<double>();
    // Example: weights of 70 and 30 on tiers 1 and 2 alone sum to 0 after the zeroing, so tier 3
    // gets 100. Had tier 3 held 10, the sum would be 10 and the table would stay as it is.
    if (sum <= 0.0) weights[ShopManager::tier_key(3)] = 100;
  }
};

}  // namespace

KELVARI_REGISTER_PASSIVE(BlitzBell, "blitz_bell_passive");
KELVARI_REGISTER_PASSIVE(EchoBell, "echo_bell_passive");
KELVARI_REGISTER_PASSIVE(GrowLamp, "grow_lamp_passive");
KELVARI_REGISTER_PASSIVE(HasteCrown, "haste_crown_passive");
KELVARI_REGISTER_PASSIVE(HasteOrb, "haste_orb_passive");
KELVARI_REGISTER_PASSIVE(MomentumFlag, "momentum_flag_passive");
// The one class here whose own name ends in Passive; its key still follows the same pattern as the
// rest.
KELVARI_REGISTER_PASSIVE(MysteriousMaskPassive, "mysterious_mask_passive");
KELVARI_REGISTER_PASSIVE(PurpleIncense, "purple_incense_passive");
KELVARI_REGISTER_PASSIVE(RazorBeak, "razor_beak_passive");
KELVARI_REGISTER_PASSIVE(RepeaterCharm, "repeater_charm_passive");
KELVARI_REGISTER_PASSIVE(RocketBoots, "rocket_boots_passive");
KELVARI_REGISTER_PASSIVE(UpgradeDisc, "upgrade_disc_passive");
KELVARI_REGISTER_PASSIVE(VipPass, "vip_pass_passive");

}  // namespace kelvari
