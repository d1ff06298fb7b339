// Shiny aviarab: no charge to wait on; buying it enchants the shop, so every
// flying creature offered from then on comes with more casts.

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/t2_aviarab/aviarab_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class AviarabShinyAbility : public Ability {
 public:
  PerLevel cast_ct_per_level{1, 2, 3, 6};

  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_bought_text(), "monster.ability.aviarab_shiny",
                             {{"type", species::type_name(AviarabAbility::GATE_TYPE_ID)},
                              {"stat_mod", species::stat_mod(Stat::CAST_CT, cast_ct_per_level, monster.level)}});
  }
  void on_bought(MonsterInstance& me, RunAccess& run_data) override {
    run_data.add_shop_type_perm_buff(std::string(AviarabAbility::GATE_TYPE_ID), std::string(AviarabAbility::STAT_KEY),
                                     amount_for_level(cast_ct_per_level, me.level));
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(AviarabShinyAbility, "aviarab_shiny_ability");

}  // namespace kelvari
