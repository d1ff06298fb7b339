/*
 * Sums one statistic over the allies in the zone and gives the total, scaled by level, back to the
 * unit as a single ongoing buff. The highlights apply the same species exclusion as the update,
 * through their own check on MonsterInstance. The factor comes from mult_per_level, which a
 * derived class can replace in its constructor to change both the effect and the described
 * percentage.
 */
#include "game/scripts/species/set_starter/t5_gaiadrasil/gaiadrasil_ability.h"

#include "engine/core/numbers.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_reads.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

namespace {

constexpr std::string_view OWN_ID = "gaiadrasil";

// A missing monster or data record counts as a different species, so such an ally still feeds the
// sum.
bool same_species(MonsterInstance* m) { return m && m->data && m->data->id == OWN_ID; }

}  // namespace

std::string GaiadrasilAbility::get_description(const MonsterInstance& monster) {
  // The factor is shown as a percentage: 1.0 becomes 100 and 10 becomes 1000. Rounding to a whole
  // number keeps floating-point residue out of the text.
  const Dict args{{"stat", species::stat_name(buff_stat)},
                  {"percent", fmt_percent(round_to_int(amount_for_level(mult_per_level, monster.level) * 100.0))},
                  {"monster", species::species_name(OWN_ID)}};
  return species::join_lines({species::describe(ongoing_text(), "monster.ability.copy_adjacent_stats", args),
                              species::describe("", "monster.ability.target_restrict", args)});
}

SynergyIndices GaiadrasilAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                           const std::string& my_zone, int my_slot_index) {
  // Only adjacent team members are named: nothing is "soft".
  SynergyIndices out =
      species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                [](const MonsterInstance& m) { return !(m.data && m.data->id == OWN_ID); });
  out.soft.clear();
  return out;
}

void GaiadrasilAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  // Asked once: nothing in the loop changes the tree's own statistics.
  const bool reaches_all = has_global_targeting(me);
  double sum = 0;
  for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units)) {
    if (!ally || ally == &me || same_species(ally->get_monster())) continue;
    // Global targeting lifts only the adjacency test; the unit itself and its own species stay
    // excluded by the line above.
    if (!reaches_all && !utils::is_adjacent(me.get_slot_index(), ally->get_slot_index())) continue;
    sum += absorbed_amount(me, ally, buff_stat, ally->get_stat(buff_stat));
  }
  // One buff is added after the loop, not one per ally. Absorbed amounts of 10 and 15 at level 4
  // give 25 * 10 = 250; a total of zero or less adds nothing.
  if (sum > 0) me.add_ongoing_buff(this, buff_stat, sum * amount_for_level(mult_per_level, me.get_level()));
}

// Its ongoing pass reads who stands where and its neighbours' statistics.
KELVARI_ONGOING_READS_STATISTICS(GaiadrasilAbility);
KELVARI_REGISTER_ABILITY(GaiadrasilAbility, "gaiadrasil_ability");

}  // namespace kelvari
