// Shiny cicadence: the bug above casts a moment later and keeps a little
// damage from the song, whatever cicadence's level.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Handles one target per cast: the first unit found in the target direction gets both a scheduled
// cast and a permanent buff, or neither. The highlight and the description read the same type and
// direction fields as the cast, so a change to those fields reaches all three.
class CicadenceShinyAbility : public Ability {
 public:
  std::string target_type_id = "bug";
  TargetDir target_dir = TargetDir::ABOVE;
  // A single number instead of a per-level table, so a level 4 cicadence also gives 10.
  double buff_amount = 10;
  StatKey buff_stat = Stat::DAMAGE;

  static constexpr double FORCED_CAST_DELAY = 0.1;
  static constexpr double BUFF_VISUAL_DELAY = 0.2;

  std::string get_description(const MonsterInstance&) override {
    return species::describe(on_cast_text(), "monster.ability.trigger_buff_ally",
                             {{"type", species::type_name(target_type_id)},
                              {"direction", species::direction(target_dir)},
                              {"stat_mod", species::stat_mod(buff_stat, buff_amount)}});
  }

  TargetDir get_target_direction() override { return target_dir; }

  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return synergy_typed_in_direction(run_data, my_zone, my_slot_index, target_type_id, target_dir);
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    const BattleTargets targets = get_targets(sim, unit, target_dir);
    // This check must come before front(), which is undefined on an empty list.
    if (targets.empty()) return;
    BattleUnit& above = *targets.front();
    // Failing either test ends the cast before anything is scheduled or granted.
    if (above.is_dead() || !above.has_type(target_type_id)) return;
    sim.schedule_forced_cast(above, FORCED_CAST_DELAY);
    // The buff goes to the creature behind the battle unit, which is how it outlasts the battle.
    // It is granted in this call, without waiting for the scheduled cast to happen.
    above.source_monster->add_permanent_buff(buff_stat, buff_amount, BUFF_VISUAL_DELAY);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CicadenceShinyAbility, "cicadence_shiny_ability");

}  // namespace kelvari
