#pragma once
// cherubble: each cast wraps every living neighbour in one more protect charge,
// each of which absorbs one knockout. Its cast resolves before teammates' casts
// of the same tick, so the charges are in place before those act.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class CherubbleAbility : public Ability {
 public:
  static constexpr int PROTECT_PER_CAST = 1;

  std::string get_description(const MonsterInstance& monster) override;
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  bool resolves_before_same_team_casts() override { return true; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override;
  void on_cast(BattleAccess& sim, BattleUnit& unit) override;

 protected:
  // {protect_gain}: "Protect 1" in the keyword's colour.
  static std::string protect_gain_text();
  // Called for each ally that this cast gave a charge.
  virtual void _on_charged(BattleUnit& ally, BattleUnit& cherubble);
};

}  // namespace kelvari
