// Shiny quillustrous: the plain shares times 1.2.

#include "game/scripts/species/set_harune/t5_sproutquill/quillustrous_ability.h"

namespace kelvari {
namespace {

class QuillustrousShinyAbility : public QuillustrousAbility {
 public:
  QuillustrousShinyAbility() { mult_per_level = {0.6, 1.2, 1.8, 18.0}; }
};

}  // namespace

KELVARI_REGISTER_ABILITY(QuillustrousShinyAbility, "quillustrous_shiny_ability");

}  // namespace kelvari
