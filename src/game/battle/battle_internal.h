#pragma once
// Helpers shared by the battle's source files; not part of its interface.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/battle/battle_simulation.h"
#include "game/model/battle_unit.h"
#include "game/model/ongoing_unit.h"

namespace kelvari::battle {

inline OngoingUnits ongoing_units(const std::vector<BattleUnitRef>& units) {
  OngoingUnits out;
  out.reserve(units.size());
  for (const BattleUnitRef& u : units) out.push_back(u.get());
  return out;
}

// Holds every unit's creature in one update batch, so each rebuilds once.
// The creatures are those of the units present when the scope opens (content
// may refresh again from inside a pass, so each scope keeps its own list);
// units never leave a battle and hold their creatures, so plain pointers are safe.
// The list's storage is borrowed from `spare` and handed back at the end, so
// the refresh after every cast allocates nothing; a scope opened inside
// another finds the spare taken and allocates its own.
class BatchScope {
 public:
  BatchScope(const std::vector<BattleUnitRef>& units, std::vector<MonsterInstance*>& spare)
      : _spare(spare), _creatures(std::exchange(spare, {})) {
    _creatures.clear();
    for (const BattleUnitRef& u : units) _creatures.push_back(u->source_monster.get());
    for (MonsterInstance* m : _creatures) m->begin_batch_update();
  }
  ~BatchScope() {
    for (MonsterInstance* m : _creatures) m->end_batch_update();
    _creatures.clear();
    _spare = std::move(_creatures);
  }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  std::vector<MonsterInstance*>& _spare;
  std::vector<MonsterInstance*> _creatures;
};

// A snapshot of one statistic for start-step recording.
struct StatTuple {
  double base_permanent = 0.0;
  double modifier_total = 0.0;
  std::optional<double> override_value;
  double final_value = 0.0;
};

struct UnitSnapshot {
  BattleUnitRef unit;
  bool dead = false;
  bool silenced = false;
  int level = 0;
  std::string species_id;
  std::vector<std::pair<StatKey, StatTuple>> stats;
  std::vector<StatKey> buffs_heard;
  bool level_heard = false;
  bool transform_heard = false;
};

}  // namespace kelvari::battle

namespace kelvari {

struct BattleSimulation::StartCursor {
  enum class Phase { PASSIVES, ABILITIES, DONE };
  Phase phase = Phase::PASSIVES;
  int team = 0;
  bool groups_built = false;
  std::vector<std::vector<PassiveRef>> groups;
  size_t group_pos = 0;
  std::vector<std::string> trinkets_at_build;
  std::vector<BattleUnitRef> triggers;
  size_t trigger_pos = 0;
  BattleUnitRef current;
  int steps_left = 0;
  int next_repeat = 0;
  std::deque<std::pair<BattleUnitRef, int>> injected;
  bool record = false;
};

struct BattleSimulation::Capture {
  int team = 0;
  std::vector<battle::UnitSnapshot> units;
  std::vector<std::string> trinkets;
  std::vector<std::string> used_trinkets;
  std::vector<BattleUnitRef> spawned;
  std::vector<std::string> granted;
  ConnectionSet links;
};

}  // namespace kelvari
