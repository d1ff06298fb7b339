// torrantler: each cast sends a surge through its water neighbours, which cast
// at once a moment later. Other torrantlers do not answer the surge, so two
// of them never start an endless chain.

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {
namespace {

class TorrantlerAbility : public Ability {
 public:
  static constexpr std::string_view TARGET_TYPE_ID = "water";
  static constexpr std::string_view OWN_ID = "torrantler";
  static constexpr double FORCED_CAST_DELAY = 0.1;

  std::string get_description(const MonsterInstance&) override {
    const Dict args{{"type", species::type_name(TARGET_TYPE_ID)}, {"monster", species::species_name(OWN_ID)}};
    return species::join_lines({species::describe(on_cast_text(), "monster.ability.trigger_type_adjacent", args),
                                species::describe("", "monster.ability.target_restrict", args)});
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return species::synergy_matching(
        me, run_data, my_zone, my_slot_index, TargetDir::ALL_ADJACENT,
        [](const MonsterInstance& m) { return !(m.data && m.data->id == OWN_ID) && m.has_type(TARGET_TYPE_ID); });
  }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT)) {
      if (!ally || ally == &unit || ally->is_dead() || ally->is_silenced()) continue;
      if (ally->data() && ally->data()->id == OWN_ID) continue;
      if (ally->has_type(TARGET_TYPE_ID)) sim.schedule_forced_cast(*ally, FORCED_CAST_DELAY);
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(TorrantlerAbility, "torrantler_ability");

}  // namespace kelvari
