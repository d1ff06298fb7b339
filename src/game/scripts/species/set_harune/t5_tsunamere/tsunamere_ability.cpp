// Tsunamere: each cast lifts every neighbour below level 3 by one level for
// the rest of the battle; the run gives the levels back when it commits.

#include <algorithm>
#include <vector>

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Highlight and cast both work from ALL_ADJACENT, but separately: the highlight goes by slot
// indices in the run's team, the cast by the units get_targets returns. A change of reach has to
// be made in both and in get_target_direction.
class TsunamereAbility : public Ability {
 public:
  static constexpr int LEVEL_CAP = 3;

  std::string get_description(const MonsterInstance&) override {
    return species::describe(on_cast_text(), "monster.ability.tsunamere");
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }

  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    SynergyIndices out;
    if (my_zone != "team") return out;
    // Under global targeting each filled slot but its own is highlighted, not just the adjacent
    // ones.
    const bool global = has_global_targeting(me);
    const std::vector<int> near = direction_indices(my_slot_index, TargetDir::ALL_ADJACENT);
    for (int i = 0; i < static_cast<int>(run_data.team.size()); ++i) {
      if (i == my_slot_index || !run_data.team[static_cast<size_t>(i)]) continue;
      if (global || std::find(near.begin(), near.end(), i) != near.end()) out.hard.push_back(i);
    }
    return out;
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    if (unit.is_dead() || unit.is_silenced()) return;
    // Remembers who was lifted during this cast, so an ally listed twice gains one level, not two.
    // The list starts empty on each cast, so a level-1 ally can reach 3 over two casts.
    std::vector<BattleUnit*> raised;
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT)) {
      if (std::find(raised.begin(), raised.end(), ally) != raised.end()) continue;
      if (ally->is_dead() || ally->team_id != unit.team_id || !ally->source_monster) continue;
      // A level-2 ally still rises to 3; allies at 3 or above are left as they are.
      if (ally->level() >= LEVEL_CAP) continue;
      raised.push_back(ally);
      grant_battle_level_up(sim, ally, 1);
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(TsunamereAbility, "tsunamere_ability");

}  // namespace kelvari
