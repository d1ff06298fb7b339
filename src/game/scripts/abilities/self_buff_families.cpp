// The families that buff the creature itself, at battle start or on each cast.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

namespace {

constexpr double FIRST_BUFF_DELAY = 0.3;
constexpr double SECOND_BUFF_DELAY = 0.5;

void perm_buff(BattleUnit& unit, const StatKey& stat, const PerLevel& table, double delay) {
  unit.source_monster->add_permanent_buff(stat, amount_for_level(table, unit.level()), delay);
}

void temp_buff(BattleUnit& unit, const StatKey& stat, const PerLevel& table, double delay) {
  unit.add_modifier(stat, amount_for_level(table, unit.level()), &unit, delay);
}

std::string one_stat(const std::string& label, std::string_view key, const StatKey& stat, const PerLevel& table,
                     int level) {
  return label + family_text::text(key, {{"stat_mod", family_text::stat_mod(stat, table, level)}});
}

std::string two_stats(const std::string& label, std::string_view key, const StatKey& stat1, const PerLevel& table1,
                      const StatKey& stat2, const PerLevel& table2, int level) {
  return label + family_text::text(key, {{"stat_mod1", family_text::stat_mod(stat1, table1, level)},
                                         {"stat_mod2", family_text::stat_mod(stat2, table2, level)}});
}

}  // namespace

std::string BattleStartSelfBuffAbility::get_description(const MonsterInstance& monster) {
  return one_stat(on_battle_start_text(), "monster.ability.self_perm_buff", buff_stat, buff_per_level, monster.level);
}

void BattleStartSelfBuffAbility::on_battle_start(BattleAccess&, BattleUnit& unit) {
  perm_buff(unit, buff_stat, buff_per_level, MonsterInstance::DEFAULT_BUFF_DELAY);
}

std::string BattleStartSelfMultiBuffAbility::get_description(const MonsterInstance& monster) {
  return two_stats(on_battle_start_text(), "monster.ability.multi_self_perm_buff", buff_stat1, buff_amount1_per_level,
                   buff_stat2, buff_amount2_per_level, monster.level);
}

void BattleStartSelfMultiBuffAbility::on_battle_start(BattleAccess&, BattleUnit& unit) {
  perm_buff(unit, buff_stat1, buff_amount1_per_level, FIRST_BUFF_DELAY);
  perm_buff(unit, buff_stat2, buff_amount2_per_level, SECOND_BUFF_DELAY);
}

std::string CastPermBuffAbility::get_description(const MonsterInstance& monster) {
  return one_stat(on_cast_text(), "monster.ability.self_perm_buff", buff_stat, buff_per_level, monster.level);
}

void CastPermBuffAbility::on_cast(BattleAccess&, BattleUnit& unit) {
  perm_buff(unit, buff_stat, buff_per_level, MonsterInstance::DEFAULT_BUFF_DELAY);
}

std::string CastTempBuffAbility::get_description(const MonsterInstance& monster) {
  return one_stat(on_cast_text(), "monster.ability.self_temp_buff", buff_stat, buff_per_level, monster.level);
}

void CastTempBuffAbility::on_cast(BattleAccess&, BattleUnit& unit) {
  temp_buff(unit, buff_stat, buff_per_level, FIRST_BUFF_DELAY);
}

std::string CastTempMultiBuffAbility::get_description(const MonsterInstance& monster) {
  return two_stats(on_cast_text(), "monster.ability.multi_self_temp_buff", buff_stat1, buff_amount1_per_level,
                   buff_stat2, buff_amount2_per_level, monster.level);
}

void CastTempMultiBuffAbility::on_cast(BattleAccess&, BattleUnit& unit) {
  temp_buff(unit, buff_stat1, buff_amount1_per_level, FIRST_BUFF_DELAY);
  temp_buff(unit, buff_stat2, buff_amount2_per_level, SECOND_BUFF_DELAY);
}

KELVARI_REGISTER_ABILITY(BattleStartSelfBuffAbility, "battle_start_self_buff_ability");
KELVARI_REGISTER_ABILITY(BattleStartSelfMultiBuffAbility, "battle_start_self_multi_buff_ability");
KELVARI_REGISTER_ABILITY(CastPermBuffAbility, "cast_self_perm_buff");
KELVARI_REGISTER_ABILITY(CastTempBuffAbility, "cast_self_temp_buff");
KELVARI_REGISTER_ABILITY(CastTempMultiBuffAbility, "cast_temp_multi_buff_ability");

}  // namespace kelvari
