// Shiny blixie: a fifth more burn per throw, its factor shown with a decimal.

#include <cstdio>

#include "game/scripts/species/set_starter/t5_blixie/blixie_ability.h"

namespace kelvari {
namespace {

class BlixieShinyAbility : public BlixieAbility {
 public:
  BlixieShinyAbility() { mult_per_level = {1.2, 2.4, 3.6, 36}; }

 protected:
  std::string multiplier_text(double factor) const override {
    if (factor == 1.0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fx ", factor);
    return buf;
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BlixieShinyAbility, "blixie_shiny_ability");

}  // namespace kelvari
