#pragma once
// Sproutquill and fernfowl: they grow on the direct damage their team deals in
// battles they stand in, sproutquill into fernfowl at 10,000 and fernfowl into
// quillustrous at 15,000 more, at the next post-battle step or shop opening,
// unless the run already owns the next stage. During a battle the tooltip adds
// the damage dealt so far; once that battle is gone it adds nothing.

#include <string>
#include <utility>

#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/set_harune/harune_kit.h"

namespace kelvari {

class TeamDamageEvolveAbility : public Ability {
 public:
  TeamDamageEvolveAbility(std::string target_id, int threshold, std::string dealt_counter_key,
                          std::string baseline_counter_key)
      : evolution_target_id(std::move(target_id)),
        damage_threshold(threshold),
        dealt_key(std::move(dealt_counter_key)),
        baseline_key(std::move(baseline_counter_key)) {}

  const std::string evolution_target_id;
  const int damage_threshold;
  const std::string dealt_key;
  const std::string baseline_key;

  // The counter: the stored value, else what the run dealt since the
  // baseline, else 0.
  int64_t dealt(const MonsterInstance& me, const RunAccess* run) const;
  // The direct damage of the battle the tooltip's creature fights in, when
  // it is a battle copy with a counter; 0 otherwise.
  int64_t damage_this_fight(const MonsterInstance& me);

  std::string get_description(const MonsterInstance& monster) override;
  std::string get_referenced_species_id(const MonsterInstance&) override { return evolution_target_id; }
  MergeRules get_merge_blackboard_rules() override {
    return {{dealt_key, MergeRule::KEEP_HIGHEST}, {baseline_key, MergeRule::KEEP_LOWEST}};
  }
  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override;
  void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster) override;
  void on_acquired(MonsterInstance& me, RunAccess& run_data) override;
  void on_transformed_into(MonsterInstance& me, RunAccess& run_data) override;
  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override;
  void on_post_battle(MonsterInstance& me, RunAccess& run_data) override;
  void on_battle_damage_committed(MonsterInstance& me, RunAccess& run_data, int team_damage) override;

 private:
  void ensure_counter(MonsterInstance& me, const RunAccess* run) const;
  void try_evolve(MonsterInstance& me, const RunAccess& run) const;

  harune::RememberedBattle _battle;
  int _team_id = -1;
};

}  // namespace kelvari
