#pragma once
// Pipskull: counts its own knockouts ("ko_count") and becomes ratacomb at the
// first shop opening after the third, never during a battle. No pipskull
// evolves while the run holds a ratacomb.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class PipskullAbility : public Ability {
 public:
  static constexpr const char* KO_KEY = "ko_count";
  static constexpr const char* EVOLUTION_TARGET_ID = "ratacomb";
  static constexpr int KO_THRESHOLD = 3;

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance&) override { return EVOLUTION_TARGET_ID; }
  MergeRules get_merge_blackboard_rules() override { return {{KO_KEY, MergeRule::KEEP_HIGHEST}}; }
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;

 private:
  harune::RememberedBattle _battle;
};

}  // namespace kelvari
