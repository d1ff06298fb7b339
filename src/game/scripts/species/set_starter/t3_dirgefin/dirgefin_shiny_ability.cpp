// Shiny dirgefin: the same dirge, and every tier-1 knockout of the battle, by
// any cause and on either side, feeds it for the rest of the run, even while
// it is down itself. A knockout a protect charge absorbed is no knockout.

#include "game/model/battle_access.h"
#include "game/scripts/species/set_starter/t3_dirgefin/dirgefin_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class DirgefinShinyAbility : public DirgefinAbility {
 public:
  double buff_per_ko = 10;
  StatKey buff_stat = Stat::DAMAGE;

  std::string get_description(const MonsterInstance&) override {
    return species::describe(on_cast_text(), "monster.ability.dirgefin_shiny",
                             {{"knockout", species::keyword_name("knockout")},
                              {"rarity", species::rarity(DOOMED_TIER)},
                              {"stat_mod", species::stat_mod(buff_stat, buff_per_ko)}});
  }

  void on_any_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit& victim) override {
    if (is_doomed(victim)) me.source_monster->add_permanent_buff(buff_stat, buff_per_ko);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(DirgefinShinyAbility, "dirgefin_shiny_ability");

}  // namespace kelvari
