/*
 * Measures trinket progress as the run's running total minus a baseline stored in the creature's
 * blackboard, and evolves the creature when the difference reaches the threshold. Joining hooks
 * record the baseline, while shop, trinket and post-battle hooks go through one shared attempt.
 * The battle hook makes the same check but evolves the unit inside the battle instead.
 */
#include "game/scripts/species/set_harune/t1_kindlepot/kindlepot_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int KindlepotAbility::collected(const MonsterInstance& monster, const RunAccess* run) {
  if (!run || !monster.blackboard.contains(BASELINE_KEY)) return 0;
  // With a baseline of 7 and a run total of 11, 4 are collected and 1 is still needed; a total of
  // 12 reaches the threshold.
  const int64_t gained = run->trinkets_gained_total() - species::counter(monster.blackboard, BASELINE_KEY);
  return gained > 0 ? static_cast<int>(gained > INT32_MAX ? INT32_MAX : gained) : 0;
}

void KindlepotAbility::take_baseline(MonsterInstance& me, const RunAccess& run) {
  // Several hooks may call this for one creature, so only the first call writes; overwriting would
  // throw away progress already made.
  if (!me.blackboard.contains(BASELINE_KEY))
    me.blackboard[BASELINE_KEY] = static_cast<int64_t>(run.trinkets_gained_total());
}

bool KindlepotAbility::attempt(MonsterInstance& me, const RunAccess& run) {
  if (collected(me, &run) < TRINKET_THRESHOLD) return false;
  // The result is false when evolution is refused, and the counter stays as it is, so a later hook
  // can try again.
  return harune::evolve_unless_held(me, run, EVOLUTION_TARGET_ID);
}

std::string KindlepotAbility::get_description(const MonsterInstance& monster) {
  const RunAccess* run = harune::describing_run(monster, &_battle);
  return harune::counter_evolution_text(run, EVOLUTION_TARGET_ID, "monster.ability.kindlepot",
                                        {{"count", TRINKET_THRESHOLD}, {"trinkets", species::term(Term::TRINKETS)}},
                                        TRINKET_THRESHOLD - collected(monster, run));
}

void KindlepotAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void KindlepotAbility::on_battle_trinket_gained(BattleAccess& sim, BattleUnit& unit) {
  // The team id has to be 0 or 1 before it is used to look up a run, and progress lives on the
  // source monster, so a unit without one can't be measured.
  if (unit.is_dead() || !unit.source_monster || unit.team_id < 0 || unit.team_id > 1) return;
  if (collected(*unit.source_monster, &sim.run_of(unit.team_id)) < TRINKET_THRESHOLD) return;
  harune::evolve_in_battle(sim, unit, EVOLUTION_TARGET_ID);
}

void KindlepotAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) {
  // Covers a creature that reached the shop without a baseline: it starts from the current total,
  // so the attempt below finds 0 collected.
  take_baseline(me, run_data);
  attempt(me, run_data);
}

void KindlepotAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  // The hook also reports purchases of other creatures, which must not set this one's baseline.
  if (&bought_monster != &me) return;
  if (const RunAccess* live = harune::live_run()) take_baseline(me, *live);
}

void KindlepotAbility::on_transformed_into(MonsterInstance& me, RunAccess& run_data) { take_baseline(me, run_data); }

void KindlepotAbility::on_acquired(MonsterInstance& me, RunAccess& run_data) { take_baseline(me, run_data); }

void KindlepotAbility::on_trinket_gained(MonsterInstance& me, RunAccess& run_data, const std::string&) {
  attempt(me, run_data);
}

void KindlepotAbility::on_post_battle(MonsterInstance& me, RunAccess& run_data) { attempt(me, run_data); }

KELVARI_REGISTER_ABILITY(KindlepotAbility, "kindlepot_ability");

}  // namespace kelvari
