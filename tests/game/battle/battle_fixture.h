#pragma once
// Boards, probe abilities and probe passives for the battle tests. The probes
// log every hook they hear into one event list and call per-test actions, so
// a test states a scenario in a few lines and asserts on the order of events.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/battle_simulation.h"
#include "game/model/monster_fixture.h"
#include "game/run/run_data.h"

namespace kelvari::testkit {

// What the probes do; every slot is optional. Reset before each test.
struct Probe {
  static inline std::vector<std::string> events;
  static inline std::function<void(BattleSimulation&, BattleUnit&)> on_cast;
  static inline std::function<void(BattleSimulation&, BattleUnit&)> on_battle_start;
  static inline std::function<void(BattleSimulation&, BattleUnit&, double)> on_battle_update;
  static inline std::function<void(BattleSimulation&, BattleUnit&, BattleUnit&)> on_monster_casted;
  static inline std::function<void(RunData&, BattleSimulation&)> on_passive_battle_start;
  static void reset();
  static void log(const std::string& e) { events.push_back(e); }
};

// "t<team>s<slot>", the name events use for a unit.
std::string tag(const BattleUnit& unit);

// Logs every battle hook. Flags come from the creature's blackboard when the
// battle initialises it: "priority", "before", "after", "always_show".
class ProbeAbility : public Ability {
 public:
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  int get_priority() override { return _priority; }
  bool resolves_before_same_team_casts() override { return _before; }
  bool resolves_after_same_tick_casts() override { return _after; }
  bool always_shows_start_cast() override { return _always_show; }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;
  void on_monster_triggered(BattleUnit& me, BattleUnit& source, BattleAccess& sim) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source, BattleAccess& sim, const EffectsSummary& summary) override;
  void on_team_shielded(BattleUnit& me, BattleAccess& sim, int team_id, double amount) override;
  void on_battle_update(BattleAccess& sim, BattleUnit& unit, double delta) override;
  void on_battle_trinket_gained(BattleAccess& sim, BattleUnit& unit) override;
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override;
  void on_ally_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override;
  void on_any_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim) override;

 private:
  int _priority = 0;
  bool _before = false;
  bool _after = false;
  bool _always_show = false;
};

// A probe that also has a battle-start action.
class StarterProbeAbility : public ProbeAbility {
 public:
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;
};

// A battle-start passive that logs and runs Probe::on_passive_battle_start.
class ProbeStartPassive : public Passive {
 public:
  void on_battle_start(RunAccess& run_data, BattleAccess& sim) override;
};

class ProbeCastPassive : public Passive {
 public:
  void on_monster_cast(BattleUnit& caster, RunAccess& run_data, BattleAccess& sim) override;
};

// Heals and shields of its side are raised by `bonus`.
class MultiplierPassive : public Passive {
 public:
  double bonus = 0.5;
  double on_get_healing_multiplier() override { return bonus; }
  double on_get_shielding_multiplier() override { return bonus; }
};

class HpBonusPassive : public Passive {
 public:
  int bonus = 50;
  int on_get_player_hp_modifier() override { return bonus; }
};

class BattleTest : public MonsterTest {
 protected:
  void SetUp() override;

  // A creature of a fresh species with these level-1 stats.
  MonsterRef creature(const MonsterStats& stats, const std::string& script = "battle_probe", Dict flags = {});
  // A run whose team holds the creatures in slots 0, 1, ... (nullptr leaves a slot empty).
  RunRef board(const MonsterList& team, int64_t seed = 1);
  // A passive of a registered script, with a source, filed as the run would.
  PassiveRef passive(RunData& run, const std::string& script, const std::string& kind, const std::string& id);
  // Initialises and (unless told not to) resolves the start phase.
  BattleSimulationRef battle(RunRef side0, RunRef side1, bool resolve_start = true);
  void tick(BattleSimulation& sim, int n = 1);
  // Ticks until pred() holds and answers the tick number (1-based), or -1 after `limit`.
  int tick_until(BattleSimulation& sim, const std::function<bool()>& pred, int limit = 5000);

  int _species_counter = 0;
};

// A side-less creature: cooldown long enough never to cast in a short test.
inline MonsterStats idle_stats() { return MonsterStats{.cooldown = 1000.0, .cast_ct = 1}; }

}  // namespace kelvari::testkit
