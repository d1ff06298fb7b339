// Shiny cherubble: every ally its cast protects also grows stronger for the
// rest of the run; allies it could not protect (knocked out) get nothing.

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/set_starter/t3_cherubble/cherubble_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class CherubbleShinyAbility : public CherubbleAbility {
 public:
  PerLevel buff_per_level{10, 10, 10, 40};
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_cast_text(), "monster.ability.protect_buff_adjacent",
                             {{"protect_gain", protect_gain_text()},
                              {"stat_mod", species::stat_mod(buff_stat, buff_per_level, monster.level)}});
  }

 protected:
  void _on_charged(BattleUnit& ally, BattleUnit& cherubble) override {
    ally.source_monster->add_permanent_buff(buff_stat, amount_for_level(buff_per_level, cherubble.level()));
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(CherubbleShinyAbility, "cherubble_shiny_ability");

}  // namespace kelvari
