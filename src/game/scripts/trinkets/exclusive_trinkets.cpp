// The exclusive trinkets with behaviour of their own. Only content that names
// them grants them; their records list no set, so no gift offers them.

#include <array>
#include <map>

#include "engine/core/translation.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/trinkets/common_passives.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

// The distinct type ids of creatures; the wildcard counts as every real type.
std::map<std::string, bool> counted_types(const MonsterList& monsters) {
  // One map is passed through the whole loop, so a type carried by several creatures ends up as a
  // single key. An empty list gives an empty map.
  std::map<std::string, bool> types;
  for (const MonsterRef& m : monsters) MonsterInstance::accumulate_counted_types(m->get_types(), types);
  return types;
}

class FakeDiamond : public Passive {
 public:
  static constexpr int GOLD = 40;

  std::string get_description() override {
    return trigger(Term::DEFEAT) + tr("trinket.passive.fake_diamond", Dict{{"amount", Glossary::gold_text(GOLD)}});
  }
  // A defeat that ends the run returns before the trinket is spent, so no gold goes into a
  // finished run. After mark_trinket_used the code reads only the static GOLD and the run, not
  // fields of this instance.
  void on_battle_loss(RunAccess& run_data) override {
    if (defeat_ends_run(run_data)) return;
    run_data.mark_trinket_used("fake_diamond");
    add_gold(run_data, GOLD);
    run_data.record_box_gold_reveal("fake_diamond", GOLD);
  }
};

// Rewards a team row of creatures that share no type with each other.
class Kaleidoscope : public Passive {
 public:
  static constexpr double COOLDOWN_SPEED = 0.35;

  std::string get_description() override {
    return tr("trinket.passive.kaleidoscope", Dict{{"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN_SPEED)},
                                                   {"percent", percent_text(COOLDOWN_SPEED, Stat::COOLDOWN_SPEED)}});
  }
  // Covers the creatures already in the row; apply_ongoing_modifiers puts the same test to one
  // creature at a time. Both name this as the source, which is what cleanup removes by.
  Task<void> on_equip(RunAccess& run_data) override {
    for (const MonsterRef& m : team_row(run_data))
      if (shares_no_type(*m, run_data)) m->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    if (team_slot_of(run_data, monster) >= 0 && shares_no_type(monster, run_data))
      monster.add_ongoing_buff(this, Stat::COOLDOWN_SPEED, COOLDOWN_SPEED);
  }
  void cleanup(RunAccess& run_data) override {
    // Walks the bench as well as the row, because a creature may have been moved out of the row
    // since it got the buff.
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  // Collects the creature's own types and those of the rest of the row, then looks for one in
  // common. For a fire and flying creature beside a flying one, flying is found and the answer is
  // false. A lone creature, or one without counted types, passes.
  static bool shares_no_type(const MonsterInstance& monster, const RunAccess& run_data) {
    std::map<std::string, bool> own;
    MonsterInstance::accumulate_counted_types(monster.get_types(), own);
    // The creature itself has to be left out, or it would match its own types. It is recognised by
    // address, so a second creature of the same kind still counts as another.
    MonsterList others;
    for (const MonsterRef& m : team_row(run_data))
      if (m.get() != &monster) others.push_back(m);
    const std::map<std::string, bool> theirs = counted_types(others);
    for (const auto& [type_id, counted] : own)
      if (counted && theirs.count(type_id)) return false;
    return true;
  }
};

class Meteorite : public Passive {
 public:
  StatKey buff_stat = Stat::DAMAGE;
  double buff_amount = 20.0;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.meteorite",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(buff_stat, buff_amount)}});
  }
  void on_battle_start(RunAccess& run_data, BattleAccess&) override {
    // Creatures that have an ability instance are passed over. The buff is permanent and names no
    // source, so there is nothing for a cleanup to take back.
    for (const MonsterRef& m : team_row(run_data))
      if (!m->ability_instance) m->add_permanent_buff(buff_stat, buff_amount);
  }
};

class MysteriousGem : public Passive {
 public:
  double damage_mult = 0.2;

  std::string get_description() override {
    return tr("trinket.passive.buff_damage_mult_untyped", Dict{{"percent", percent_text(damage_mult, Stat::DAMAGE)},
                                                               {"stat", Stat::get_colored_stat_name(Stat::DAMAGE)}});
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override {
    monster.add_ongoing_buff(this, Stat::DAMAGE_MULTIPLIER, damage_mult);
  }
};

class RainbowBerry : public Passive {
 public:
  static constexpr int PER_TYPE = 4;

  std::string get_description() override {
    return tr("trinket.passive.rainbow_berry",
              Dict{{"stat_mod", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, PER_TYPE)}});
  }
  // The sum comes from the team row, but the creature that gets it need not stand there.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    const int amount = total(run_data);
    if (amount > 0) monster.add_ongoing_buff(this, Stat::DAMAGE, amount);
  }
  std::string get_run_detail(RunAccess& run_data) override {
    const int amount = total(run_data);
    if (amount <= 0) return "";
    return tr("ability.current_power", Dict{{"power", Stat::get_formatted_stat_mod_text(Stat::DAMAGE, amount)}});
  }

 private:
  // A type held by several creatures counts once: a row of fire, fire and flying, and toxic has
  // three types and gives 3 * 4 = 12. An empty row gives 0, which the callers treat as no buff and
  // no detail text.
  static int total(const RunAccess& run_data) {
    int distinct = 0;
    for (const auto& [type_id, counted] : counted_types(team_row(run_data)))
      if (counted) ++distinct;
    return distinct * PER_TYPE;
  }
};

class ResearchNotes : public Passive {
 public:
  static constexpr int TIER = 5;
  static constexpr int WEIGHT = 30;

  std::string get_description() override {
    return tr("trinket.passive.research_notes", Dict{{"rarity", Glossary::get_rarity_text(TIER)}});
  }
  void on_calculate_shop_weights(Dict& weights, RunAccess&, bool) override { add_tier_weight(weights, TIER, WEIGHT); }
};

class WingedFossil : public Passive {
 public:
  double amount = 0.25;
  std::string type_id = "flying";

  static constexpr std::array<int, 6> MULTIPLIERS = {Stat::DAMAGE_MULTIPLIER, Stat::SHIELD_MULTIPLIER,
                                                     Stat::SHOCK_MULTIPLIER,  Stat::HEAL_MULTIPLIER,
                                                     Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER};

  std::string get_description() override {
    // Adding 0.5 before the cast rounds to the nearest whole percent. 0.25 gives 25.5 and so 25,
    // and a fraction such as 0.29, whose product falls just below 29, is not cut to 28.
    return tr("trinket.passive.typed_all_stats",
              Dict{{"percent", "+" + std::to_string(static_cast<int>(amount * 100.0 + 0.5)) + "%"},
                   {"type", type_text(type_id)},
                   {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)},
                   {"multicast", Stat::get_colored_stat_name(Stat::CAST_CT)}});
  }
  bool meets_requirements(RunAccess& run_data) override { return owns_type(run_data, type_id); }
  Task<void> on_equip(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) buff(*m);
    co_return;
  }
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess&) override { buff(monster); }
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : board(run_data)) m->remove_ongoing_buffs_from_source(this);
  }

 private:
  // Both on_equip and apply_ongoing_modifiers come through here, so the type test holds on either
  // path. A creature that passes gets six ongoing buffs of 0.25, all with this as their source, so
  // cleanup takes them off in one call.
  void buff(MonsterInstance& monster) {
    if (!monster.has_type(type_id)) return;
    for (int stat : MULTIPLIERS) monster.add_ongoing_buff(this, stat, amount);
  }
};

}  // namespace

KELVARI_REGISTER_PASSIVE(FakeDiamond, "fake_diamond_passive");
KELVARI_REGISTER_PASSIVE(Kaleidoscope, "kaleidoscope_passive");
KELVARI_REGISTER_PASSIVE(Meteorite, "meteorite_passive");
KELVARI_REGISTER_PASSIVE(MysteriousGem, "mysterious_gem_passive");
KELVARI_REGISTER_PASSIVE(RainbowBerry, "rainbow_berry_passive");
KELVARI_REGISTER_PASSIVE(ResearchNotes, "research_notes_passive");
KELVARI_REGISTER_PASSIVE(WingedFossil, "winged_fossil_passive");

}  // namespace kelvari
