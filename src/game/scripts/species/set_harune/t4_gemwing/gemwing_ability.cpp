// Gemwing: each cast replays the buying effect of the creature above it, as
// often as its level says and again for every on-bought repeat of its run.
// A fallen creature above still hears it.

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class GemwingAbility : public Ability {
 public:
  PerLevel repeats_per_level{1, 2, 3, 12};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe_count(on_cast_text(), "monster.ability.gemwing",
                                   round_to_int(amount_for_level(repeats_per_level, monster.level)),
                                   {{"trigger", on_bought_text()}});
  }
  TargetDir get_target_direction() override { return TargetDir::ABOVE; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return get_relay_synergy_indices(*this, "on_bought", me, run_data, my_zone, my_slot_index, true);
  }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    if (unit.team_id < 0 || unit.team_id > 1) return;
    RunAccess& run = sim.run_of(unit.team_id);
    const int64_t times =
        round_to_int(amount_for_level(repeats_per_level, unit.level())) * (1 + run.get_on_bought_repeats());
    for (BattleUnit* target : get_targets(sim, unit, TargetDir::ABOVE)) {
      if (!target || !target->source_monster) continue;
      for (int64_t i = 0; i < times; ++i) {
        // The ability may change the creature's species: ask for it each time.
        const std::shared_ptr<Ability> ability = target->source_monster->ability_instance;
        if (!ability) break;
        ability->on_bought(*target->source_monster, run);
      }
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GemwingAbility, "gemwing_ability");

}  // namespace kelvari
