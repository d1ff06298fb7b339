/*
 * Counts the damage a creature's team deals and evolves the creature once the count reaches its
 * threshold. The count lives on the creature's blackboard: the acquire, buy, transform and shop
 * hooks make sure it exists, each committed battle adds to it, and the shop and post-battle hooks
 * test it. The battle and team id kept from battle start serve only the tooltip. The two species
 * at the end differ just in target, threshold and keys.
 */
#include "game/scripts/species/set_harune/t5_sproutquill/sproutquill_ability.h"

#include <algorithm>

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/run/run_keys.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

// A stored counter wins over the baseline. With only a baseline of 9000 and a run total of 12000
// the result is 3000; a total below the baseline gives 0.
int64_t TeamDamageEvolveAbility::dealt(const MonsterInstance& me, const RunAccess* run) const {
  if (me.blackboard.contains(dealt_key)) return species::counter(me.blackboard, dealt_key);
  if (run && me.blackboard.contains(baseline_key))
    return std::max<int64_t>(0, run->damage_dealt_total - species::counter(me.blackboard, baseline_key));
  return 0;
}

int64_t TeamDamageEvolveAbility::damage_this_fight(const MonsterInstance& me) {
  if (!me.blackboard.contains(dealt_key) && !me.blackboard.contains(baseline_key)) return 0;
  const RunAccess* live = harune::live_run();
  // A creature the live run owns is not the battle copy, so its tooltip shows the stored count
  // alone.
  if (live && live->owns_monster(&me)) return 0;
  const std::shared_ptr<BattleAccess> sim = _battle.battle();
  if (!sim || _team_id < 0 || _team_id > 1) return 0;
  return trunc_to_int32(sim->team_damage_dealt(_team_id));
}

std::string TeamDamageEvolveAbility::get_description(const MonsterInstance& monster) {
  const RunAccess* run = harune::describing_run(monster, &_battle);
  const std::string evolution = species::species_name(evolution_target_id);
  // The same condition that holds back the evolution replaces the progress text with the
  // restriction.
  if (run && harune::run_holds_species(*run, evolution_target_id))
    return species::describe("", "monster.ability.evolve_restrict", {{"evolution", evolution}});
  const int64_t current = dealt(monster, run) + damage_this_fight(monster);
  return species::describe(
             "", "monster.ability.evolve_on_team_damage",
             {{"evolution", evolution}, {"count", damage_threshold}, {"damage", species::stat_name(Stat::DAMAGE)}}) +
         get_current_progress_text(static_cast<int>(std::clamp<int64_t>(current, 0, run_keys::MAX_COUNTER)));
}

// Writes the counter only once. A baseline difference is frozen into it at that moment, and from
// then on dealt() ignores the baseline.
void TeamDamageEvolveAbility::ensure_counter(MonsterInstance& me, const RunAccess* run) const {
  if (!me.blackboard.contains(dealt_key)) me.blackboard[dealt_key] = dealt(me, run);
}

void TeamDamageEvolveAbility::try_evolve(MonsterInstance& me, const RunAccess& run) const {
  // The threshold is inclusive: 10000 is enough for sproutquill, 9999 is not.
  if (dealt(me, &run) < damage_threshold) return;
  harune::evolve_unless_held(me, run, evolution_target_id);
}

void TeamDamageEvolveAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) {
  _battle.remember(sim, unit);
  _team_id = unit.team_id;
}

void TeamDamageEvolveAbility::on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) {
  if (&bought_monster == &me) ensure_counter(me, harune::live_run());
}

void TeamDamageEvolveAbility::on_acquired(MonsterInstance& me, RunAccess& run_data) { ensure_counter(me, &run_data); }

void TeamDamageEvolveAbility::on_transformed_into(MonsterInstance& me, RunAccess& run_data) {
  ensure_counter(me, &run_data);
}

void TeamDamageEvolveAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) {
  ensure_counter(me, &run_data);
  try_evolve(me, run_data);
}

void TeamDamageEvolveAbility::on_post_battle(MonsterInstance& me, RunAccess& run_data) { try_evolve(me, run_data); }

void TeamDamageEvolveAbility::on_battle_damage_committed(MonsterInstance& me, RunAccess& run_data, int team_damage) {
  // This must come before the addition: once the key exists dealt() no longer looks at the
  // baseline, so progress known only from there would be lost.
  ensure_counter(me, &run_data);
  species::add_to_counter(me.blackboard, dealt_key, team_damage);
}

namespace {

class SproutquillAbility : public TeamDamageEvolveAbility {
 public:
  SproutquillAbility()
      : TeamDamageEvolveAbility("fernfowl", 10000, "sproutquill_damage_dealt", "sproutquill_damage_baseline") {}
};

// Its keys differ from sproutquill's, so damage counted under those does not shorten the way to
// 15000.
class FernfowlAbility : public TeamDamageEvolveAbility {
 public:
  FernfowlAbility()
      : TeamDamageEvolveAbility("quillustrous", 15000, "fernfowl_damage_dealt", "fernfowl_damage_baseline") {}
};

}  // namespace

KELVARI_REGISTER_ABILITY(SproutquillAbility, "sproutquill_ability");
KELVARI_REGISTER_ABILITY(FernfowlAbility, "fernfowl_ability");

}  // namespace kelvari
