/*
 * Uses two round numbers on the creature's blackboard, one for its arrival and one for its last
 * blessing, to decide whether the offers on the shelf get their buff. The bought, acquired and
 * transformed hooks all end in mark_arrival, and on_shop_ready does nothing when either number
 * equals the current round. The arrival mark therefore has to be written before the shop hook runs
 * in that round.
 */
#include "game/scripts/species/set_harune/t2_blessom/blessom_ability.h"

#include <variant>

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string BlessomAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.blessom",
                           {{"stat_mod", species::stat_mod(buff_stat, buff_per_level, monster.level)}});
}

void BlessomAbility::mark_arrival(MonsterInstance& me, const RunAccess& run_data) {
  me.blackboard[ARRIVED_ROUND_KEY] = static_cast<int64_t>(run_data.current_round);
}

void BlessomAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  // Another creature's purchase must not renew this one's arrival mark, or it would lose its
  // blessing for that round.
  if (&bought_monster != &me) return;
  if (const RunAccess* live = harune::live_run()) mark_arrival(me, *live);
}

void BlessomAbility::on_acquired(MonsterInstance& me, RunAccess& run_data) { mark_arrival(me, run_data); }

void BlessomAbility::on_transformed_into(MonsterInstance& me, RunAccess& run_data) { mark_arrival(me, run_data); }

void BlessomAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) {
  const int64_t round = run_data.current_round;
  if (species::counter(me.blackboard, LAST_ROUND_KEY, -1) == round) return;
  if (species::counter(me.blackboard, ARRIVED_ROUND_KEY, -1) == round) return;
  // Written before the shelf is walked, so the round counts as used even when no slot holds a
  // creature.
  me.blackboard[LAST_ROUND_KEY] = round;
  const double amount = amount_for_level(buff_per_level, me.level);
  for (const ShelfContent& slot : run_data.shop_content)
    if (const MonsterRef* offer = std::get_if<MonsterRef>(&slot); offer && *offer)
      run_data.add_shop_instance_perm_buff(**offer, BUFF_STAT_KEY, amount);
}

KELVARI_REGISTER_ABILITY(BlessomAbility, "blessom_ability");

}  // namespace kelvari
