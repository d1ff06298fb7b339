// Snapscald: whenever a grown ally (level 3 or more, not a snapscald) casts,
// snapscald casts right after.

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Listens for casts by other units and answers a fitting one by scheduling a forced cast of its
// own. It keeps no state, so several allied casts each schedule their own answer.
class SnapscaldAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "snapscald";
  static constexpr double FORCED_CAST_DELAY = 0.2;

  std::string get_description(const MonsterInstance&) override {
    return species::describe("", "monster.ability.snapscald", {{"monster", species::species_name(SPECIES_ID)}}) +
           harune::restriction_line(SPECIES_ID);
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    // Matches the level and species test in on_monster_casted, so highlighted allies are the ones
    // whose casts it would follow.
    return harune::highlights(
        me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
        [](const MonsterInstance& m) { return m.level >= 3 && !(m.data && m.data->id == SPECIES_ID); });
  }
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim, const EffectsSummary&) override {
    // Its own casts are ignored, since answering them could start an endless chain. Enemy casts do
    // not count, and a dead or silenced snapscald schedules nothing. Both conditions are read when
    // the ally casts, not when the delay has run out.
    if (&source_unit == &me || source_unit.team_id != me.team_id || me.is_dead() || me.is_silenced()) return;
    // The species test also stops two snapscalds from answering each other without end.
    if (source_unit.level() < 3 || (source_unit.data() && source_unit.data()->id == SPECIES_ID)) return;
    sim.schedule_forced_cast(me, FORCED_CAST_DELAY);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SnapscaldAbility, "snapscald_ability");

}  // namespace kelvari
