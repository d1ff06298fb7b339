/*
 * Stores each change to health, shields, statuses, deaths and end flags, then emits a signal, so a
 * listener that reads the state back finds the new value. Health and shield calls that leave the
 * number as it was emit nothing, while status, knockout and revive calls emit every time. Sudden
 * death and the end of the battle are latches: once the flag is up, further calls do nothing.
 */
#include "game/battle/battle_data.h"

#include <algorithm>

#include "game/run/run_data.h"

namespace kelvari {

// Both pools start full, with current and maximum taken from the run's hp. A side without a run
// record keeps the defaults of 1000.
BattleData::BattleData(std::shared_ptr<RunData> run_data0, std::shared_ptr<RunData> run_data1)
    : run_datas{std::move(run_data0), std::move(run_data1)} {
  for (int team = 0; team < 2; ++team) {
    if (!run_datas[team]) continue;
    const double hp = static_cast<double>(run_datas[team]->player_hp());
    player_health[team] = hp;
    max_health[team] = hp;
  }
}

// Compares the run's hp with current health, not with the maximum. A side that differs is
// refilled: at 1000 with a run hp of 1200 it becomes 1200 of 1200, so damage taken before this
// call is forgotten.
void BattleData::resnapshot_health(const RunData& run_data0, const RunData& run_data1) {
  const RunData* runs[2] = {&run_data0, &run_data1};
  for (int team = 0; team < 2; ++team) {
    const double hp = static_cast<double>(runs[team]->player_hp());
    if (hp == player_health[team]) continue;
    player_health[team] = hp;
    max_health[team] = hp;
    health_changed.emit(team, hp, hp);
  }
}

// Raises both numbers by the same amount, so missing health stays missing: 600 of 1000 grown by
// 200 becomes 800 of 1200.
void BattleData::grow_health_pool(int team_id, double amount) {
  if (amount <= 0) return;
  max_health[team_id] += amount;
  player_health[team_id] += amount;
  health_changed.emit(team_id, std::max(0.0, player_health[team_id]), max_health[team_id]);
}

// Capped at the maximum but not floored at zero: 30 health less 50 is stored as -20, while
// listeners are told 0. A later heal starts from the stored -20.
void BattleData::modify_health(int team_id, double amount_change) {
  const double next = std::min(player_health[team_id] + amount_change, max_health[team_id]);
  if (next == player_health[team_id]) return;
  player_health[team_id] = next;
  health_changed.emit(team_id, std::max(0.0, next), max_health[team_id]);
}

// Floored at zero with no upper limit. Removing 50 from a shield of 30 leaves 0, and the 20 left
// over is not reported to the caller.
void BattleData::modify_shield(int team_id, double amount_change) {
  const double next = std::max(0.0, team_shield[team_id] + amount_change);
  if (next == team_shield[team_id]) return;
  team_shield[team_id] = next;
  shield_changed.emit(team_id, next);
}

// Hands out a reference so that set_status can write through it. SHOCK leaves the switch for the
// last return, which gives every path a valid reference.
int& BattleData::stacks(int team_id, StatusType type) {
  switch (type) {
    case StatusType::BURN:
      return team_burn[team_id];
    case StatusType::POISON:
      return team_poison[team_id];
    case StatusType::SHOCK:
      break;
  }
  return team_shock[team_id];
}

void BattleData::set_status(int team_id, StatusType type, int new_amount) {
  stacks(team_id, type) = new_amount;
  status_changed.emit(team_id, std::string(status_name(type)), new_amount);
}

// A name that parse_status does not know changes nothing and emits nothing; the matching getter
// reads it as 0.
void BattleData::set_status(int team_id, std::string_view type, int new_amount) {
  if (auto t = parse_status(type)) set_status(team_id, *t, new_amount);
}

// The cast only borrows the non-const lookup; the count is copied out and nothing is written.
int BattleData::get_status(int team_id, StatusType type) const {
  return const_cast<BattleData*>(this)->stacks(team_id, type);
}

int BattleData::get_status(int team_id, std::string_view type) const {
  const auto t = parse_status(type);
  return t ? get_status(team_id, *t) : 0;
}

// Output per second, with status damage counted for the team rather than a unit. The floor of two
// seconds avoids dividing by zero and early spikes: 300 points after 0.5 seconds give 150, not
// 600.
double BattleData::power_level_for_team(int team_id) const {
  double total = team_status_damage_dealt[team_id];
  for (const BattleUnitRef& u : battle_units)
    if (u->team_id == team_id) total += u->damage_dealt + u->healing_done + u->shield_granted;
  return total / std::max(2.0, time_elapsed);
}

void BattleData::record_action(BattleUnit& unit, const EffectsSummary& effects) {
  // Reading the stats only fills the unit's cache, so a run without a view may
  // skip it without changing the battle.
  if (action_triggered.listener_count() == 0) return;
  const ActionUnitData who{unit.team_id, unit.slot_index, unit.get_stat(Stat::COOLDOWN), unit.get_stat(Stat::CAST_CT)};
  action_triggered.emit(who, effects);
}

void BattleData::register_knockout(BattleUnit& unit) {
  unit.set_dead(true);
  unit_knocked_out.emit(unit.team_id, unit.slot_index);
}

void BattleData::register_revive(BattleUnit& unit) {
  unit.set_dead(false);
  unit_revived.emit(unit.team_id, unit.slot_index);
}

void BattleData::trigger_sudden_death() {
  if (is_sudden_death) return;
  is_sudden_death = true;
  sudden_death_started.emit();
}

// The first winner stands, because a second call returns before emitting.
void BattleData::end_battle(int winner_id) {
  if (battle_over) return;
  battle_over = true;
  battle_ended.emit(winner_id);
}

}  // namespace kelvari
