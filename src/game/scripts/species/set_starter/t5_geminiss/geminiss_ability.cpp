/*
 * Raises the output multiplier of buff_stat on adjacent allies that already have some of that
 * statistic. The text, the highlights and the cast all take the statistic from the same field, and
 * the text and the cast share percent_per_level, so a derived class needs to change only the
 * table.
 */
#include "game/scripts/species/set_starter/t5_geminiss/geminiss_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

std::string BuffStatPercentAbility::get_description(const MonsterInstance& monster) {
  const std::string percent =
      "+" + fmt_percent(round_to_int(amount_for_level(percent_per_level, monster.level) * 100.0));
  return species::describe(
      on_cast_text(), "monster.ability.adjacent_percent_buff_temp",
      {{"percent", Glossary::colored(Stat::color(buff_stat), percent)}, {"stat", species::stat_name(buff_stat)}});
}

SynergyIndices BuffStatPercentAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                                const std::string& my_zone, int my_slot_index) {
  const StatKey stat = buff_stat;
  // Highlights test the statistic on the creature, while on_cast tests it on the battle unit, so
  // the two can differ once a battle has changed it.
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                   [stat](const MonsterInstance& m) { return m.get_stat(stat) > 0; });
}

void BuffStatPercentAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  if (unit.is_dead() || unit.is_silenced()) return;
  const int multiplier = Stat::output_multiplier_of(buff_stat);
  // A negative result means the statistic has no multiplier to raise, so the cast ends before it
  // is used as a modifier key.
  if (multiplier < 0) return;
  const double amount = amount_for_level(percent_per_level, unit.level());
  // A neighbour at zero is skipped. The amount is a fraction, so 0.5 at level 1 is the gain
  // described as +50%.
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (ally && ally != &unit && ally->get_stat(buff_stat) > 0) ally->add_modifier(multiplier, amount, &unit);
}

KELVARI_REGISTER_ABILITY(BuffStatPercentAbility, "geminiss_ability");

}  // namespace kelvari
