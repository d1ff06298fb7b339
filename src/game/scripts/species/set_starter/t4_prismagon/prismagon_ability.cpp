/*
 * Counts the distinct types on a team and turns the count into DAMAGE. Both paths fill a map of
 * type marks and count it the same way: the description does so for the live run's team, and
 * on_cast for the units in the battle. Only on_cast changes anything, by adding a permanent buff.
 */
#include "game/scripts/species/set_starter/t4_prismagon/prismagon_ability.h"

#include <map>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

namespace {

// Entries stored as false are not counted, so the result can be lower than the map's size.
int count_marked(const std::map<std::string, bool>& marks) {
  int n = 0;
  for (const auto& [id, marked] : marks) n += marked ? 1 : 0;
  return n;
}

}  // namespace

// All creatures mark one shared map, which is why a type carried by two of them counts once.
int PrismagonAbility::count_unique_types(const MonsterList& creatures) {
  std::map<std::string, bool> marks;
  for (const MonsterRef& m : creatures)
    if (m) MonsterInstance::accumulate_counted_types(m->get_types(), marks);
  return count_marked(marks);
}

std::string PrismagonAbility::get_description(const MonsterInstance& monster) {
  const double per_type = amount_for_level(damage_per_level, monster.level);
  std::string text = species::describe(on_cast_text(), "monster.ability.prismagon",
                                       {{"stat_mod", species::stat_mod(Stat::DAMAGE, per_type)}});
  // The current power speaks of the team the creature belongs to: only the
  // live run's own creatures have one to show (an opponent's does not).
  const LiveRunSource* source = services().find<LiveRunSource>();
  // Without a registered source or a live run, owner is null and the text ends without the current
  // power.
  const RunAccess* owner = source ? source->live_run() : nullptr;
  if (!owner || !owner->owns_monster(&monster)) return text;
  const double power = count_unique_types(owner->team) * per_type;
  if (power > 0) text += " " + tr("ability.current_power", {{"power", species::stat_mod(Stat::DAMAGE, power)}});
  return text;
}

void PrismagonAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // The types come from the battle units here, not from the run's team list that the description
  // reads.
  std::map<std::string, bool> marks;
  for (const BattleUnitRef& u : sim.units())
    if (u && u->team_id == unit.team_id) MonsterInstance::accumulate_counted_types(u->get_types(), marks);
  const double gain = count_marked(marks) * amount_for_level(damage_per_level, unit.level());
  // Four types at 10 each add 40, and because the buff is permanent, the next cast adds its gain
  // on top.
  if (gain > 0) unit.source_monster->add_permanent_buff(Stat::DAMAGE, gain);
}

KELVARI_REGISTER_ABILITY(PrismagonAbility, "prismagon_ability");

}  // namespace kelvari
