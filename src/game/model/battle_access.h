#pragma once
// BattleAccess: a battle as content sees it. Abilities and passives are handed
// a BattleAccess, never the simulation itself: the units and the two runs of
// the fight, the side counters content reads, and the services through which
// it changes the fight (casts, knockouts, spawns, statuses, trinket grants).
// The battle simulation is the one implementation.
//
// Content may keep a weak handle (weak_from_this()) past the call: the
// committed creatures and their abilities live on in the run after the battle.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.h"
#include "game/model/battle_unit.h"

namespace kelvari {

class RunAccess;

enum class StatusType { BURN = 0, POISON = 1, SHOCK = 2 };
std::string_view status_name(StatusType type);
// "burn", "poison" or "shock"; nothing for any other name.
std::optional<StatusType> parse_status(std::string_view name);

class BattleAccess : public std::enable_shared_from_this<BattleAccess> {
 public:
  virtual ~BattleAccess() = default;

  // --- What content reads. ---
  // True once the battle has its units (after set-up).
  virtual bool is_set_up() const = 0;
  virtual bool is_over() const = 0;
  // Seconds of battle time so far.
  virtual double time_elapsed() const = 0;
  // Every unit, in battle order; spawns join at the end.
  virtual const std::vector<BattleUnitRef>& units() const = 0;
  virtual BattleUnitRef get_unit(int team_id, int slot_index) const = 0;
  // The run record of a side (team 0: the player's).
  virtual RunAccess& run_of(int team_id) const = 0;
  // The battle's one source of randomness: content draws raw values from it,
  // so the committed and the watched run draw alike.
  virtual Pcg32& random() = 0;
  virtual int get_status(int team_id, StatusType type) const = 0;
  // Stacks of the status a cleanse already queued this tick will take away.
  virtual int get_pending_cleanse(int team_id, StatusType type) const = 0;
  virtual double team_damage_dealt(int team_id) const = 0;
  // Casts the unit has still to fire, over all its queued sequences.
  virtual int queued_casts_of(const BattleUnit& unit) const = 0;

  // --- Casts and timers. ---
  // The unit's cooldown completed: its cast sequence begins (and counts a trigger).
  virtual void trigger_cast_sequence(BattleUnit& unit) = 0;
  // A whole cast sequence of its own, beside any already queued, counting no trigger.
  virtual void queue_cast_sequence(BattleUnit& unit, int count) = 0;
  virtual void schedule_forced_cast(BattleUnit& unit, double delay) = 0;
  virtual void schedule_callback(std::function<void()> action, double delay) = 0;
  virtual void execute_unit_start_ability(BattleUnit& unit, bool include_one_time_repeats = true) = 0;
  // Re-applies the battle's buffs after content changed what they read.
  virtual void refresh_battle_buffs() = 0;

  // --- Changes to the fight. ---
  virtual void add_status(int team_id, StatusType type, double amount) = 0;
  virtual void grow_health_pool(int team_id, double amount) = 0;
  virtual void silence_unit(BattleUnit& target) = 0;
  virtual bool handle_unit_death(BattleUnit& target, BattleUnit* trail_source = nullptr) = 0;
  virtual void revive_unit(BattleUnit& target) = 0;
  virtual BattleUnitRef spawn_unit(int team_id, int slot_index, MonsterRef monster, bool persistent = true) = 0;
  virtual void add_trinkets_to_team(int team_id, const std::vector<std::string>& trinket_ids,
                                    BattleUnit* source_unit = nullptr) = 0;
  virtual void announce_trinkets_gained(int team_id, int gained, const std::vector<std::string>& floater_ids,
                                        BattleUnit* source_unit = nullptr) = 0;
  // Shows a projectile of content's own from `source` to `target`.
  virtual void fire_projectile(const BattleUnitRef& source, const BattleUnitRef& target, const std::string& projectile,
                               const std::string& impact) = 0;
};

}  // namespace kelvari
