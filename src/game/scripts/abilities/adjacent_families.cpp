// The five families that buff their neighbours of a type, at battle start or
// on each cast, permanently or for the battle, with or without themselves.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

namespace {
constexpr double TEMP_BUFF_DELAY = 0.3;
constexpr PerLevel BATTLE_START_AMOUNTS{20, 40, 60, 180};
// The cast families' defaults go on rising by one at level 4.
constexpr PerLevel CAST_AMOUNTS{1, 2, 3, 4};
}  // namespace

SynergyIndices AdjacentBuffFamily::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                            const std::string& my_zone, int my_slot_index) {
  return synergy_typed_neighbours(me, run_data, my_zone, my_slot_index, neighbour_type_id(), _shape.includes_self);
}

void AdjacentBuffFamily::give(BattleUnit& target, BattleUnit& source, double amount) const {
  if (_shape.permanent)
    target.source_monster->add_permanent_buff(buff_stat, amount);
  else
    target.add_modifier(buff_stat, amount, &source, TEMP_BUFF_DELAY);
}

void AdjacentBuffFamily::buff_neighbours(BattleAccess& sim, BattleUnit& unit) {
  const double amount = amount_for_level(buff_per_level, unit.level());
  const std::string& type_id = neighbour_type_id();
  for (BattleUnit* target : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (target != &unit && target->team_id == unit.team_id && target->has_type(type_id)) give(*target, unit, amount);
  if (_shape.includes_self) give(unit, unit, amount);
}

std::string AdjacentBuffFamily::describe(const MonsterInstance& monster, const std::string& label) const {
  return label + family_text::text(_shape.description_key,
                                   {{"type", family_text::type_name(neighbour_type_id())},
                                    {"stat_mod", family_text::stat_mod(buff_stat, buff_per_level, monster.level)}});
}

// --- At battle start. ---

BattleStartAdjacentPermBuffAbility::BattleStartAdjacentPermBuffAbility(bool includes_self)
    : AdjacentBuffFamily(BATTLE_START_AMOUNTS, Stat::HEAL,
                         Shape{.permanent = true,
                               .includes_self = includes_self,
                               .description_key = includes_self ? "monster.ability.adjacent_self_buff_perm"
                                                                : "monster.ability.adjacent_buff_perm"}) {}

std::string BattleStartAdjacentPermBuffAbility::get_description(const MonsterInstance& monster) {
  return describe(monster, on_battle_start_text());
}

void BattleStartAdjacentPermBuffAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  buff_neighbours(sim, unit);
}

// --- On each cast. ---

namespace {
const char* cast_description_key(bool permanent, bool includes_self) {
  if (permanent) return "monster.ability.adjacent_buff_perm";
  return includes_self ? "monster.ability.adjacent_self_buff_temp" : "monster.ability.adjacent_buff_temp";
}
}  // namespace

CastAdjacentPermBuffAbility::CastAdjacentPermBuffAbility(bool permanent, bool includes_self)
    : AdjacentBuffFamily(CAST_AMOUNTS, Stat::DAMAGE,
                         Shape{.permanent = permanent,
                               .includes_self = includes_self,
                               .description_key = cast_description_key(permanent, includes_self)}) {}

std::string CastAdjacentPermBuffAbility::get_description(const MonsterInstance& monster) {
  return describe(monster, on_cast_text());
}

void CastAdjacentPermBuffAbility::on_cast(BattleAccess& sim, BattleUnit& unit) { buff_neighbours(sim, unit); }

KELVARI_REGISTER_ABILITY(BattleStartAdjacentPermBuffAbility, "battle_start_adjacent_perm_buff_ability");
KELVARI_REGISTER_ABILITY(BattleStartAdjacentSelfPermBuffAbility, "battle_start_adjacent_self_perm_buff_ability");
KELVARI_REGISTER_ABILITY(CastAdjacentPermBuffAbility, "cast_adjacent_perm_buff_ability");
KELVARI_REGISTER_ABILITY(CastAdjacentTempBuffAbility, "cast_adjacent_temp_buff_ability");
KELVARI_REGISTER_ABILITY(CastAdjacentSelfTempBuffAbility, "cast_adjacent_self_temp_buff_ability");

}  // namespace kelvari
