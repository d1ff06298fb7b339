// Shiny petrirex: the plain shield times 1.2, halves rounded away from zero.

#include <cmath>

#include "game/scripts/species/set_harune/t3_petrirex/petrirex_ability.h"

namespace kelvari {
namespace {

class PetrirexShinyAbility : public PetrirexAbility {
 public:
  static constexpr double SHINY_MULTIPLIER = 1.2;

  double get_buff_amount(int level) const override {
    return std::round(PetrirexAbility::get_buff_amount(level) * SHINY_MULTIPLIER);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(PetrirexShinyAbility, "petrirex_shiny_ability");

}  // namespace kelvari
