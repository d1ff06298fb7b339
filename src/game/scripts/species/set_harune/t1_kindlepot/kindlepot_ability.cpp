#include "game/scripts/species/set_harune/t1_kindlepot/kindlepot_ability.h"

#include "game/battle/battle_simulation.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int KindlepotAbility::collected(const MonsterInstance& monster, const RunData* run) {
  if (!run || !monster.blackboard.contains(BASELINE_KEY)) return 0;
  const int64_t gained = run->trinkets().gained_total - species::counter(monster.blackboard, BASELINE_KEY);
  return gained > 0 ? static_cast<int>(gained > INT32_MAX ? INT32_MAX : gained) : 0;
}

void KindlepotAbility::take_baseline(MonsterInstance& me, const RunData& run) {
  if (!me.blackboard.contains(BASELINE_KEY))
    me.blackboard[BASELINE_KEY] = static_cast<int64_t>(run.trinkets().gained_total);
}

bool KindlepotAbility::attempt(MonsterInstance& me, const RunData& run) {
  if (collected(me, &run) < TRINKET_THRESHOLD) return false;
  return harune::evolve_unless_held(me, run, EVOLUTION_TARGET_ID);
}

std::string KindlepotAbility::get_description(const MonsterInstance& monster) {
  const RunData* run = harune::describing_run(monster, &_battle);
  return harune::counter_evolution_text(run, EVOLUTION_TARGET_ID, "monster.ability.kindlepot",
                                        {{"count", TRINKET_THRESHOLD}, {"trinkets", species::term(Term::TRINKETS)}},
                                        TRINKET_THRESHOLD - collected(monster, run));
}

void KindlepotAbility::on_battle_initialized(BattleSimulation& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void KindlepotAbility::on_battle_trinket_gained(BattleSimulation& sim, BattleUnit& unit) {
  if (unit.is_dead() || !unit.source_monster || unit.team_id < 0 || unit.team_id > 1) return;
  if (collected(*unit.source_monster, &sim.run_of(unit.team_id)) < TRINKET_THRESHOLD) return;
  harune::evolve_in_battle(sim, unit, EVOLUTION_TARGET_ID);
}

void KindlepotAbility::on_shop_ready(MonsterInstance& me, RunData& run_data) {
  take_baseline(me, run_data);
  attempt(me, run_data);
}

void KindlepotAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  if (&bought_monster != &me) return;
  if (const RunData* live = harune::live_run()) take_baseline(me, *live);
}

void KindlepotAbility::on_transformed_into(MonsterInstance& me, RunData& run_data) { take_baseline(me, run_data); }

void KindlepotAbility::on_acquired(MonsterInstance& me, RunData& run_data) { take_baseline(me, run_data); }

void KindlepotAbility::on_trinket_gained(MonsterInstance& me, RunData& run_data, const std::string&) {
  attempt(me, run_data);
}

void KindlepotAbility::on_post_battle(MonsterInstance& me, RunData& run_data) { attempt(me, run_data); }

KELVARI_REGISTER_ABILITY(KindlepotAbility, "kindlepot_ability");

}  // namespace kelvari
