// Shiny cordycant: the plain charge times 1.2, halves rounded away from zero.

#include <cmath>

#include "game/scripts/species/set_harune/t3_cordycant/cordycant_ability.h"

namespace kelvari {
namespace {

class CordycantShinyAbility : public CordycantAbility {
 public:
  static constexpr double SHINY_MULTIPLIER = 1.2;

  double get_grant_amount(int level) const override {
    return std::round(CordycantAbility::get_grant_amount(level) * SHINY_MULTIPLIER);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CordycantShinyAbility, "cordycant_shiny_ability");

}  // namespace kelvari
