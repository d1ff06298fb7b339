/*
 * Counts burning casts on the monster's blackboard and evolves it once the count reaches the
 * threshold. The count is kept there and not in this object, so the hooks outside battle can read
 * what the battle hook added. on_monster_casted raises it and asks for the evolution in battle;
 * attempt reads it again for the lasting change.
 */
#include "game/scripts/species/set_harune/t4_emberpaw/emberpaw_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

// Stops at the first match, so a cast with three burn effects still counts as one.
bool EmberpawAbility::burned(const EffectsSummary& effects_summary) {
  for (const CastEffect& e : effects_summary)
    if (e.type == "burn") return true;
  return false;
}

std::string EmberpawAbility::get_description(const MonsterInstance& monster) {
  // At 17 counted casts 3 remain; past 20 the result turns negative and is shown as 0.
  const int64_t remaining = BURN_THRESHOLD - species::counter(monster.blackboard, COUNT_KEY);
  return harune::counter_evolution_text(harune::describing_run(monster, &_battle), EVOLUTION_TARGET_ID,
                                        "monster.ability.emberpaw",
                                        {{"burn", species::keyword_name("burn")}, {"count", BURN_THRESHOLD}},
                                        remaining < 0 ? 0 : static_cast<int>(remaining));
}

// get_description receives no battle, so this one is remembered for describing_run.
void EmberpawAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void EmberpawAbility::on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                                        const EffectsSummary& effects_summary) {
  if (source_unit.team_id != me.team_id || !burned(effects_summary) || !me.source_monster) return;
  const int64_t count = species::add_to_counter(me.source_monster->blackboard, COUNT_KEY, 1);
  // Compares with >= so that a count already past the threshold still asks for the evolution.
  if (count >= BURN_THRESHOLD) harune::evolve_in_battle(sim, me, EVOLUTION_TARGET_ID);
}

void EmberpawAbility::attempt(MonsterInstance& me, const RunAccess& run) {
  if (species::counter(me.blackboard, COUNT_KEY) < BURN_THRESHOLD) return;
  harune::evolve_unless_held(me, run, EVOLUTION_TARGET_ID);
}

void EmberpawAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) { attempt(me, run_data); }

void EmberpawAbility::on_post_battle(MonsterInstance& me, RunAccess& run_data) { attempt(me, run_data); }

KELVARI_REGISTER_ABILITY(EmberpawAbility, "emberpaw_ability");

}  // namespace kelvari
