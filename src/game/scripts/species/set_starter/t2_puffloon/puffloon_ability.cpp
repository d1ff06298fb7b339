// puffloon: whenever a toxic neighbour starts a cast sequence, puffloon puffs
// out a cast of its own a moment later. Other puffloons do not set it off, so
// two side by side cannot chain each other forever.

#include <algorithm>

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class PuffloonAbility : public Ability {
 public:
  // Used only to name the species in the description; the rule that puffloons ignore each other
  // compares the data ids of the two creatures.
  static constexpr const char* SPECIES_ID = "puffloon";
  static constexpr const char* TRIGGER_TYPE_ID = "toxic";
  static constexpr double FORCED_CAST_DELAY = 0.2;

  std::string get_description(const MonsterInstance&) override {
    const Dict args{{"type", species::type_name(TRIGGER_TYPE_ID)}, {"monster", species::species_name(SPECIES_ID)}};
    return species::join_lines({species::describe("", "monster.ability.puffloon", args),
                                species::describe("", "monster.ability.target_restrict", args)});
  }

  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }

  SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    SynergyIndices out = synergy_typed_neighbours(me, run_data, my_zone, my_slot_index, TRIGGER_TYPE_ID, false);
    // A creature without data counts as a different species here and so keeps its highlight.
    auto same_species = [&](int index) {
      const MonsterInstance* m = board_entry(run_data, index);
      return m && m->data && me.data && m->data->id == me.data->id;
    };
    // The neighbour search filters by type, not by species, so puffloons are taken out afterwards.
    // This keeps the highlights in line with the species check in on_monster_triggered.
    std::erase_if(out.hard, same_species);
    std::erase_if(out.soft, same_species);
    return out;
  }

  void on_monster_triggered(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim) override {
    // A puffloon that is down or silenced lets the trigger pass and queues nothing for later.
    if (me.is_dead() || me.is_silenced()) return;
    // The address comparison keeps puffloon's own casts from setting it off again, and the team
    // check leaves out enemy casts.
    if (&source_unit == &me || source_unit.team_id != me.team_id) return;
    if (!is_adjacent(me, source_unit) || !source_unit.has_type(TRIGGER_TYPE_ID)) return;
    // Ids are compared only when both units have data; if either lacks it, the trigger goes
    // through.
    if (source_unit.data() && me.data() && source_unit.data()->id == me.data()->id) return;
    // The cast is scheduled with a delay of 0.2 and not run inside this hook.
    sim.schedule_forced_cast(me, FORCED_CAST_DELAY);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PuffloonAbility, "puffloon_ability");

}  // namespace kelvari
