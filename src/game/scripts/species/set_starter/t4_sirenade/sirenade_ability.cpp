// sirenade: its song washes a share of each status off its team, counting only
// the stacks no other cleanse has already claimed this tick, and always at
// least one stack of a status the team carries.

#include <array>
#include <cmath>

#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class SirenadeAbility : public Ability {
 public:
  PerLevel cleanse_per_level{0.2, 0.35, 0.5, 0.8};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_cast_text(), "monster.ability.cleanse",
                             {{"percent", species::pct(amount_for_level(cleanse_per_level, monster.level))}});
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    static constexpr std::array<StatusType, 3> ORDER = {StatusType::BURN, StatusType::POISON, StatusType::SHOCK};
    const double share = amount_for_level(cleanse_per_level, unit.level());
    for (StatusType status : ORDER) {
      const int remaining = sim.get_status(unit.team_id, status) - sim.get_pending_cleanse(unit.team_id, status);
      if (remaining <= 0) continue;
      // Up to the next whole stack; the nudge keeps 20 * 0.35 at 7, not 8.
      const double removed = std::ceil(remaining * share - 1e-9);
      sim.add_status(unit.team_id, status, -removed);
    }
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(SirenadeAbility, "sirenade_ability");

}  // namespace kelvari
