/*
 * Answers an ally's cast by putting a speed modifier on the caster, not on drumire itself. The
 * type id that selects the casters also selects the highlighted team slots and names the type in
 * the tooltip. What the cast achieved is not looked at, so a cast without any effect counts too.
 */
#include "game/scripts/species/set_harune/t4_drumire/drumire_ability.h"

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string DrumireAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.type_ally_cast_cooldown_speed",
                           {{"type", species::type_name(TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::COOLDOWN_SPEED, buff_per_level, monster.level)}});
}

SynergyIndices DrumireAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance& m) { return m.has_type(TYPE_ID); });
}

void DrumireAbility::on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess&, const EffectsSummary&) {
  // Its own casts are left out whatever its type, and silence stops the bonus.
  if (&source_unit == &me || source_unit.team_id != me.team_id || me.is_silenced()) return;
  if (!source_unit.has_type(TYPE_ID)) return;
  // Drumire's level sets the amount, not the caster's. Each cast adds another modifier: three
  // casts at 0.1 add 0.1 three times.
  source_unit.add_modifier(Stat::COOLDOWN_SPEED, amount_for_level(buff_per_level, me.level()), &me);
}

KELVARI_REGISTER_ABILITY(DrumireAbility, "drumire_ability");

}  // namespace kelvari
