// Shiny gildshell: its worth turns into damage, half a point per coin, on the
// bench as much as on the team.

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_common/t2_gildshell/gildshell_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// Keeps the base form's shop payouts and merge rules, and adds a damage buff worked out from the
// creature's current sell value.
class GildshellShinyAbility : public GildshellAbility {
 public:
  // The rate is the same at each level, so levelling raises the damage only through a higher sell
  // value: 45 coins give 22.5 damage.
  PerLevel mult_per_level{0.5, 0.5, 0.5, 0.5};

  std::string get_description(const MonsterInstance& monster) override {
    return species::join_lines(
        {GildshellAbility::get_description(monster),
         species::describe(ongoing_text(), "monster.ability.stat_convert",
                           {{"stat1", species::stat_name(Stat::DAMAGE)},
                            {"stat2", species::stat_name(Stat::BONUS_SELL_VALUE)},
                            {"multiplier", format_real_short(amount_for_level(mult_per_level, monster.level))}})});
  }
  // Buffs are keyed by this ability, so clearing them here keeps a later update from stacking on
  // the previous amount and leaves other sources alone.
  void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) override { me.remove_ongoing_buffs_from_source(this); }
  void on_ongoing_update(OngoingUnit& me, const OngoingUnits&) override {
    MonsterInstance* monster = get_source_monster(me);
    // A unit without a source creature has no sell value to read, so it gets nothing.
    if (!monster) return;
    const int value = monster->get_sell_value();
    if (value > 0) me.add_ongoing_buff(this, Stat::DAMAGE, value * amount_for_level(mult_per_level, me.get_level()));
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(GildshellShinyAbility, "gildshell_shiny_ability");

}  // namespace kelvari
