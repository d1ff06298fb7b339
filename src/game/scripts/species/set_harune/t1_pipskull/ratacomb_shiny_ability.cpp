// Shiny ratacomb: the plain gain, and the first knockout of each battle does
// not keep it down.

#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/set_harune/t1_pipskull/ratacomb_ability.h"

namespace kelvari {
namespace {

class RatacombShinyAbility : public RatacombAbility {
 public:
  std::string get_description(const MonsterInstance& monster) override {
    return RatacombAbility::get_description(monster) + "\n" + tr("monster.ability.ratacomb_shiny_revive");
  }
  void on_battle_initialized(BattleAccess&, BattleUnit&) override { _revived = false; }
  void on_knocked_out(BattleAccess& sim, BattleUnit& unit) override {
    RatacombAbility::on_knocked_out(sim, unit);
    if (_revived) return;
    _revived = true;
    sim.revive_unit(unit);
  }

 private:
  bool _revived = false;
};

}  // namespace

KELVARI_REGISTER_ABILITY(RatacombShinyAbility, "ratacomb_shiny_ability");

}  // namespace kelvari
