/*
 * Raises the creature's sell value once per round when the shop is ready, as long as it stands on
 * the team. Two round numbers on its blackboard decide this: the last round handled and the round
 * it arrived. Buying, acquiring and transforming all record the arrival, so the first gain comes
 * in a later round.
 */
#include "game/scripts/species/set_common/t2_gildshell/gildshell_ability.h"

#include <algorithm>

#include "engine/core/services.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string GildshellAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
      "", "monster.ability.gildshell",
      {{"stat_mod", species::stat_mod(Stat::BONUS_SELL_VALUE, value_gain_per_level, monster.level)}});
}

void GildshellAbility::mark_arrival(MonsterInstance& me, int round) {
  me.blackboard[std::string(ARRIVED_ROUND_KEY)] = round;
}

void GildshellAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) {
  const int64_t round = run_data.current_round;
  // Entering the shop again in the same round (a resumed run) pays nothing more.
  if (species::counter(me.blackboard, LAST_ROUND_KEY, -1) == round) return;
  // A creature bought in round 3 gains nothing from a shop start in round 3; round 4 is the first
  // that can pay.
  if (species::counter(me.blackboard, ARRIVED_ROUND_KEY, -1) == round) return;
  // The round is marked before the team check, so a benched creature uses it up too. Moving it to
  // the team and entering the shop again that round gains nothing.
  me.blackboard[std::string(LAST_ROUND_KEY)] = round;
  const bool on_team =
      std::any_of(run_data.team.begin(), run_data.team.end(), [&](const MonsterRef& m) { return m.get() == &me; });
  if (!on_team) return;
  me.add_permanent_buff(Stat::BONUS_SELL_VALUE, amount_for_level(value_gain_per_level, me.level));
}

void GildshellAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  // The hook also runs with other creatures as the bought one, and those must not reset this one's
  // arrival.
  if (&bought_monster != &me) return;
  const LiveRunSource* source = services().find<LiveRunSource>();
  // This hook is not handed the run, so the round comes from the live run service; without a live
  // run no arrival is recorded.
  const RunAccess* run = source ? source->live_run() : nullptr;
  if (run) mark_arrival(me, run->current_round);
}

void GildshellAbility::on_acquired(MonsterInstance& me, RunAccess& run_data) {
  mark_arrival(me, run_data.current_round);
}

void GildshellAbility::on_transformed_into(MonsterInstance& me, RunAccess& run_data) {
  mark_arrival(me, run_data.current_round);
}

// Keeping the highest paid round stops a merge from opening a second payment in that round. The
// arrival survives only if the copies agree on it, so merging an older copy with a new one does
// not hold back the gain.
MergeRules GildshellAbility::get_merge_blackboard_rules() {
  return {{std::string(LAST_ROUND_KEY), MergeRule::KEEP_HIGHEST},
          {std::string(ARRIVED_ROUND_KEY), MergeRule::KEEP_IF_UNANIMOUS}};
}

KELVARI_REGISTER_ABILITY(GildshellAbility, "gildshell_ability");

}  // namespace kelvari
