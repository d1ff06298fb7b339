/*
 * Gives cooldown speed to the allies that reaches() accepts, scaled by the trinkets held. The
 * count comes from the remembered battle when the unit is a battle unit, and otherwise from the
 * run found for its monster. A subclass can alter the reach, the target direction and the wording
 * through virtual methods, while counting and scaling stay here.
 */
#include "game/scripts/species/set_harune/t4_shrinell/shrinell_ability.h"

#include <cmath>
#include <cstdio>

#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

// Formats to one decimal and then drops a trailing ".0": 0.015 becomes "+1.5%", while 0.12 goes
// from "12.0" to "+12%".
std::string ShrinellAbility::percent_text(double fraction) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", fraction * 100.0);
  std::string number = buffer;
  if (number.size() >= 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
  // A tiny negative fraction prints as "-0.0" and is trimmed to "-0"; this removes the stray sign.
  if (number == "-0") number = "0";
  return Glossary::colored(Stat::color(Stat::COOLDOWN_SPEED), "+" + number + "%");
}

// The dynamic type decides the source: a battle unit reads the run of its side in the remembered
// battle, anything else goes through its monster to the other overload. A missing run or monster
// counts as zero trinkets, which means no buff.
int ShrinellAbility::trinkets_held(OngoingUnit& me) {
  if (dynamic_cast<BattleUnit*>(&me)) {
    const RunAccess* side = _battle.side_run();
    return side ? static_cast<int>(side->held_trinkets().size()) : 0;
  }
  const MonsterInstance* monster = me.get_monster();
  return monster ? trinkets_held(*monster) : 0;
}

int ShrinellAbility::trinkets_held(const MonsterInstance& monster) {
  const RunAccess* run = harune::describing_run(monster, &_battle);
  return run ? static_cast<int>(run->held_trinkets().size()) : 0;
}

// A negative index means there is no slot to the left, so a shrinell at that edge reaches nobody.
bool ShrinellAbility::reaches(const OngoingUnit& me, const OngoingUnit& ally) const {
  const int left = utils::get_index_left(me.get_slot_index());
  return left >= 0 && ally.get_slot_index() == left;
}

std::string ShrinellAbility::text(const MonsterInstance&, double amount) const {
  return species::describe(ongoing_text(), "monster.ability.shrinell",
                           {{"direction", tr("ability.direction.left")},
                            {"percent", percent_text(amount)},
                            {"stat", species::stat_name(Stat::COOLDOWN_SPEED)},
                            {"trinket", species::term(Term::TRINKET)}});
}

std::string ShrinellAbility::get_description(const MonsterInstance& monster) {
  const double amount = amount_for_level(cooldown_speed_per_level, monster.level);
  // The text names the gain per trinket, and the added power line shows the total for n trinkets
  // at this moment.
  const int n = trinkets_held(monster);
  return text(monster, amount) + harune::current_power(n, percent_text(amount * n));
}

SynergyIndices ShrinellAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  // The filter accepts any monster, so the direction alone picks the slots. Asking the virtual
  // get_target_direction lets a subclass widen the highlights without overriding this method.
  return harune::highlights(me, run_data, my_zone, my_slot_index, get_target_direction(),
                            [](const MonsterInstance&) { return true; });
}

// Without this step trinkets_held would have no battle to take the side's run from when it is
// handed a battle unit.
void ShrinellAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void ShrinellAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

void ShrinellAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  const int n = trinkets_held(me);
  if (n <= 0) return;
  const ZoneAllies allies = get_ongoing_zone_allies(me, all_units);
  // Level comes from the shrinell, not the ally: four trinkets at level 2 give 4 * 0.01 = 0.04,
  // shown as "+4%".
  const double amount = n * amount_for_level(cooldown_speed_per_level, me.get_level());
  for (OngoingUnit* ally : allies)
    if (ally && ally != &me && reaches(me, *ally)) ally->add_ongoing_buff(this, Stat::COOLDOWN_SPEED, amount);
}

KELVARI_REGISTER_ABILITY(ShrinellAbility, "shrinell_ability");

}  // namespace kelvari
