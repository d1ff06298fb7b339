// null_00: a frozen row. Every other creature in its row, friend or foe,
// waits longer between casts; at level 4 long enough never to cast.

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/null/row_mates.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// The delay is handed out as an ongoing buff with this ability as its source, and its size is
// looked up from this unit's level at each update.
class Null00Ability : public Ability {
 public:
  PerLevel seconds_per_level{3.0, 6.0, 9.0, 999.0};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(ongoing_text(), "monster.ability.null_00",
                             {{"stat_mod", species::stat_mod(Stat::COOLDOWN, seconds_per_level, monster.level)}});
  }
  // Only the team's own row is highlighted, though the slowdown in battle is not limited to one
  // team.
  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    return glitch::row_mate_highlights(run_data, my_zone, my_slot_index);
  }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override {
    const int row = glitch::row_of(me.get_slot_index());
    // Without this exit a negative slot would give row -1 and match every other unit whose slot is
    // negative too.
    if (row < 0) return;
    const double seconds = amount_for_level(seconds_per_level, me.get_level());
    // No team is compared: from slot 4 (4 / 3 = 1) every other unit in slots 3 to 5 gets the
    // delay. Only this very unit is left out, so a second null_00 in the row is slowed as well.
    for (OngoingUnit* other : all_units)
      if (other && other != &me && glitch::row_of(other->get_slot_index()) == row)
        other->add_ongoing_buff(this, Stat::COOLDOWN, seconds);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(Null00Ability, "null_00_ability");

}  // namespace kelvari
