/*
 * Adds to oniclaw's damage multiplier for each burning cast of its team. It borrows
 * EmberpawAbility::burned, so both forms agree on what a burning cast is, and a change to that
 * test affects both.
 */
#include "game/scripts/species/set_harune/t4_emberpaw/oniclaw_ability.h"

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/species/set_harune/t4_emberpaw/emberpaw_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string OniclawAbility::get_description(const MonsterInstance& monster) {
  // The table holds fractions: 1.5 is shown as +150%.
  const int64_t percent = round_to_int(amount_for_level(mult_per_level, monster.level) * 100.0);
  const std::string mod =
      Glossary::colored(Stat::color(Stat::DAMAGE), "+" + std::to_string(percent) + "% " + tr("monster.stat.damage"));
  return species::describe("", "monster.ability.oniclaw", {{"burn", species::keyword_name("burn")}, {"stat_mod", mod}});
}

void OniclawAbility::on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess&,
                                       const EffectsSummary& effects_summary) {
  if (source_unit.team_id != me.team_id || !EmberpawAbility::burned(effects_summary)) return;
  // Neither the size nor the number of burns matters: each burning cast adds one modifier, set by
  // oniclaw's own level.
  me.add_modifier(Stat::DAMAGE_MULTIPLIER, amount_for_level(mult_per_level, me.level()), &me);
}

KELVARI_REGISTER_ABILITY(OniclawAbility, "oniclaw_ability");

}  // namespace kelvari
