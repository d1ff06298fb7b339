// Changing the cast of a battle: silence, knockouts with protect charges,
// revives, spawns, and trinkets granted during the fight with their
// announcement; and what the cast earned.

#include <algorithm>

#include "engine/core/numbers.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/battle_internal.h"
#include "game/battle/battle_simulation.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"

namespace kelvari {

// Only raises the dirty flag; the buff refresh is not run from here.
void BattleSimulation::silence_unit(BattleUnit& target) {
  target.set_silenced(true);
  _buffs_dirty = true;
}

// Returns true only when the unit was really knocked out. A protect charge absorbs the call: with
// protect at 2 it drops to 1, the result is false, and no signal or hook runs. Otherwise the
// signal goes out first, then the victim's own hook, its allies' hooks, and last the hook that
// every unit with an ability hears.
bool BattleSimulation::handle_unit_death(BattleUnit& target, BattleUnit* trail_source) {
  if (target.protect > 0) {
    target.protect -= 1;
    return false;
  }
  const BattleUnitRef victim = target.shared_from_this();
  // Raised before the signal and the hooks, so any code they run already finds the buffs marked as
  // out of date.
  _buffs_dirty = true;
  data->register_knockout(target);
  // The trail is not requested while the start phase is being stepped through or a step is being
  // recorded.
  if (trail_source && !_start_iter && !_capture)
    knockout_trail_requested.emit(trail_source->shared_from_this(), victim);
  // The local copy keeps the ability alive through the call even if the hook replaces the unit's
  // ability.
  if (const std::shared_ptr<Ability> ability = target.ability_instance) ability->on_knocked_out(*this, target);
  battle_hooks::dispatch_all(data->battle_units,
                             [&](BattleUnit& me, Ability& ability) { ability.on_ally_knocked_out(*this, me, target); },
                             {.team = target.team_id, .skip = &target});
  battle_hooks::dispatch_all(data->battle_units,
                             [&](BattleUnit& me, Ability& ability) { ability.on_any_knocked_out(*this, me, target); });
  return true;
}

// Reviving a living unit is a no-op: no signal, and the buffs are not marked dirty.
void BattleSimulation::revive_unit(BattleUnit& target) {
  if (!target.is_dead()) return;
  _buffs_dirty = true;
  data->register_revive(target);
}

// The unit joins the list before its own hook runs, so the hook can already find it there; the
// spawn signal comes last, after that hook and the board change. A persistent spawn whose slot
// lies outside the board still fights but is not written to the run.
BattleUnitRef BattleSimulation::spawn_unit(int team_id, int slot_index, MonsterRef monster, bool persistent) {
  BattleUnitRef unit = BattleUnit::create(monster, team_id, slot_index, forward_creature_signals);
  data->battle_units.push_back(unit);
  if (const std::shared_ptr<Ability> ability = unit->ability_instance) ability->on_battle_initialized(*this, *unit);
  // Only an empty slot takes a lasting spawn: a knocked-out creature still
  // standing in its slot belongs to the run and must not be overwritten.
  MonsterList& board = run_of(team_id).team;
  if (persistent && slot_index >= 0 && slot_index < static_cast<int>(board.size()) &&
      !board[static_cast<size_t>(slot_index)])
    board[static_cast<size_t>(slot_index)] = monster;
  data->unit_spawned.emit(unit);
  return unit;
}

// An empty list returns before a grant batch is opened. The announcement waits until the batch is
// closed, so its refresh and hooks run once all the trinkets are in.
void BattleSimulation::add_trinkets_to_team(int team_id, const std::vector<std::string>& trinket_ids,
                                            BattleUnit* source_unit) {
  if (trinket_ids.empty()) return;
  RunData& run = run_of(team_id);
  int gained = 0;
  run.begin_trinket_grant_batch();
  for (const std::string& id : trinket_ids) {
    const size_t before = run.trinkets().held.size();
    run.add_trinket(id);
    // Every id counts as at least one gain, even if the held list did not grow. Converting to int
    // before subtracting keeps a shrinking list from wrapping: 4 held down to 3 gives -1, which is
    // raised to 1.
    gained += std::max<int>(1, static_cast<int>(run.trinkets().held.size()) - static_cast<int>(before));
  }
  run.end_trinket_grant_batch();
  announce_trinkets_gained(team_id, gained, trinket_ids, source_unit);
}

// Counts the gain as the list version does, but for one id and without a grant batch.
void BattleSimulation::add_trinket_to_team(int team_id, const std::string& trinket_id, BattleUnit* source_unit) {
  RunData& run = run_of(team_id);
  const size_t before = run.trinkets().held.size();
  run.add_trinket(trinket_id);
  const int gained = std::max<int>(1, static_cast<int>(run.trinkets().held.size()) - static_cast<int>(before));
  announce_trinkets_gained(team_id, gained, {trinket_id}, source_unit);
}

// Refreshes buffs first, so the hooks work on stats that include the new trinkets. Floaters follow
// the ids that were asked for, not the gained count, and appear only when a source unit gives them
// a slot.
void BattleSimulation::announce_trinkets_gained(int team_id, int gained, const std::vector<std::string>& floater_ids,
                                                BattleUnit* source_unit) {
  refresh_battle_buffs();
  battle_hooks::dispatch_all(data->battle_units,
                             [&](BattleUnit& me, Ability& ability) {
                               // A unit hears all its calls in a row before the next unit hears
                               // any: a gain of 3 calls the first unit three times, then the
                               // second.
                               for (int i = 0; i < gained; ++i) ability.on_battle_trinket_gained(*this, me);
                             },
                             {.team = team_id});
  // Read after the hooks, so the signal carries any trinkets they added or used up.
  const RunData& run = run_of(team_id);
  team_trinkets_updated.emit(team_id, run.trinkets().held, run.trinkets().used);
  if (source_unit)
    for (const std::string& id : floater_ids) trinket_granted.emit(team_id, source_unit->slot_index, id);
}

// Returns the first match in battle order, knocked out or not, so if two units share a slot the
// one that joined earlier is found. The result is null when the slot has no unit.
BattleUnitRef BattleSimulation::get_unit(int team_id, int slot_index) const {
  for (const BattleUnitRef& u : data->battle_units)
    if (u->team_id == team_id && u->slot_index == slot_index) return u;
  return nullptr;
}

// The static empty list gives callers a valid reference when there is no battle data.
const std::vector<BattleUnitRef>& BattleSimulation::units() const {
  static const std::vector<BattleUnitRef> none;
  return data ? data->battle_units : none;
}

// The range check guards the two-element array; a bad team id or missing data reads as 0.
double BattleSimulation::team_damage_dealt(int team_id) const {
  if (!data || team_id < 0 || team_id > 1) return 0.0;
  return data->team_damage_dealt[static_cast<size_t>(team_id)];
}

void BattleSimulation::grow_health_pool(int team_id, double amount) {
  if (data) data->grow_health_pool(team_id, amount);
}

void BattleSimulation::fire_projectile(const BattleUnitRef& source, const BattleUnitRef& target,
                                       const std::string& projectile, const std::string& impact) {
  if (data) data->custom_ability_projectile_fired.emit(source, target, projectile, impact);
}

// Knocked-out units count too. The rewards are summed as a double and converted once at the end,
// so a total of 3.2 pays 3.
int BattleSimulation::earned_gold(int team_id) const {
  double gold = 0.0;
  for (const BattleUnitRef& u : data->battle_units) {
    if (u->team_id != team_id) continue;
    if (const auto it = u->battle_rewards.find("gold"); it != u->battle_rewards.end()) gold += it->second;
  }
  return trunc_to_int32(gold);
}

}  // namespace kelvari
