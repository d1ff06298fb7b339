#pragma once
// BattleData: the shared state of one battle between team 0 (always the local
// player's board) and team 1: each side's single health pool, team shield and
// status stacks, the units in battle order, the queue of pending casts, the
// clock and the end-of-battle flags. It decides no rule by itself; the
// simulation calls its operations, and every change the view must show leaves
// as a signal. The simulation never listens to these signals.
//
// Two-element arrays are indexed by team id.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "game/model/ability.h"
#include "game/model/battle_access.h"
#include "game/model/battle_unit.h"

namespace kelvari {

class RunData;

// One pending cast sequence of a unit. Content may append entries of its own
// ({unit, count, timer 0.0}), so a unit can have more than one.
struct CastEntry {
  BattleUnitRef unit;
  // Casts still to fire; includes the cast whose hooks are running.
  int count = 0;
  // Seconds until the next cast fires (it fires when the lowered timer is <= 0).
  double timer = 0.0;
  // The cooldown progress spent when the cooldown completed and began this sequence.
  std::optional<double> cooldown_refund;
  // This tick's due cast already ran ahead of its turn.
  bool resolved_early = false;
};
using CastEntryRef = std::shared_ptr<CastEntry>;

// What action_triggered tells the view about the caster.
struct ActionUnitData {
  int team = 0;
  int slot = 0;
  double cooldown = 0.0;
  double cast_count = 0.0;
};

class BattleData {
 public:
  BattleData(std::shared_ptr<RunData> run_data0, std::shared_ptr<RunData> run_data1);
  BattleData(const BattleData&) = delete;
  BattleData& operator=(const BattleData&) = delete;

  // --- State. ---
  std::vector<BattleUnitRef> battle_units;
  std::array<double, 2> player_health{1000.0, 1000.0};
  std::array<double, 2> max_health{1000.0, 1000.0};
  std::array<double, 2> team_shield{0.0, 0.0};
  std::array<double, 2> team_damage_dealt{0.0, 0.0};
  std::array<double, 2> team_status_damage_dealt{0.0, 0.0};
  double time_elapsed = 0.0;
  bool is_sudden_death = false;
  bool battle_over = false;
  std::array<int, 2> team_burn{0, 0};
  double burn_timer = 0.0;
  std::array<int, 2> team_poison{0, 0};
  double poison_timer = 0.0;
  std::array<int, 2> team_shock{0, 0};
  std::vector<CastEntryRef> multicast_queue;
  // The two run records of the battle, team 0 first (what the view reads).
  std::array<std::shared_ptr<RunData>, 2> run_datas;

  // --- Signals. ---
  Signal<int, double, double> health_changed;    // team, current, max
  Signal<int, double> shield_changed;            // team, amount
  Signal<int, std::string, int> status_changed;  // team, type, stacks
  // team, whole amount, "burn", "poison", "shock" or "sudden_death"
  Signal<int, int, std::string> status_damage_taken;
  Signal<int, int> unit_knocked_out;  // team, slot
  Signal<int, int> unit_revived;      // team, slot
  Signal<BattleUnitRef> unit_spawned;
  Signal<> sudden_death_started;
  Signal<int> sudden_death_countdown;  // seconds left
  Signal<int> battle_ended;            // winner
  // Emitted by content only: source, target, projectile visual, impact visual.
  Signal<BattleUnitRef, BattleUnitRef, std::string, std::string> custom_ability_projectile_fired;
  Signal<ActionUnitData, EffectsSummary> action_triggered;

  // --- Operations. ---
  void resnapshot_health(const RunData& run_data0, const RunData& run_data1);
  void grow_health_pool(int team_id, double amount);
  void modify_health(int team_id, double amount_change);
  void modify_shield(int team_id, double amount_change);
  void set_status(int team_id, StatusType type, int new_amount);
  void set_status(int team_id, std::string_view type, int new_amount);
  int get_status(int team_id, StatusType type) const;
  int get_status(int team_id, std::string_view type) const;
  double power_level_for_team(int team_id) const;
  void record_action(BattleUnit& unit, const EffectsSummary& effects);
  void register_knockout(BattleUnit& unit);
  void register_revive(BattleUnit& unit);
  void trigger_sudden_death();
  void end_battle(int winner_id);

 private:
  int& stacks(int team_id, StatusType type);
};

using BattleDataRef = std::shared_ptr<BattleData>;

}  // namespace kelvari
