/*
 * Sums the damage of the zone's allies on each ongoing update and adds a level-dependent share of
 * it to its owner as one buff. Cleanup removes that buff by its source, this ability object, so
 * the update must keep adding it under the same source. Units of its own species are left out of
 * both the sum and the highlights.
 */
#include "game/scripts/species/set_harune/t5_sproutquill/quillustrous_ability.h"

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/set_harune/harune_tier5_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// A unit without a source monster or species data counts as not quillustrous, so its damage is
// still summed.
bool is_quillustrous(OngoingUnit& unit) {
  const MonsterInstance* m = get_source_monster(unit);
  return m && m->data && m->data->id == QuillustrousAbility::SPECIES_ID;
}

}  // namespace

std::string QuillustrousAbility::get_description(const MonsterInstance& monster) {
  return species::describe(ongoing_text(), "monster.ability.copy_ally_stats",
                           {{"stat", species::stat_name(Stat::DAMAGE)},
                            {"percent", harune::percent_text(amount_for_level(mult_per_level, monster.level))},
                            {"monster", species::species_name(SPECIES_ID)}}) +
         harune::restriction_line(SPECIES_ID);
}

SynergyIndices QuillustrousAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                             const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance& m) { return !(m.data && m.data->id == SPECIES_ID); });
}

void QuillustrousAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

void QuillustrousAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  double total = 0.0;
  for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units)) {
    // Skipping the whole species, not just the owner, keeps two of them from feeding on each
    // other's bonus.
    if (!ally || ally == &me || is_quillustrous(*ally)) continue;
    total += absorbed_amount(me, ally, Stat::DAMAGE, ally->get_stat(Stat::DAMAGE));
  }
  // Absorbed amounts of 40 and 60 at a factor of 0.5 add 50 damage.
  if (total > 0.0) me.add_ongoing_buff(this, Stat::DAMAGE, total * amount_for_level(mult_per_level, me.get_level()));
}

KELVARI_REGISTER_ABILITY(QuillustrousAbility, "quillustrous_ability");

}  // namespace kelvari
