// The families that act on the ally in one direction: buff it (typed or not)
// or force it to cast.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

namespace {
constexpr double ALLY_BUFF_DELAY = 0.3;
constexpr double SELF_BUFF_DELAY = 0.5;
}  // namespace

// --- AllySelfBuffAbility. ---

std::string AllySelfBuffAbility::get_description(const MonsterInstance& monster) {
  return on_cast_text() +
         family_text::text("monster.ability.ally_self_buff_perm_untyped",
                           {{"direction", get_direction_text(direction)},
                            {"stat_mod", family_text::stat_mod(buff_stat, buff_amount_by_level, monster.level)}});
}

SynergyIndices AllySelfBuffAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                             const std::string& my_zone, int my_slot_index) {
  return synergy_in_direction(run_data, my_zone, my_slot_index, direction);
}

void AllySelfBuffAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  const double amount = amount_for_level(buff_amount_by_level, unit.level());
  for (BattleUnit* target : get_targets(sim, unit, direction))
    target->source_monster->add_permanent_buff(buff_stat, amount, ALLY_BUFF_DELAY);
  unit.source_monster->add_permanent_buff(buff_stat, amount, SELF_BUFF_DELAY);
}

// --- TypedAllyBuffAbilityBase. ---

std::string TypedAllyBuffAbilityBase::get_description(const MonsterInstance& monster) {
  Dict args{{"direction", get_direction_text(direction)},
            {"stat_mod", family_text::stat_mod(buff_stat, buff_amount_by_level, monster.level)}};
  if (!family_text::names_type(required_type_id))
    return on_cast_text() + family_text::text("monster.ability.ally_buff_perm_untyped", args);
  args["type"] = family_text::type_name(required_type_id);
  return on_cast_text() + family_text::text("monster.ability.ally_buff_perm", args);
}

SynergyIndices TypedAllyBuffAbilityBase::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                                  const std::string& my_zone, int my_slot_index) {
  return synergy_typed_in_direction(run_data, my_zone, my_slot_index, required_type_id, direction);
}

void TypedAllyBuffAbilityBase::on_cast(BattleAccess& sim, BattleUnit& unit) {
  for (BattleUnit* target : get_targets(sim, unit, direction))
    if (target->has_type(required_type_id)) _apply_buff(*target, unit);
}

void TypedAllyBuffAbilityBase::_apply_buff(BattleUnit& target, BattleUnit& source) {
  target.source_monster->add_permanent_buff(buff_stat, amount_for_level(buff_amount_by_level, source.level()));
}

// --- TriggerAllyAbility. ---

std::string TriggerAllyAbility::get_description(const MonsterInstance&) {
  if (target_type_id.empty())
    return on_cast_text() +
           family_text::text("monster.ability.trigger_ally_untyped", {{"direction", get_direction_text(target_dir)}});
  return on_cast_text() +
         family_text::text("monster.ability.trigger_ally", {{"direction", get_direction_text(target_dir)},
                                                            {"type", family_text::type_name(target_type_id)}});
}

SynergyIndices TriggerAllyAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                            const std::string& my_zone, int my_slot_index) {
  return synergy_typed_in_direction(run_data, my_zone, my_slot_index, target_type_id, target_dir);
}

void TriggerAllyAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  const BattleTargets targets = get_targets(sim, unit, target_dir);
  if (targets.empty()) return;
  BattleUnit& first = *targets.front();
  if (first.is_dead() || !first.has_type(target_type_id)) return;
  sim.schedule_forced_cast(first, FORCED_CAST_DELAY);
}

KELVARI_REGISTER_ABILITY(AllySelfBuffAbility, "ally_self_buff_ability");
KELVARI_REGISTER_ABILITY(TypedAllyBuffAbilityBase, "typed_ally_buff_ability_base");
KELVARI_REGISTER_ABILITY(TriggerAllyAbility, "trigger_ally_ability");

}  // namespace kelvari
