#pragma once
// lignite: the hotter it burns, the harder it hits. Its burn turns into an
// ongoing damage gain, rebuilt at every ongoing pass, so the damage follows
// the burn wherever lignite stands.

#include <string>

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class LigniteAbility : public Ability {
 public:
  PerLevel MULT_PER_LEVEL{24, 48, 72, 144};

  std::string get_description(const MonsterInstance& monster) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
