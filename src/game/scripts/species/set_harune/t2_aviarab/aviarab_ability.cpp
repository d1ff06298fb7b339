/*
 * Stores a pending cast bonus on the creature when it is bought and reports the stored amount as
 * its counter. Arming and reading must use the same type and stat pair, or the badge would not
 * reflect the charge.
 */
#include "game/scripts/species/set_harune/t2_aviarab/aviarab_ability.h"

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string AviarabAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_bought_text(), "monster.ability.aviarab",
                           {{"type", species::type_name(GATE_TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::CAST_CT, cast_ct_per_level, monster.level)}});
}

int AviarabAbility::get_counter_value(const MonsterInstance& monster, RunAccess*) {
  const int64_t armed = round_to_int(monster.get_pending_buy_stat(GATE_TYPE_ID, STAT_KEY));
  // The rounded value is 64-bit, so it is held to the int range before the cast.
  return static_cast<int>(armed > INT32_MAX ? INT32_MAX : (armed < INT32_MIN ? INT32_MIN : armed));
}

void AviarabAbility::on_bought(MonsterInstance& me, RunAccess&) {
  me.arm_pending_buy_buff(GATE_TYPE_ID, STAT_KEY, amount_for_level(cast_ct_per_level, me.level));
}

KELVARI_REGISTER_ABILITY(AviarabAbility, "aviarab_ability");

}  // namespace kelvari
