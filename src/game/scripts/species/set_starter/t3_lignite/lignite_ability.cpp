/*
 * Converts the creature's BURN into an ongoing DAMAGE buff and takes it away again on cleanup. The
 * ability object itself is the buff's source tag, which is how the cleanup finds what the update
 * added. The description reads the same per-level table as the buff, so a subclass that swaps the
 * table changes both.
 */
#include "game/scripts/species/set_starter/t3_lignite/lignite_ability.h"

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_reads.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string LigniteAbility::get_description(const MonsterInstance& monster) {
  return species::describe(ongoing_text(), "monster.ability.stat_convert",
                           {{"stat1", species::stat_name(Stat::DAMAGE)},
                            {"stat2", species::stat_name(Stat::BURN)},
                            {"multiplier", format_real_short(amount_for_level(MULT_PER_LEVEL, monster.level))}});
}

void LigniteAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  const double burn = me.get_stat(Stat::BURN);
  // With the multiplier at 24, a burn of 3 gives 72 damage; at zero burn no buff is added.
  if (burn > 0) me.add_ongoing_buff(this, Stat::DAMAGE, burn * amount_for_level(MULT_PER_LEVEL, me.get_level()));
}

void LigniteAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

// Its ongoing pass reads its own burn and level.
KELVARI_ONGOING_READS_STATISTICS(LigniteAbility);
KELVARI_REGISTER_ABILITY(LigniteAbility, "lignite_ability");

}  // namespace kelvari
