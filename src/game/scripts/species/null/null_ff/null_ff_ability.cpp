/*
 * Starts a chain of casts along the unit's row and keeps count of them across repeated battle
 * starts. Each cast, the unit's own included, must first be granted by two counters kept in the
 * ability object. They start again from zero when it meets another battle, and the smaller cap
 * also when battle time has moved on.
 */
#include "game/scripts/species/null/null_ff/null_ff_ability.h"

#include <vector>

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/null/row_mates.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string NullFfAbility::get_description(const MonsterInstance&) {
  return species::describe(on_battle_start_text(), "monster.ability.null_ff");
}

SynergyIndices NullFfAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                       const std::string& my_zone, int my_slot_index) {
  return glitch::row_mate_highlights(run_data, my_zone, my_slot_index);
}

int NullFfAbility::casts_scheduled_in(const BattleAccess& sim) const {
  return _battle.lock().get() == &sim ? _battle_casts : 0;
}

void NullFfAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  if (_battle.lock().get() != &sim) {
    _battle = sim.weak_from_this();
    _battle_casts = 0;
    _tick_time = -1.0;
    _tick_casts = 0;
  }
  const double now = sim.time_elapsed();
  if (now != _tick_time) {
    _tick_time = now;
    _tick_casts = 0;
  }
  auto take_one = [&] {
    if (_battle_casts >= MAX_CASTS_PER_BATTLE || _tick_casts >= MAX_CASTS_PER_TICK) return false;
    ++_battle_casts;
    ++_tick_casts;
    return true;
  };

  // The cast is counted before it runs, so a start replayed from within it already sees the used
  // share. A full row takes 3 per start, so the tenth start at one moment reaches 30.
  if (!take_one()) return;
  sim.trigger_cast_sequence(unit);

  const int row = glitch::row_of(unit.slot_index);
  double delay = 0.0;
  const std::vector<BattleUnitRef> units = sim.units();
  for (const BattleUnitRef& other : units) {
    if (!other || other.get() == &unit || other->team_id != unit.team_id) continue;
    if (glitch::row_of(other->slot_index) != row || other->is_dead() || other->is_silenced()) continue;
    if (!take_one()) return;
    // The delay grows only for mates that do cast: from slot 3, with slot 4 dead, slot 5 casts
    // after 0.1 and not 0.2.
    delay += CAST_SPACING;
    sim.schedule_forced_cast(*other, delay);
  }
}

KELVARI_REGISTER_ABILITY(NullFfAbility, "null_ff_ability");

}  // namespace kelvari
