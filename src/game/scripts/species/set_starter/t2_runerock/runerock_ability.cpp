// runerock: each cast scrubs burn, poison and shock off its own team. The
// cleanse is queued with the tick's other status changes, which are summed
// per team before the floor at 0, so stacks an enemy adds in the same tick
// are cleansed too.

#include <array>

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class RunerockAbility : public Ability {
 public:
  static constexpr PerLevel CLEANSE_PER_LEVEL{15, 30, 45, 90};
  static constexpr std::array<StatusType, 3> CLEANSED = {StatusType::BURN, StatusType::POISON, StatusType::SHOCK};

  std::string get_description(const MonsterInstance& monster) override {
    const int amount = trunc_to_int32(amount_for_level(CLEANSE_PER_LEVEL, monster.level));
    return species::describe(on_cast_text(), "monster.ability.cleanse_flat", {{"amount", amount}});
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    const double amount = amount_for_level(CLEANSE_PER_LEVEL, unit.level());
    for (StatusType status : CLEANSED)
      if (sim.get_status(unit.team_id, status) > 0) sim.add_status(unit.team_id, status, -amount);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RunerockAbility, "runerock_ability");

}  // namespace kelvari
