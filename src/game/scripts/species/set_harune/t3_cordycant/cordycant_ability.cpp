#include "game/scripts/species/set_harune/t3_cordycant/cordycant_ability.h"

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string CordycantAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_bought_text(), "monster.ability.cordycant",
                           {{"type", species::type_name(GRANTED_TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::POISON, get_grant_amount(monster.level))}});
}

int CordycantAbility::get_counter_value(const MonsterInstance& monster, RunAccess*) {
  return static_cast<int>(round_to_int(monster.get_pending_buy_stat(GATE_TYPE_ID, STAT_KEY)));
}

void CordycantAbility::on_bought(MonsterInstance& me, RunAccess&) {
  // Stats before types: the order a saved charge reads back in, so the
  // creature saves the same before and after a reload.
  me.arm_pending_buy_buff(GATE_TYPE_ID, STAT_KEY, get_grant_amount(me.level));
  me.arm_pending_buy_type(GATE_TYPE_ID, GRANTED_TYPE_ID);
}

KELVARI_REGISTER_ABILITY(CordycantAbility, "cordycant_ability");

}  // namespace kelvari
