// Shiny berroon: the berries of the plain form, and a permanent gain each time
// the player uses an item while it is on the team or bench.

#include "game/model/monster_instance.h"
#include "game/scripts/species/set_starter/t2_berroon/berroon_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class BerroonShinyAbility : public BerroonAbility {
 public:
  static constexpr PerLevel BUFF_PER_LEVEL{10, 20, 30, 60};
  static inline const StatKey BUFF_STAT = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override {
    return species::join_lines(
        {BerroonAbility::get_description(monster),
         species::describe("", "monster.ability.buff_on_item_use",
                           {{"stat_mod", species::stat_mod(BUFF_STAT, BUFF_PER_LEVEL, monster.level)}})});
  }

  void on_item_bought(MonsterInstance& me, const ItemData&) override {
    me.add_permanent_buff(BUFF_STAT, amount_for_level(BUFF_PER_LEVEL, me.level));
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(BerroonShinyAbility, "berroon_shiny_ability");

}  // namespace kelvari
