/*
 * Adds up the SHIELD of eligible neighbours once, when the battle starts, and gives the unit a
 * scaled modifier from the total. The description and the battle hook share one multiplier table,
 * while the synergy highlight applies its own filter to creatures in the run.
 */
#include "game/scripts/species/set_starter/t4_aegistruct/aegistruct_ability.h"

#include <cmath>

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

namespace {

// A null species reference gives false, so a creature without data is not treated as an
// aegistruct.
bool is_aegistruct(const SpeciesRef& species) { return species && species->id == AegistructAbility::SPECIES_ID; }

}  // namespace

std::string AegistructAbility::multiplier_text(double factor) {
  if (factor == 1.0) return "";
  // Whole factors lose their decimals: 12.0 gives "12x " and 2.4 gives "2.4x ".
  if (factor == std::floor(factor)) return fmt_int(static_cast<int64_t>(factor)) + "x ";
  return format("%.1f", factor) + "x ";
}

std::string AegistructAbility::get_description(const MonsterInstance& monster) {
  const Dict args{{"stat", species::stat_name(Stat::SHIELD)},
                  {"multiplier", multiplier_text(amount_for_level(shield_mult_per_level, monster.level))},
                  {"monster", species::species_name(SPECIES_ID)}};
  return species::join_lines({species::describe(on_battle_start_text(), "monster.ability.absorb_adjacent_stats", args),
                              species::describe("", "monster.ability.target_restrict", args)});
}

SynergyIndices AegistructAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                           const std::string& my_zone, int my_slot_index) {
  return species::synergy_matching(
      me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
      [](const MonsterInstance& m) { return !is_aegistruct(m.data) && m.get_stat(Stat::SHIELD) > 0; });
}

void AegistructAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  double sum = 0.0;
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT)) {
    // The id comparison also skips neighbours of the unit's own species, whatever that species is,
    // and applies only when both sides have data.
    if (ally == &unit || is_aegistruct(ally->data()) ||
        (unit.data() && ally->data() && ally->data()->id == unit.data()->id))
      continue;
    sum += absorbed_amount(unit, ally, Stat::SHIELD, ally->get_stat(Stat::SHIELD));
  }
  // The modifier is added after the loop, so the unit's own shield stays unchanged while
  // neighbours are read. A total of 50 at factor 2 adds 100.
  if (sum > 0)
    unit.add_modifier(Stat::SHIELD, sum * amount_for_level(shield_mult_per_level, unit.level()), &unit, VISUAL_DELAY);
}

KELVARI_REGISTER_ABILITY(AegistructAbility, "aegistruct_ability");

}  // namespace kelvari
