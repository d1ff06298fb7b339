#pragma once
// The twenty parameterised ability families: the recurring shapes of creature
// abilities (a buff to itself, to its typed neighbours, to the ally in a
// direction, at battle start or on each cast, permanent or for the battle
// only; a cast at battle start; a forced cast of an ally; a buff when a
// creature of a type is bought; evolution at a level or on victory).
//
// A species class derives from a family and only sets the family's settings
// in its constructor (or, for the two evolving families, answers its
// evolution target). Species records may also name a family's script
// directly. Per-level amounts are read at level - 1; levels past the last
// entry (uncapped creatures) read the last entry.

#include <array>
#include <string>

#include "game/database/evolution_source.h"
#include "game/model/ability.h"
#include "game/model/stat.h"

namespace kelvari {

using PerLevel = std::array<double, 4>;

// The amount of `table` for a creature of `level`.
double amount_for_level(const PerLevel& table, int level);

// --- Self buffs. ---

// Battle start: a permanent buff to itself.
class BattleStartSelfBuffAbility : public Ability {
 public:
  PerLevel buff_per_level{1, 2, 3, 4};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return 10; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

// Battle start: two permanent buffs to itself.
class BattleStartSelfMultiBuffAbility : public Ability {
 public:
  PerLevel buff_amount1_per_level{40, 40, 40, 80};
  StatKey buff_stat1 = Stat::DAMAGE;
  PerLevel buff_amount2_per_level{40, 40, 40, 80};
  StatKey buff_stat2 = Stat::HEAL;

  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

// Each cast: a permanent buff to itself.
class CastPermBuffAbility : public Ability {
 public:
  PerLevel buff_per_level{1, 2, 3, 4};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

// Each cast: a buff to itself for the rest of the battle.
class CastTempBuffAbility : public Ability {
 public:
  PerLevel buff_per_level{1, 2, 3, 4};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

// Each cast: two buffs to itself for the rest of the battle.
class CastTempMultiBuffAbility : public Ability {
 public:
  PerLevel buff_amount1_per_level{40, 40, 40, 80};
  StatKey buff_stat1 = Stat::DAMAGE;
  PerLevel buff_amount2_per_level{40, 40, 40, 80};
  StatKey buff_stat2 = Stat::HEAL;

  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

// --- Allies in a direction. ---

// Each cast: the ally in `direction` and then itself get a permanent buff.
class AllySelfBuffAbility : public Ability {
 public:
  TargetDir direction = TargetDir::LEFT;
  StatKey buff_stat = Stat::BURN;
  PerLevel buff_amount_by_level{0.0, 1.0, 2.0, 3.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

// Each cast: the allies in `direction` that have the type get a permanent buff.
class TypedAllyBuffAbilityBase : public Ability {
 public:
  TargetDir direction = TargetDir::LEFT;
  std::string required_type_id = "fire";  // "" accepts any type
  StatKey buff_stat = Stat::BURN;
  PerLevel buff_amount_by_level{0.0, 1.0, 2.0, 3.0};

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return direction; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  // Gives `target` the buff for the level of `source` (the caster).
  virtual void _apply_buff(BattleUnit& target, BattleUnit& source);
};

// Each cast: the ally in `target_dir`, when it is up and has the type, is
// forced to cast shortly after.
class TriggerAllyAbility : public Ability {
 public:
  std::string target_type_id = "bug";  // "" accepts any type
  TargetDir target_dir = TargetDir::ABOVE;

  static constexpr double FORCED_CAST_DELAY = 0.1;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return target_dir; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

// --- Typed neighbours. ---

// Shared by the five neighbour families: which neighbours, whether the buff
// is permanent, and whether the unit buffs itself as well.
class AdjacentBuffFamily : public Ability {
 public:
  PerLevel buff_per_level;
  StatKey buff_stat;

  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;

 protected:
  struct Shape {
    bool permanent = true;
    bool includes_self = false;
    const char* description_key = "";
  };
  AdjacentBuffFamily(PerLevel amounts, StatKey stat, Shape shape)
      : buff_per_level(amounts), buff_stat(std::move(stat)), _shape(shape) {}

  // The type the neighbours must have ("" for any); each family names the
  // setting its own way.
  virtual const std::string& neighbour_type_id() const = 0;
  void buff_neighbours(BattleAccess& sim, BattleUnit& unit);
  std::string describe(const MonsterInstance& monster, const std::string& label) const;

 private:
  void give(BattleUnit& target, BattleUnit& source, double amount) const;

  Shape _shape;
};

class BattleStartAdjacentPermBuffAbility : public AdjacentBuffFamily {
 public:
  std::string target_type_id = "water";

  BattleStartAdjacentPermBuffAbility() : BattleStartAdjacentPermBuffAbility(false) {}
  std::string get_description(const MonsterInstance& monster) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  explicit BattleStartAdjacentPermBuffAbility(bool includes_self);
  const std::string& neighbour_type_id() const override { return target_type_id; }
};

class BattleStartAdjacentSelfPermBuffAbility : public BattleStartAdjacentPermBuffAbility {
 public:
  BattleStartAdjacentSelfPermBuffAbility() : BattleStartAdjacentPermBuffAbility(true) {}
};

class CastAdjacentPermBuffAbility : public AdjacentBuffFamily {
 public:
  std::string required_type_id = "bug";

  CastAdjacentPermBuffAbility() : CastAdjacentPermBuffAbility(true, false) {}
  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  CastAdjacentPermBuffAbility(bool permanent, bool includes_self);
  const std::string& neighbour_type_id() const override { return required_type_id; }
};

class CastAdjacentTempBuffAbility : public CastAdjacentPermBuffAbility {
 public:
  CastAdjacentTempBuffAbility() : CastAdjacentPermBuffAbility(false, false) {}
};

class CastAdjacentSelfTempBuffAbility : public CastAdjacentPermBuffAbility {
 public:
  CastAdjacentSelfTempBuffAbility() : CastAdjacentPermBuffAbility(false, true) {}
};

// --- Buying. ---

// When another creature of the type is bought, a permanent buff to itself.
class TypedBuySelfBuffAbility : public Ability {
 public:
  std::string trigger_type_id = "bug";
  StatKey buff_stat = Stat::BURN;
  PerLevel buff_amount_by_level{0.0, 1.0, 2.0, 4.0};

  std::string get_description(const MonsterInstance& monster) override;
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
};

// When another creature of the type is bought, two permanent buffs to itself.
class TypedBuySelfMultBuffAbility : public Ability {
 public:
  std::string trigger_type_id = "bug";
  StatKey buff_stat_1 = Stat::BURN;
  PerLevel buff_amount_by_level_1{0.0, 1.0, 2.0, 4.0};
  StatKey buff_stat_2 = Stat::BURN;
  PerLevel buff_amount_by_level_2{0.0, 1.0, 2.0, 4.0};

  std::string get_description(const MonsterInstance& monster) override;
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
};

// --- Evolution. ---

// Evolves into its target species once the creature reaches EVOLVE_LEVEL.
class EvolveAbilityBase : public Ability, public EvolutionSource {
 public:
  static constexpr int EVOLVE_LEVEL = 3;

  EvolveAbilityBase() { _evolve_family = true; }

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance& monster) override;
  void on_level_up(MonsterInstance& monster) override;
  std::string evolution_target_id() const override { return _get_evolution_target_id(); }

  // The species this ability evolves into; species classes override it.
  virtual std::string _get_evolution_target_id() const;
};

// Changes into its target species when the battle is won.
class VictoryEvolveAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance& monster) override;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;

  virtual std::string _get_evolution_target_id() const;
};

// --- Casting at battle start and knocking out. ---

// Battle start: starts (or extends) its cast sequence at once, as a trigger.
class ImmediateCastAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return 10; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

// Battle start: queues one full cast sequence of its own, then a permanent buff.
class ImmediateCastAndBuffAbility : public Ability {
 public:
  PerLevel buff_per_level{1, 2, 3, 4};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return 10; }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

// Knocks itself out on the last cast of its sequence.
class KnockoutSelfAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
};

}  // namespace kelvari
