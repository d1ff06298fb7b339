#pragma once
// Orcana: stronger and a better healer for every grown ally (level 3 or more)
// on its team.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class OrcanaAbility : public Ability {
 public:
  PerLevel buff_per_level{160, 320, 480, 1920};

  // Team allies other than `me` of level 3 or more.
  static int grown_allies(OngoingUnit& me, const OngoingUnits& all_units);

  std::string get_description(const MonsterInstance& monster) override;
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units) override;
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) override;
};

}  // namespace kelvari
