/*
 * Raises allies by one level on a cast, with the directions, the level cap and the text key left
 * to virtual methods that a subclass can replace. _has_cast is cleared at battle setup and limits
 * casts below the maximum level. The synergy indices follow the same directions as the cast.
 */
#include "game/scripts/species/set_harune/t2_sukoi/sukoi_ability.h"

#include <algorithm>

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SukoiAbility::get_description(const MonsterInstance& monster) {
  if (monster.level >= MonsterInstance::MAX_LEVEL)
    return species::describe(on_cast_text(), _base_description_key() + "_max");
  return species::describe("", _base_description_key());
}

SynergyIndices SukoiAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                      const std::string& my_zone, int my_slot_index) {
  SynergyIndices out;
  if (my_zone != "team") return out;
  for (TargetDir dir : _get_buff_directions())
    for (int i : direction_indices(my_slot_index, dir))
      if (i >= 0 && i < static_cast<int>(run_data.team.size()) && run_data.team[static_cast<size_t>(i)] &&
          std::find(out.hard.begin(), out.hard.end(), i) == out.hard.end())
        out.hard.push_back(i);
  return out;
}

void SukoiAbility::on_battle_initialized(BattleAccess&, BattleUnit&) { _has_cast = false; }

void SukoiAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // Returning before the flag is set means a cast while dead or silenced does not use up the one
  // allowed.
  if (unit.is_dead() || unit.is_silenced()) return;
  if (unit.level() < MonsterInstance::MAX_LEVEL) {
    if (_has_cast) return;
    _has_cast = true;
  }
  std::vector<BattleUnit*> handled;
  for (TargetDir dir : _get_buff_directions())
    for (BattleUnit* target : get_targets(sim, unit, dir)) {
      if (!target || target->is_dead() || target->team_id != unit.team_id || !target->source_monster) continue;
      if (std::find(handled.begin(), handled.end(), target) != handled.end()) continue;
      // Noted before the cap test, so an ally reached from several directions gains at most one
      // level per cast.
      handled.push_back(target);
      if (target->level() >= _get_level_cap()) continue;
      grant_battle_level_up(sim, target, 1);
    }
}

KELVARI_REGISTER_ABILITY(SukoiAbility, "sukoi_ability");

}  // namespace kelvari
