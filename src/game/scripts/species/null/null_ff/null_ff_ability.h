#pragma once
// null_ff: at battle start it casts at once and makes every living, unsilenced
// row-mate cast after it, a tenth of a second apart.
//
// Abilities that replay battle starts (draconarch) can feed null_ff back into
// itself: each forced cast of a replaying row-mate replays null_ff, which
// forces more casts. So one null_ff schedules at most MAX_CASTS_PER_TICK casts
// (its own included) at one moment of a battle and MAX_CASTS_PER_BATTLE in a
// whole battle; past that its start does nothing, and every battle still ends.

#include <memory>
#include <string>

#include "game/model/ability.h"

namespace kelvari {

class NullFfAbility : public Ability {
 public:
  static constexpr double CAST_SPACING = 0.1;
  static constexpr int MAX_CASTS_PER_TICK = 30;
  static constexpr int MAX_CASTS_PER_BATTLE = 90;

  std::string get_description(const MonsterInstance& monster) override;
  int get_priority() override { return 10; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override;

  // What this battle has used of the caps (0 in a battle not yet seen).
  int casts_scheduled_in(const BattleAccess& sim) const;

 private:
  // Battle-scoped: a weak handle, so nothing is held once the battle is gone.
  std::weak_ptr<const BattleAccess> _battle;
  int _battle_casts = 0;
  double _tick_time = -1.0;
  int _tick_casts = 0;
};

}  // namespace kelvari
