// Shiny celestia: the same eclipse, aimed at the enemy's row alone.

#include "game/scripts/species/set_common/t4_celestia/celestia_ability.h"

namespace kelvari {
namespace {

class CelestiaShinyAbility : public CelestiaAbility {
 public:
  CelestiaShinyAbility() { enemies_only = true; }
  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess&, const std::string&, int) override {
    return {};
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CelestiaShinyAbility, "celestia_shiny_ability");

}  // namespace kelvari
