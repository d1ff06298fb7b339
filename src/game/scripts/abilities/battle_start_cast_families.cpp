// The families that cast at battle start, and the one that knocks itself out
// on the last cast of its sequence.

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

// --- ImmediateCastAbility. ---

std::string ImmediateCastAbility::get_description(const MonsterInstance&) {
  return on_battle_start_text() + family_text::text("monster.ability.battle_start_trigger");
}

void ImmediateCastAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) { sim.trigger_cast_sequence(unit); }

// --- ImmediateCastAndBuffAbility. ---

std::string ImmediateCastAndBuffAbility::get_description(const MonsterInstance& monster) {
  return on_battle_start_text() +
         family_text::text("monster.ability.battle_start_trigger_and_buff",
                           {{"stat_mod", family_text::stat_mod(buff_stat, buff_per_level, monster.level)}});
}

void ImmediateCastAndBuffAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  // A sequence of its own, even beside one already queued: each start repeat
  // adds a whole sequence, and no trigger is counted.
  sim.queue_cast_sequence(unit, trunc_to_int32(unit.get_stat(Stat::CAST_CT)));
  unit.source_monster->add_permanent_buff(buff_stat, amount_for_level(buff_per_level, unit.level()));
}

// --- KnockoutSelfAbility. ---

std::string KnockoutSelfAbility::get_description(const MonsterInstance&) {
  return on_cast_text() +
         family_text::text("monster.ability.knockout_self", {{"knockout", family_text::keyword_name("knockout")}});
}

void KnockoutSelfAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // The entry of the cast being resolved still counts that cast.
  if (sim.queued_casts_of(unit) > 1) return;
  sim.handle_unit_death(unit);
}

KELVARI_REGISTER_ABILITY(ImmediateCastAbility, "immediate_cast_ability");
KELVARI_REGISTER_ABILITY(ImmediateCastAndBuffAbility, "immediate_cast_and_buff_ability");
KELVARI_REGISTER_ABILITY(KnockoutSelfAbility, "knockout_self_ability");

}  // namespace kelvari
