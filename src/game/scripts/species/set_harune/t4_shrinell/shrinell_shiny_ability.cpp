// Shiny shrinell: every neighbour gets the speed, not only the one to its
// left.

#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/t4_shrinell/shrinell_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Changes only reach and wording. Trinket counting, the per-level numbers and the ongoing update
// are inherited, so each neighbour gets the full amount the plain form gives its one ally; nothing
// is split.
class ShrinellShinyAbility : public ShrinellAbility {
 public:
  // The inherited highlights read this direction while the buff goes by reaches(), so both must
  // describe the same neighbours.
  TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }

 protected:
  bool reaches(const OngoingUnit& me, const OngoingUnit& ally) const override { return is_adjacent(me, ally); }
  std::string text(const MonsterInstance&, double amount) const override {
    return species::describe(ongoing_text(), "monster.ability.shrinell_shiny",
                             {{"percent", percent_text(amount)},
                              {"stat", species::stat_name(Stat::COOLDOWN_SPEED)},
                              {"trinket", species::term(Term::TRINKET)}});
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(ShrinellShinyAbility, "shrinell_shiny_ability");

}  // namespace kelvari
