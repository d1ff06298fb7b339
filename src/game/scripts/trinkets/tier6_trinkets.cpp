// The tier-6 (mythic) trinkets.

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/scripts/trinkets/common_passives.h"

namespace kelvari {
namespace {

using namespace trinket_kit;

// Implements the tier-6 trinkets as passives that act through hooks: battle start, victory, equip,
// level-up, shop spawn and trinket gain. The passives themselves hold little more than tuning
// values and ids; their results are written to the run, the monsters or the battle units passed
// in. Descriptions read the same constants as the effects where they quote a number, so both
// change together. The classes are local to this file, and the registrations at the end make them
// reachable by string id.
constexpr std::array<int, 6> OUTPUT_MULTIPLIERS = {Stat::DAMAGE_MULTIPLIER, Stat::SHIELD_MULTIPLIER,
                                                   Stat::SHOCK_MULTIPLIER,  Stat::HEAL_MULTIPLIER,
                                                   Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER};

// Compares addresses, not contents: run_data must be the very object the battle holds for team 0,
// and any other run counts as team 1.
int team_of(const RunAccess& run_data, const BattleAccess& sim) { return &sim.run_of(0) == &run_data ? 0 : 1; }

// Every unit of the team hits as hard as the crowned one. The override takes
// the place of base and permanent damage, so ongoing damage and battle
// modifiers still count on top.
class AlphasCrown : public Passive {
 public:
  static constexpr int ALPHA_SLOT = 4;

  std::string get_description() override {
    return trigger(Term::BATTLE_START) +
           tr("trinket.passive.alphas_crown", Dict{{"damage", Stat::get_colored_stat_name(Stat::DAMAGE)}});
  }
  // Works in two passes because the unit in slot 4 may come after its teammates in the list: first
  // the team is gathered and the alpha found, then the overrides are set. With nobody in slot 4 no
  // unit changes.
  void on_battle_start(RunAccess& run_data, BattleAccess& sim) override {
    if (!sim.is_set_up()) return;
    const int team = team_of(run_data, sim);
    std::vector<BattleUnitRef> units;
    BattleUnitRef alpha;
    for (const BattleUnitRef& unit : sim.units()) {
      if (!unit || unit->team_id != team) continue;
      units.push_back(unit);
      if (unit->slot_index == ALPHA_SLOT) alpha = unit;
    }
    if (!alpha) return;
    // Read once before any override is set, since the alpha is in the list too and gets an
    // override of its own.
    const double target = alpha->get_stat(Stat::DAMAGE);
    for (const BattleUnitRef& unit : units) {
      const double mult = unit->get_stat(Stat::DAMAGE_MULTIPLIER);
      // Divides out the unit's own multiplier; the next line then takes off the modifiers it
      // already has, so neither counts twice. For a target of 300, a multiplier of 0.5 and
      // modifiers of 20, the bar is 200 and the override 180, and (180 + 20) * 1.5 gives 300
      // again. The 0.01 floor keeps the divisor positive when the multiplier is -1 or lower.
      const double bar = target / std::max(0.01, 1.0 + mult);
      unit->set_base_stat_override(Stat::DAMAGE, bar - unit->get_modifier_total(Stat::DAMAGE));
    }
  }
  Dict get_board_marker() override { return Dict{{"marker", "crown"}, {"slots", Dict::array({ALPHA_SLOT})}}; }
};

// Only sets parameters; applying the buff is left to BuffTeamPassive.
class Excalibur : public BuffTeamPassive {
 public:
  Excalibur() {
    buff_amount = 350.0;
    buff_stat = Stat::DAMAGE;
    target_type_id = "";
  }
};

class HolyGrail : public Passive {
 public:
  static constexpr int GOLD = 100;

  std::string get_description() override {
    return trigger(Term::VICTORY) +
           tr("trinket.passive.gold_on_victory", Dict{{"gold_gain", Glossary::gold_text(GOLD)}});
  }
  void on_battle_win(RunAccess& run_data) override { add_gold(run_data, GOLD); }
};

class MasterCrown : public Passive {
 public:
  static constexpr int SLOT = 4;
  double amount = 0.8;

  std::string get_description() override {
    // The cast truncates, so the tiny addend keeps a product that lands just under a whole number,
    // such as 28.999999999999996 for 0.29, from showing one percent too low.
    return tr("trinket.passive.master_crown",
              Dict{{"percent", "+" + std::to_string(static_cast<int>(amount * 100.0 + 1e-9)) + "%"},
                   {"cooldown", Stat::get_colored_stat_name(Stat::COOLDOWN)},
                   {"multicast", Stat::get_colored_stat_name(Stat::CAST_CT)}});
  }
  Task<void> on_equip(RunAccess& run_data) override {
    if (MonsterRef m = at_team_slot(run_data, SLOT)) buff(*m);
    co_return;
  }
  // Matches by identity, so only the creature now in the slot is buffed; an empty slot yields
  // null, which equals no monster.
  void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data) override {
    if (at_team_slot(run_data, SLOT).get() == &monster) buff(monster);
  }
  // Sweeps the whole row rather than the slot alone, because the buffed creature may have moved
  // since. Passing this as the source leaves buffs from other sources in place.
  void cleanup(RunAccess& run_data) override {
    for (const MonsterRef& m : team_row(run_data)) m->remove_ongoing_buffs_from_source(this);
  }
  Dict get_board_marker() override { return Dict{{"marker", "crown"}, {"slots", Dict::array({SLOT})}}; }

 private:
  void buff(MonsterInstance& monster) {
    for (int stat : OUTPUT_MULTIPLIERS) monster.add_ongoing_buff(this, stat, amount);
  }
};

// A creature that reaches level 3 goes straight on to 4. The second raise is
// no level-up of its own: the hooks have already heard this one.
class MegaUpgradeDisc : public Passive {
 public:
  std::string trinket_id = "mega_upgrade_disc";
  static constexpr int FROM_LEVEL = 3;
  static constexpr int TO_LEVEL = 4;

  std::string get_description() override { return tr("trinket.passive.mega_upgrade_disc"); }
  void on_monster_level_up(MonsterInstance& monster, RunAccess& run_data, bool) override {
    // A creature that cannot reach level 4 returns here, before the disc is marked used. The raise
    // to 4 cannot trigger this again, as the level is then no longer 3.
    if (monster.level != FROM_LEVEL || monster.get_max_level() < TO_LEVEL) return;
    const std::string id = trinket_id;  // spending tears this instance down
    monster.level_up(TO_LEVEL);
    run_data.mark_trinket_used(id);
  }
};

// Queues one mythical species per incense held; the shop places them at its
// next full roll and spends an incense for each. The pick follows the run's
// sequence, so a reload queues the same species.
class MysticIncense : public Passive {
 public:
  std::string trinket_id = "mystic_incense";
  static constexpr int TIER = 6;

  std::string get_description() override {
    return tr("trinket.passive.mystic_incense", Dict{{"rarity", Glossary::get_rarity_text(TIER)}});
  }
  // Adds at most one species per call, and none once the queue is as long as the number of copies
  // held: with two held and one queued, one more is added.
  Task<void> on_equip(RunAccess& run_data) override {
    const std::string key(run_keys::MYSTIC_INCENSE_SPECIES_QUEUE);
    Dict queue = dict_array(run_data.blackboard, key);
    if (static_cast<int>(queue.size()) >= held_copies(run_data, trinket_id)) co_return;
    std::vector<SpeciesRef> pool = run_data.get_species_pool(TIER);
    const std::vector<std::string> maxed = run_data.get_maxed_species_ids();
    std::vector<SpeciesRef> fresh = pool;
    // Maxed species are left out of the pick, unless that would leave nothing; then the full tier
    // pool is used.
    std::erase_if(fresh,
                  [&](const SpeciesRef& s) { return std::find(maxed.begin(), maxed.end(), s->id) != maxed.end(); });
    if (!fresh.empty()) pool = std::move(fresh);
    if (pool.empty()) co_return;
    // Drawn only after the early exits, so an equip that queues nothing does not advance the run's
    // sequence.
    Pcg32 rng = run_data.next_run_rng();
    queue.push_back(pool[rng.randi() % pool.size()]->id);
    run_data.blackboard[key] = std::move(queue);
    co_return;
  }
};

class RainbowPearl : public Passive {
 public:
  std::string get_description() override {
    return tr("trinket.passive.rainbow_pearl", Dict{{"shiny", Glossary::get_shiny_text()}});
  }
  // Species without shiny data are left as they are.
  void on_shop_monster_spawned(MonsterInstance& monster, RunAccess&) override {
    if (!monster.is_shiny && monster.data && monster.data->shiny_data) monster.set_shiny(true);
  }
};

// A copier that is never spent.
class UltraDuplicator : public Passive {
 public:
  std::string trinket_id = "ultra_duplicator";
  int copy_ct = 1;

  std::string get_description() override {
    return tr("trinket.passive.ultra_duplicator", Dict{{"trinket", Glossary::get_term(Term::TRINKET)}});
  }
  int on_get_trinket_copy_count(int) override { return copy_ct; }
  bool meets_requirements(RunAccess& run_data) override { return run_data.get_next_trinket_copy_total(0) <= 1; }
  void on_trinket_gained(const std::string& new_trinket_id, RunAccess& run_data, bool from_gift,
                         bool is_player_grant) override {
    // Only gains flagged as gifts are copied here. The copy count is read before the loop, so the
    // number of rounds is fixed before add_trinket runs.
    if (!from_gift || !run_data.is_trinket_duplicable(new_trinket_id)) return;
    const int copies = copy_ct;
    for (int i = 0; i < copies; ++i) run_data.add_trinket(new_trinket_id, false, false, is_player_grant);
  }
};

}  // namespace

KELVARI_REGISTER_PASSIVE(AlphasCrown, "alphas_crown_passive");
KELVARI_REGISTER_PASSIVE(Excalibur, "excalibur_passive");
KELVARI_REGISTER_PASSIVE(HolyGrail, "holy_grail_passive");
KELVARI_REGISTER_PASSIVE(MasterCrown, "master_crown_passive");
KELVARI_REGISTER_PASSIVE(MegaUpgradeDisc, "mega_upgrade_disc_passive");
KELVARI_REGISTER_PASSIVE(MysticIncense, "mystic_incense_passive");
KELVARI_REGISTER_PASSIVE(RainbowPearl, "rainbow_pearl_passive");
KELVARI_REGISTER_PASSIVE(UltraDuplicator, "ultra_duplicator_passive");

}  // namespace kelvari
