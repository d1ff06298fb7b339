// The tier-3 trinkets.

#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/trinkets/common_passives.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

// A lone creature on the team row gets one more cast; the plume waits for a
// battle where that holds.
class AncientPlume : public Passive {
 public:
  std::string trinket_id = "ancient_plume";
  static constexpr double CAST_CT = 1;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.solo_buff",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::CAST_CT, CAST_CT)}});
  }
  void on_battle_start(RunAccess& run_data, BattleAccess&) override {
    // Only the team row is counted, and both an empty row and a row of two or more leave before
    // anything is spent. A run fielding two creatures therefore keeps its plume until a later
    // battle starts with exactly one.
    const MonsterList row = team_row(run_data);
    if (row.size() != 1) return;
    row.front()->add_permanent_buff(Stat::CAST_CT, CAST_CT);
    const std::string id = trinket_id;  // spending tears this instance down
    // This must stay the last step. The buff is already on the creature, and once the trinket is
    // marked as used no member of this object may be read, which is why the call takes the local
    // copy of the id.
    run_data.mark_trinket_used(id);
  }
};

class ArcadeCoins : public Passive {
 public:
  // The description and on_equip share this constant, so the promised number and the granted
  // number can't drift apart.
  static constexpr int REROLLS = 10;

  std::string get_description() override {
    return tr("trinket.passive.arcade_coins",
              Dict{{"amount", Glossary::colored(Glossary::COLOR_KEYS, std::to_string(REROLLS))}});
  }
  // The whole effect is one call at equip time. Nothing is awaited; the co_return is what makes
  // this body a coroutine, as the Task return type needs.
  Task<void> on_equip(RunAccess& run_data) override {
    run_data.arm_arcade_coins(REROLLS);
    co_return;
  }
};

class BlueIncense : public IncensePassive {
 public:
  // Only settings live here, and the behaviour comes from IncensePassive. PurpleIncense and
  // GoldIncense fill the same three fields for tiers 4 and 5, so a change to the shared base
  // reaches all three.
  BlueIncense() {
    trinket_id = "blue_incense";
    rarity_tier = 3;
    shops_per_copy = 5;
  }
};

// Rich income, but the shop stops selling items while it is held.
class FoolsGold : public GoldGenPassive {
 public:
  static constexpr int GOLD_GAIN = 15;

  // The constant is copied into the inherited gold_gain field, and the description reads that
  // field rather than the constant, so the text follows whatever value the base class holds.
  FoolsGold() { gold_gain = GOLD_GAIN; }
  std::string get_description() override {
    return tr("trinket.passive.fools_gold", Dict{{"income", Glossary::get_term(Term::INCOME)},
                                                 {"amount", Glossary::gold_text(gold_gain)},
                                                 {"item", Glossary::get_term(Term::ITEM)}});
  }
  bool on_get_shop_items_disabled() override { return true; }
};

class LinkCable : public Passive {
 public:
  std::string get_description() override { return tr("trinket.passive.link_cable"); }
  // There is no check of type or slot, so every creature this hook is called for gets the buff. It
  // is an ongoing buff recorded under this passive as its source, not a permanent one.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    monster.add_ongoing_buff(this, Stat::GLOBAL_TARGETING, 1.0);
  }
};

class MegaDuplicator : public Duplicator {
 public:
  // Duplicator does the work; this subclass gives it its own id and sets the copy count to 2.
  MegaDuplicator() {
    trinket_id = "mega_duplicator";
    copy_ct = 2;
  }
};

// The slowest caster of the team hits harder for the battle.
class MetalBat : public Passive {
 public:
  // Used as a fraction: 0.5 is passed to the damage multiplier and also formatted as the
  // percentage in the description.
  static constexpr double DAMAGE_MULT = 0.5;
  // Cooldowns and damage closer than this count as equal.
  static constexpr double TIE_TOLERANCE = 1e-6;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.metal_bat", Dict{{"percent", percent_text(DAMAGE_MULT, Stat::DAMAGE)},
                                                {"damage", Stat::get_colored_stat_name(Stat::DAMAGE)},
                                                {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)}});
  }
  // Scans all units once, keeping the best candidate so far, and applies the modifier only after
  // the scan. Adding it inside the loop would buff units that a later one outranks.
  void on_battle_start(RunAccess& run_data, BattleAccess& sim) override {
    if (!sim.is_set_up()) return;
    // The side is found by object identity: if the run at index 0 is the very object passed in,
    // the team is 0, otherwise 1. Comparing contents instead could confuse two similar runs.
    const int team = &sim.run_of(0) == &run_data ? 0 : 1;
    BattleUnit* best = nullptr;
    // Empty references and units of the other team are skipped. The first match is taken because
    // best is still null, and later ones replace it only when they rank strictly ahead. With no
    // match best stays null and nothing is buffed.
    for (const BattleUnitRef& unit : sim.units())
      if (unit && unit->team_id == team && (!best || slower(*unit, *best))) best = unit.get();
    if (best) best->add_modifier(Stat::DAMAGE_MULTIPLIER, DAMAGE_MULT, best);
  }

  // True when `a` ranks before `b`: longer cooldown, then more damage, then the lower slot.
  static bool slower(const BattleUnit& a, const BattleUnit& b) {
    // Example: cooldowns of 4.0 and 3.0 settle it at once for the 4.0 unit. Cooldowns of 3.0 and
    // 3.0000001 differ by less than the tolerance, so damage decides, and 40 beats 25. If damage
    // ties as well, slot 1 ranks before slot 4.
    const double cd_a = a.get_stat(Stat::COOLDOWN), cd_b = b.get_stat(Stat::COOLDOWN);
    if (std::abs(cd_a - cd_b) > TIE_TOLERANCE) return cd_a > cd_b;
    const double dmg_a = a.get_stat(Stat::DAMAGE), dmg_b = b.get_stat(Stat::DAMAGE);
    if (std::abs(dmg_a - dmg_b) > TIE_TOLERANCE) return dmg_a > dmg_b;
    return a.slot_index < b.slot_index;
  }
};

class PowerBell : public Passive {
 public:
  static constexpr double DAMAGE = 25.0;

  std::string get_description() override {
    return tr("trinket.passive.buff_shop", Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) override {
    // The buff is permanent, so the creature carries it beyond the shop. The last argument is the
    // position where SilverWatch passes its DISPLAY_DELAY; here it is zero.
    monster.add_permanent_buff(Stat::DAMAGE, DAMAGE, 0.0);
  }
};

// The round's first full roll offers only the best tier the rank reaches.
// Displayed odds stay honest about the other rolls.
class RiggedDice : public Passive {
 public:
  std::string get_description() override { return tr("trinket.passive.rigged_dice"); }
  bool is_shop_weight_lock() override { return true; }
  void on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool for_display) override {
    // Leaving early keeps the weights exactly as they came in, both for display requests and for
    // rolls that ShopManager does not report as rigged.
    if (for_display || !ShopManager::is_rigging_this_roll(run_data)) return;
    // The rank's best base tier is only the starting point. A higher tier that already has a
    // positive weight wins: with a base of 3 and a weight of 2 on tier 4 the result is tier 4, but
    // with a weight of 0 on tier 4 it stays 3.
    int highest = ShopManager::get_highest_base_tier(static_cast<int>(run_data.shop_rank));
    if (weights.is_object())
      for (auto it = weights.begin(); it != weights.end(); ++it) {
        // Keys are text, so the tier is parsed from them. A key with no leading number gives 0 and
        // can't displace a positive tier.
        const int tier = std::atoi(it.key().c_str());
        if (it.value().is_number() && it.value().get<double>() > 0.0 && tier > highest) highest = tier;
      }
    // Without a usable tier the weights are left alone rather than replaced by an entry for tier
    // 0.
    if (highest <= 0) return;
    // The table is rebuilt instead of edited, so every other tier disappears and the single
    // remaining entry takes the whole roll. The 100 matters only as a positive weight, since
    // nothing competes with it.
    weights = Dict::object();
    weights[ShopManager::tier_key(highest)] = 100;
  }
};

// An output multiplier of every heal or every shield of the team.
class OutputAmulet : public Passive {
 public:
  // A fraction, not a percentage: 0.25 is returned as is by the subclass hooks and shown as 25% in
  // the description.
  double amount = 0.25;
  std::string type_id;
  // Chooses only the colour and the stat name in the text. The real effect comes from the
  // multiplier hook a subclass overrides, so the two must be changed together.
  StatKey output = Stat::HEAL;
  std::string text_key;
  // Used as a key in the translation arguments, so it has to match the placeholder name in the
  // text that text_key selects.
  std::string placeholder;

  std::string get_description() override {
    // Rounding before the conversion to an integer matters, because a product such as
    // 28.999999999999996 would otherwise be cut to 28.
    const std::string pct = std::to_string(static_cast<long long>(std::lround(amount * 100.0))) + "%";
    return tr(text_key, Dict{{"percent", Glossary::colored(Stat::color(output), pct)},
                             {placeholder, Stat::get_colored_stat_name(output)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
};

class SapphireAmulet : public OutputAmulet {
 public:
  SapphireAmulet() {
    type_id = "water";
    output = Stat::HEAL;
    text_key = "trinket.passive.healing_mult";
    placeholder = "heal";
  }
  // Pairs with output being Stat::HEAL in the constructor; TopazAmulet does the same with the
  // shielding hook and Stat::SHIELD.
  double on_get_healing_multiplier() override { return amount; }
};

class TopazAmulet : public OutputAmulet {
 public:
  TopazAmulet() {
    type_id = "rock";
    output = Stat::SHIELD;
    text_key = "trinket.passive.shielding_mult";
    placeholder = "shield";
  }
  double on_get_shielding_multiplier() override { return amount; }
};

// Damage for every common trinket held.
class ScrapSword : public Passive {
 public:
  static constexpr int TIER = 1;
  static constexpr double PER_TRINKET = 2.0;

  std::string get_description() override {
    return tr("trinket.passive.scrap_sword",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, PER_TRINKET)},
                   {"rarity", Glossary::get_rarity_text(TIER)},
                   {"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  // Shows the current sum rather than the bonus per trinket, and gives an empty string while there
  // is none.
  std::string get_run_detail(RunAccess& run_data) override {
    const double amount = total(run_data);
    if (amount <= 0.0) return "";
    return tr("ability.current_power", Dict{{"power", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, amount)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return total(run_data) > 0.0; }
  // Creatures already on the board are handled here by running the same per-creature hook over
  // each of them, so the amount is worked out in one place.
  Task<void> on_equip(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) apply_ongoing_modifiers(*m, run_data);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    const double amount = total(run_data);
    // The buff is recorded under this object, and cleanup removes by that same source. Passing
    // another source here would leave the buff behind.
    if (amount > 0.0) monster.add_ongoing_buff(this, Stat::DAMAGE, amount);
  }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  // Three tier-1 trinkets give 2.0 * 3 = 6.0 damage per creature; none give 0.0, which the callers
  // treat as no bonus.
  static double total(const RunAccess& run_data) { return PER_TRINKET * run_data.count_trinkets_of_tier(TIER); }
};

class SilverWatch : public Passive {
 public:
  static constexpr double CD_SPEED = 0.12;
  static constexpr double DISPLAY_DELAY = 0.5;

  std::string get_description() override {
    return tr("trinket.passive.buff_cd_mult_on_merge",
              Dict{{"percent", percent_text(CD_SPEED, Stat::COOLDOWN_SPEED)},
                   {"stat", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)}});
  }
  // Each merge adds another permanent 0.12, so two merges give 0.24. Level-ups from other causes
  // arrive with from_merge false and add nothing.
  void on_monster_level_up(MonsterInstance& monster, RunAccess&, bool from_merge) override {
    if (from_merge) monster.add_permanent_buff(Stat::COOLDOWN_SPEED, CD_SPEED, DISPLAY_DELAY);
  }
};

class SpeedCrest : public Passive {
 public:
  static constexpr double COOLDOWN_SPEED = 0.15;
  // The equip pass, the per-creature hook and the board marker all read these slots. The
  // comparison in apply_ongoing_modifiers names both entries by index, so a third slot would have
  // to be added there and in the marker too.
  static constexpr std::array<int, 2> SLOTS = {0, 3};

  std::string get_description() override {
    return tr("trinket.passive.cdr_right_column",
              Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                   {"percent", percent_text(COOLDOWN_SPEED, Stat::COOLDOWN_SPEED)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    for (int slot : SLOTS)
      if (MonsterRef m = at_team_slot(run_data, slot)) m->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
    co_return;
  }
  // Looks up where this creature stands and buffs it only there: one in slot 3 gains 0.15, one in
  // slot 1 gains nothing.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    const int slot = team_slot_of(run_data, monster);
    if (slot == SLOTS[0] || slot == SLOTS[1]) monster.add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
  }
  // Sweeps the whole team row, not just the two slots, so a creature that has moved away since it
  // was buffed loses the bonus too.
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : team_row(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
  Dict get_board_marker() override { return Dict{{"marker", "crest"}, {"slots", Dict::array({SLOTS[0], SLOTS[1]})}}; }
};

class Terrarium : public Passive {
 public:
  std::string type_id = "bug";
  double damage_mult = 0.2;

  std::string get_description() override {
    return tr("trinket.passive.buff_damage_mult", Dict{{"type", type_text(type_id)},
                                                       {"percent", percent_text(damage_mult, Stat::DAMAGE)},
                                                       {"stat", Stat::get_colored_stat_name(Stat::DAMAGE)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    // The type is tested each time the hook runs, so the bonus depends on the types the creature
    // has at that moment.
    if (monster.has_type(type_id)) monster.add_ongoing_buff(this, Stat::DAMAGE_MULTIPLIER, damage_mult);
  }
};

class Warhorn : public Passive {
 public:
  static constexpr double DAMAGE = 10.0;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.battle_start_buff",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, DAMAGE)}});
  }
  // Permanent buffs pile up: a creature present at the start of four battles has gained 40 damage.
  // There is no cleanup, so the gains don't hang on the trinket the way ongoing buffs do.
  void on_battle_start(RunAccess& run_data, BattleAccess&) override {
    for (const MonsterRef& m : team_row(run_data)) m->add_permanent_buff(Stat::DAMAGE, DAMAGE);
  }
};

}  // namespace

// The classes sit in an unnamed namespace, so other files can't refer to them by name; the string
// key given here is what identifies each one. Renaming a class is local, while changing a key
// affects whatever looks it up.
KELVARI_REGISTER_PASSIVE(AncientPlume, "ancient_plume_passive");
KELVARI_REGISTER_PASSIVE(ArcadeCoins, "arcade_coins_passive");
KELVARI_REGISTER_PASSIVE(BlueIncense, "blue_incense_passive");
KELVARI_REGISTER_PASSIVE(FoolsGold, "fools_gold_passive");
KELVARI_REGISTER_PASSIVE(LinkCable, "link_cable_passive");
KELVARI_REGISTER_PASSIVE(MegaDuplicator, "mega_duplicator_passive");
KELVARI_REGISTER_PASSIVE(MetalBat, "metal_bat_passive");
KELVARI_REGISTER_PASSIVE(PowerBell, "power_bell_passive");
KELVARI_REGISTER_PASSIVE(RiggedDice, "rigged_dice_passive");
KELVARI_REGISTER_PASSIVE(SapphireAmulet, "sapphire_amulet_passive");
KELVARI_REGISTER_PASSIVE(ScrapSword, "scrap_sword_passive");
KELVARI_REGISTER_PASSIVE(SilverWatch, "silver_watch_passive");
KELVARI_REGISTER_PASSIVE(SpeedCrest, "speed_crest_passive");
KELVARI_REGISTER_PASSIVE(Terrarium, "terrarium_passive");
KELVARI_REGISTER_PASSIVE(TopazAmulet, "topaz_amulet_passive");
KELVARI_REGISTER_PASSIVE(Warhorn, "warhorn_passive");

}  // namespace kelvari
