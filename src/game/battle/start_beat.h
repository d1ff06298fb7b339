#pragma once
// StartBeat: the presentation record of one start-of-battle step (a passive
// group's or a unit's battle-start action), produced by the watched run and
// played by the battle presentation. It is read-only data; building it never
// changes the battle.

#include <memory>
#include <string>
#include <vector>

#include "game/model/battle_unit.h"
#include "game/model/stat.h"

namespace kelvari {

// A unit the step visibly changed.
struct StartBeatTarget {
  BattleUnitRef unit;
  int sign = 0;                    // +1 helped, -1 harmed
  std::vector<StatKey> stats;      // the raised (+1) or lowered (-1) stats
  std::vector<std::string> kinds;  // "knockout", "silence", "levelup", "transform", "stat"
};

struct StartBeat {
  std::string source_kind;  // "unit", "trinket" or "trainer"
  std::string source_id;    // species id of the unit, or the passive's source id
  // For "trinket" the trinket's icon. A "trainer" beat leaves it empty: the view
  // shows the trainer's small portrait crop of `source_id`.
  AssetPath source_texture;
  BattleUnitRef source_unit;
  int team_id = 0;
  int repeat_index = 0;
  int copy_count = 1;
  std::vector<StartBeatTarget> targets;
  std::vector<std::string> granted_trinket_ids;
  std::vector<BattleUnitRef> spawned_units;
  bool bag_changed = false;
  bool force_visible = false;
  std::string cast_anim = "support";

  bool is_visible() const {
    return force_visible || !targets.empty() || !granted_trinket_ids.empty() || !spawned_units.empty() || bag_changed;
  }
  // The target of that unit, or nullptr.
  const StartBeatTarget* target_for(const BattleUnit* unit) const {
    for (const StartBeatTarget& t : targets)
      if (t.unit.get() == unit) return &t;
    return nullptr;
  }
};

using StartBeatRef = std::shared_ptr<StartBeat>;

}  // namespace kelvari
