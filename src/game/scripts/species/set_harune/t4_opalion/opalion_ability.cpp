// Opalion: each cast makes one random standing rock ally (never another
// opalion) cast at once.

#include <vector>

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// A cast gathers the eligible allies, draws one at random and schedules a forced cast for it. The
// description and the highlights use the same species and type constants as the draw, so the three
// must be changed together.
class OpalionAbility : public Ability {
 public:
  static constexpr const char* SPECIES_ID = "opalion";
  static constexpr const char* TARGET_TYPE_ID = "rock";
  static constexpr int TRIGGER_COUNT = 1;
  // Handed to schedule_forced_cast, so the ally's cast is queued with this delay instead of
  // running inside on_cast.
  static constexpr double FORCED_CAST_DELAY = 0.1;

  std::string get_description(const MonsterInstance&) override {
    return species::describe_count(on_cast_text(), "monster.ability.trigger_ally_random_one", TRIGGER_COUNT,
                                   {{"type", species::type_name(TARGET_TYPE_ID)},
                              {"monster", species::species_name(SPECIES_ID)}}) +
           harune::restriction_line(SPECIES_ID);
  }
  TargetDir get_target_direction() override { return TargetDir::ALL_ALLIES; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    // Same type and species rule as on_cast, but applied to monsters outside battle, so there is
    // no check for death. A monster without data counts as another species.
    return harune::highlights(
        me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
        [](const MonsterInstance& m) { return m.has_type(TARGET_TYPE_ID) && !(m.data && m.data->id == SPECIES_ID); });
  }
  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    std::vector<BattleUnit*> candidates;
    // Leaving out the whole species, not just this unit, keeps two opalions from setting each
    // other off in turn.
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES))
      if (ally && ally != &unit && !ally->is_dead() && ally->has_type(TARGET_TYPE_ID) &&
          !(ally->data() && ally->data()->id == SPECIES_ID))
        candidates.push_back(ally);
    // With no eligible ally the loop ends before the draw, so battle_draw is not asked to pick
    // from zero entries.
    for (int i = 0; i < TRIGGER_COUNT && !candidates.empty(); ++i) {
      const size_t at = species::battle_draw(sim, candidates.size());
      sim.schedule_forced_cast(*candidates[at], FORCED_CAST_DELAY);
      // Drawn allies leave the list, so a TRIGGER_COUNT above 1 would reach different allies and
      // stop early once the list ran out.
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(OpalionAbility, "opalion_ability");

}  // namespace kelvari
