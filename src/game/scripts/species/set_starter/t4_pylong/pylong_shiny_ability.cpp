// Shiny pylong: it amplifies every adjacent ally instead of the one to its left.

#include "game/scripts/species/set_starter/t4_pylong/pylong_ability.h"

namespace kelvari {
namespace {

class PylongShinyAbility : public PylongAbility {
 public:
  PylongShinyAbility() { direction = TargetDir::ALL_ADJACENT; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PylongShinyAbility, "pylong_shiny_ability");

}  // namespace kelvari
