#pragma once
// Test species for the ability families and operations: a battle fixture that
// loads the shipped English texts, a keyword record for "knockout", and a few
// small species classes that set family settings the way content does.

#include <string>
#include <vector>

#include "game/battle/battle_fixture.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/ability_ops.h"

namespace kelvari::testkit {

class AbilityTest : public BattleTest {
 protected:
  void SetUp() override;

  // A creature of a fresh species with the ability script, types and stats.
  MonsterRef kelvari(const std::string& script, std::vector<std::string> types = {},
                     const MonsterStats& stats = idle_stats(), int level = 1);
  // A species of the catalog under a fixed id (evolution targets).
  SpeciesRef species(const std::string& id, const std::string& script, std::vector<std::string> types = {});
  // The unit of a side and slot.
  BattleUnit& unit(BattleSimulation& sim, int team, int slot);
  // Ticks until the unit has cast `casts` times; the tick count, or -1.
  int tick_until_casts(BattleSimulation& sim, const BattleUnit& u, int casts, int limit = 2000);
  RunRef empty_board() { return board({}); }
};

// "t0s1 t1s2": the units of a target list in order.
std::string unit_tags(const std::vector<BattleUnit*>& units);

// Casts every second, one cast per sequence, no outputs.
inline MonsterStats caster_stats(int cast_ct = 1) { return MonsterStats{.cooldown = 1.0, .cast_ct = cast_ct}; }

// --- Test species classes. ---

// "tidewarden": buffs adjacent water allies' heal at battle start.
class TidewardenAbility : public BattleStartAdjacentPermBuffAbility {
 public:
  TidewardenAbility() {
    buff_per_level = {5, 10, 15, 20};
    buff_stat = Stat::SHIELD;
  }
};

// "swarmcaller": on each cast, adjacent bug allies gain damage for the battle;
// it reaches every ally while it holds global targeting from its own ongoing effect.
class SwarmcallerAbility : public CastAdjacentTempBuffAbility {
 public:
  static inline bool global = false;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

// "sproutling" evolves into "sproutling_grown", which evolves into "sproutling_elder".
class SproutlingAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "sproutling_grown"; }
};
class SproutlingGrownAbility : public EvolveAbilityBase {
 public:
  std::string _get_evolution_target_id() const override { return "sproutling_elder"; }
};
// "emberkit" becomes "emberlord" when a battle is won.
class EmberkitAbility : public VictoryEvolveAbility {
 public:
  std::string _get_evolution_target_id() const override { return "emberlord"; }
};

// On victory: raises the run's health by the creature's "hp_bonus" step and
// grants a victory trinket; records whether it ran as a relay.
class VictoryGainAbility : public Ability {
 public:
  static inline std::vector<bool> relayed;
  static inline int hp_step = 100;
  void on_victory(MonsterInstance& me, RunAccess& run_data) override;
  int on_get_player_hp_modifier(MonsterInstance& me) override;
};

// Logs on_ally_level_up into Probe::events as "ally_level:<me species>".
class LevelListenerAbility : public ProbeAbility {
 public:
  void on_ally_level_up(MonsterInstance& me, MonsterInstance& leveled, RunAccess& run_data) override;
};

// Logs on_monster_battle_level_up as "passive_level:<species>".
class LevelWatchPassive : public Passive {
 public:
  void on_monster_battle_level_up(MonsterInstance& monster, RunAccess& run_data) override;
};

// Aims LEFT, for the relay highlights.
class LeftRelayAbility : public Ability {
 public:
  TargetDir get_target_direction() override { return TargetDir::LEFT; }
};

}  // namespace kelvari::testkit
