/*
 * The speed gain is worked out afresh on each ongoing pass from the current positions and is never
 * stored as a permanent buff. The highlight uses the same adjacency and tier conditions, so it
 * marks the creatures that would work faster.
 */
#include "game/scripts/species/set_starter/t3_formiqueen/formiqueen_ability.h"

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_reads.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

std::string FormiqueenAbility::get_description(const MonsterInstance& monster) {
  const double amount = amount_for_level(cd_speed_per_level, monster.level);
  // The table holds fractions: 0.25 becomes "+25%" and 2.25 becomes "+225%". Rounding keeps a
  // product that lands just under a whole number from showing one percent too little.
  const std::string percent = "+" + fmt_int(round_to_int(amount * 100.0)) + "%";
  return species::describe(ongoing_text(), "monster.ability.formiqueen",
                           {{"rarity", species::rarity(WORKER_TIER)},
                            {"percent", Glossary::colored(Stat::color(Stat::COOLDOWN_SPEED), percent)},
                            {"cooldown", species::stat_name(Stat::COOLDOWN_SPEED)}});
}

SynergyIndices FormiqueenAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                           const std::string& my_zone, int my_slot_index) {
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
                                   [](const MonsterInstance& m) { return species::is_of_tier(m, WORKER_TIER); });
}

void FormiqueenAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  // The queen's level sets the gain; the level of the worker plays no part.
  const double amount = amount_for_level(cd_speed_per_level, me.get_level());
  for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units)) {
    // The queen is skipped explicitly, so she gets no speed from herself even if her own tier were
    // to match.
    if (!ally || ally == &me || !is_adjacent(me, *ally)) continue;
    const MonsterInstance* creature = ally->get_monster();
    // The creature pointer is tested first, since the tier check needs a real creature to look at.
    // The buff is filed with this ability as its source.
    if (creature && species::is_of_tier(*creature, WORKER_TIER))
      ally->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, amount);
  }
}

// Its ongoing pass reads only who stands where, so a battle may skip reruns.
KELVARI_ONGOING_READS_BOARD_SHAPE(FormiqueenAbility);
KELVARI_REGISTER_ABILITY(FormiqueenAbility, "formiqueen_ability");

}  // namespace kelvari
