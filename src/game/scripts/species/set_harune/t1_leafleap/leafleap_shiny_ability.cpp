// Shiny leafleap: the same enchantment, and the creatures already owned (and
// the leafleap itself) get the damage too.

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/t1_leafleap/leafleap_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

class LeafleapShinyAbility : public LeafleapAbility {
 public:
  std::string get_description(const MonsterInstance& monster) override {
    return species::describe(on_bought_text(), "monster.ability.leafleap_shiny",
                             {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_per_level, monster.level)}});
  }
  void on_bought(MonsterInstance& me, RunAccess& run_data) override {
    // The shop buff comes from the base class; what follows only touches creatures that already
    // exist.
    LeafleapAbility::on_bought(me, run_data);
    const double amount = amount_for_level(damage_per_level, me.level);
    // Records whether the bought creature was met in the lists, so that it gets the damage exactly
    // once wherever it is at this point.
    bool self_done = false;
    for (const auto* list : {&run_data.team, &run_data.bench})
      for (const MonsterRef& m : *list) {
        // Team and bench can hold empty slots, which are null references.
        if (!m) continue;
        m->add_permanent_buff(Stat::DAMAGE, amount);
        self_done = self_done || m.get() == &me;
      }
    // Reached when the purchase is in neither list yet. With two owned creatures and the leafleap
    // outside the lists, three buffs of the same amount are given.
    if (!self_done) me.add_permanent_buff(Stat::DAMAGE, amount);
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(LeafleapShinyAbility, "leafleap_shiny_ability");

}  // namespace kelvari
