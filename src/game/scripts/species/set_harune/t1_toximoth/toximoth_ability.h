#pragma once
// Toximoth: buying it enchants the shop, so every toxic creature offered from
// then on poisons harder.

#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class ToximothAbility : public Ability {
 public:
  static constexpr const char* TYPE_ID = "toxic";
  PerLevel poison_per_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override;
  void on_bought(MonsterInstance& me, RunAccess& run_data) override;
};

}  // namespace kelvari
