// Shiny missing_no: before the glitch takes hold it hardens itself with
// damage that stays, whether or not a change follows.

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/species/null/missing_no/missing_no_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class MissingNoShinyAbility : public MissingNoAbility {
 public:
  PerLevel damage_per_level{10, 20, 30, 60};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_battle_start_text(), "monster.ability.missing_no_shiny",
                             {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_per_level, monster.level)}});
  }
  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    const std::shared_ptr<Ability> self = shared_from_this();
    if (unit.source_monster)
      unit.source_monster->add_permanent_buff(Stat::DAMAGE, amount_for_level(damage_per_level, unit.level()));
    transform(sim, unit);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(MissingNoShinyAbility, "missing_no_shiny_ability");

}  // namespace kelvari
