#pragma once
// Kindlepot: becomes furnadon once its run has gained five trinkets since the
// kindlepot joined it (the run's total at that moment is its
// "trinket_baseline"). A trinket gained in battle evolves it for the rest of
// that battle; it evolves for good at the next post-battle step, shop opening
// or trinket gain. No kindlepot evolves while the run holds a furnadon.

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class KindlepotAbility : public Ability {
 public:
  static constexpr const char* BASELINE_KEY = "trinket_baseline";
  static constexpr const char* EVOLUTION_TARGET_ID = "furnadon";
  static constexpr int TRINKET_THRESHOLD = 5;

  // Trinkets the run gained since the baseline (0 without run or baseline).
  static int collected(const MonsterInstance& monster, const RunAccess* run);

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance&) override { return EVOLUTION_TARGET_ID; }
  MergeRules get_merge_blackboard_rules() override { return {{BASELINE_KEY, MergeRule::KEEP_LOWEST}}; }
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_battle_trinket_gained(BattleAccess& sim, BattleUnit& unit) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
  void on_transformed_into(MonsterInstance& me, RunAccess& run_data) override;
  void on_acquired(MonsterInstance& me, RunAccess& run_data) override;
  void on_trinket_gained(MonsterInstance& me, RunAccess& run_data, const std::string& trinket_id) override;
  void on_post_battle(MonsterInstance& me, RunAccess& run_data) override;

 private:
  static void take_baseline(MonsterInstance& me, const RunAccess& run);
  static bool attempt(MonsterInstance& me, const RunAccess& run);

  harune::RememberedBattle _battle;
};

}  // namespace kelvari
