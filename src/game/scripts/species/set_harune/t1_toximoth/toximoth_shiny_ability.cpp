// Shiny toximoth: the same enchantment, and the toxic creatures of the team
// (and the toximoth itself, wherever it landed) get the poison too.

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/t1_toximoth/toximoth_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class ToximothShinyAbility : public ToximothAbility {
 public:
  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_bought_text(), "monster.ability.toximoth_shiny",
                             {{"type", species::type_name(TYPE_ID)},
                              {"stat_mod", species::stat_mod(Stat::POISON, poison_per_level, monster.level)}});
  }
  void on_bought(MonsterInstance& me, RunAccess& run_data) override {
    ToximothAbility::on_bought(me, run_data);
    const double amount = amount_for_level(poison_per_level, me.level);
    bool self_done = false;
    for (const MonsterRef& m : run_data.team) {
      if (!m || !m->has_type(TYPE_ID)) continue;
      m->add_permanent_buff(Stat::POISON, amount);
      self_done = self_done || m.get() == &me;
    }
    if (!self_done) me.add_permanent_buff(Stat::POISON, amount);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ToximothShinyAbility, "toximoth_shiny_ability");

}  // namespace kelvari
