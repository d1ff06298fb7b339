// Rhizuka: whenever an ally of another species casts a shield, rhizuka casts
// too a moment later. Other rhizukas, its own casts and the enemy's do not
// set it off.

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Holds no state between calls. The tooltip, the highlights and the cast reaction all exclude by
// the same SPECIES_ID; without that test in the reaction, two shielding rhizukas would keep
// setting each other off.
class RhizukaAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "rhizuka";
  static constexpr double FORCED_CAST_DELAY = 0.2;

  std::string get_description(const MonsterInstance&) override {
    return species::describe(
               "", "monster.ability.rhizuka",
               {{"stat", species::stat_name(Stat::SHIELD)}, {"monster", species::species_name(SPECIES_ID)}}) +
           harune::restriction_line(SPECIES_ID);
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    // Highlights go by the shield stat, while the battle reaction goes by what a cast really did.
    // A monster without data counts as another species.
    return harune::highlights(
        me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
        [](const MonsterInstance& m) { return !(m.data && m.data->id == SPECIES_ID) && m.get_stat(Stat::SHIELD) > 0; });
  }
  void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                         const EffectsSummary& effects_summary) override {
    // Units are told apart by address, so this stops its own forced cast from triggering the next
    // one. A fallen or silenced rhizuka does not answer.
    if (&source_unit == &me || source_unit.team_id != me.team_id || me.is_dead() || me.is_silenced()) return;
    if (source_unit.data() && source_unit.data()->id == SPECIES_ID) return;
    // Returns at the first shield effect above zero: a cast that shields three allies schedules
    // one forced cast, not three.
    for (const CastEffect& effect : effects_summary) {
      if (effect.type == "shield" && effect.val > 0) {
        sim.schedule_forced_cast(me, FORCED_CAST_DELAY);
        return;
      }
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RhizukaAbility, "rhizuka_ability");

}  // namespace kelvari
