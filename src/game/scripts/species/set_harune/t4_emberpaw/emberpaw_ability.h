#pragma once
// Emberpaw: counts its team's burning casts ("burn_times") and becomes
// oniclaw at 20. Reached in battle it fights on as oniclaw; the battle's end
// turns it back, and the next post-battle step or shop opening makes the
// change for good. No emberpaw evolves while the run holds an oniclaw.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class EmberpawAbility : public Ability {
 public:
  static constexpr const char* COUNT_KEY = "burn_times";
  static constexpr const char* EVOLUTION_TARGET_ID = "oniclaw";
  static constexpr int BURN_THRESHOLD = 20;

  // True when the cast applied burn.
  static bool burned(const EffectsSummary& effects_summary);

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance&) override { return EVOLUTION_TARGET_ID; }
  MergeRules get_merge_blackboard_rules() override { return {{COUNT_KEY, MergeRule::KEEP_HIGHEST}}; }
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;
  void on_post_battle(MonsterInstance& me, RunAccess& run_data) override;

 private:
  static void attempt(MonsterInstance& me, const RunAccess& run);

  harune::RememberedBattle _battle;
};

}  // namespace kelvari
